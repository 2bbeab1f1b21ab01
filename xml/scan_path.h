// xml/scan_path.h: the ways of scanning, named so that callers and tests can pick one.
#pragma once

#include <vector>

/// A way to scan. Best is the widest one this processor supports, unless the
/// environment variable PARTDESC_SCAN_PATH names another it supports
/// ("portable", "sse2" or "avx2"; for tests, which run whole programs once
/// per way); the others name one way, so that tests can run each and compare.
enum class ScanPath { Best, Portable, Sse2, Avx2 };

/// The ways this processor supports, Portable first.
std::vector<ScanPath> SupportedScanPaths();

/// "portable", "sse2" or "avx2"; Best as the way it stands for here.
const char* ScanPathName(ScanPath Path);
