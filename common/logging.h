// common/logging.h: log lines and parser output on standard error, bytes unchanged.
#pragma once

/// Every log line becomes "HH:MM:SS: " + "Error: " / "Warning: " / nothing +
/// the text; each character U+0000 to U+00FF is written as that one byte, so
/// texts made with WxBytes keep their bytes whatever the locale. The
/// command-line parser's help and error text go the same way.
void InstallByteLogging();
