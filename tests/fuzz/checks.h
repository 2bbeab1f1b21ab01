// tests/fuzz/checks.h: what must hold for any input; each check aborts when it does not.
// The fuzz targets run them on generated inputs, the unit tests on the kept ones.
#pragma once

#include <cstddef>
#include <cstdint>

/// Any bytes as a document: loading never crashes; a document that loads
/// prints to text that loads again; loading only a part loads or fails alike.
void CheckLoad(const uint8_t* Data, size_t Size);

/// Any bytes as an XPath expression over a small fixed document and over a
/// detached copy: queries never crash and failures read as empty results.
void CheckXPath(const uint8_t* Data, size_t Size);

/// Any bytes as a part description file through WriteDevice and the printer:
/// the aggregate document loads again, every device element has a valid name,
/// and loading only what WriteDevice reads gives the same device element.
void CheckDevice(const uint8_t* Data, size_t Size);

/// Quiet logging, a fixed time stamp and the dump's output discarded, for
/// running many inputs.
void PrepareChecks();
