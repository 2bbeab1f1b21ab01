// xml/scan.h: finding the next byte that matters in a NUL-terminated buffer,
// sixteen or thirty-two bytes at a time where the processor can.
#pragma once

#include <cstddef>
#include <vector>

/// A way to scan. Best is the widest one this processor supports; the others
/// name one way, so that tests can run each and compare.
enum class ScanPath { Best, Portable, Sse2, Avx2 };

/// The ways this processor supports, Portable first.
std::vector<ScanPath> SupportedScanPaths();

/// "portable", "sse2" or "avx2"; Best as the way it stands for here.
const char* ScanPathName(ScanPath Path);

/// Scans read whole blocks, so this many bytes after a buffer's terminating
/// NUL must be readable.
constexpr size_t ScanOverread = 32;

/// Returns the first byte from p on that is A, B or NUL; p must lie in a
/// NUL-terminated buffer padded as ScanOverread says.
using FindStopFunction = const char* (*)(const char* p, char A, char B);

/// The scan for Path; a way this processor does not support falls back to Portable.
FindStopFunction FindStopFor(ScanPath Path);
