// common/json.h: bytes as JSON strings, so that reports keep every byte of a name.
#pragma once

#include <string>
#include <string_view>

/// Bytes as a JSON string, quotes included. Valid UTF-8 passes as it is; a
/// byte that is not part of valid UTF-8 becomes the escape of code point
/// U+DC00 plus the byte (U+DC80 to U+DCFF), as Python's "surrogateescape"
/// reads and writes them, so the original bytes can be recovered.
std::string JsonString(std::string_view Bytes);
