// extract/logging.h: log lines and parser output on standard error, bytes unchanged.
#pragma once

#include <wx/log.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

/// Every log line becomes "HH:MM:SS: " + "Error: " / "Warning: " / nothing +
/// the text; each character U+0000 to U+00FF is written as that one byte, so
/// texts made with WxBytes keep their bytes whatever the locale. Lines are
/// written without taking memory, and dropped when they cannot be written.
/// The command-line parser's help and error text go the same way.
void InstallByteLogging();

/// Sets memory aside at start, for the error line of a run that ran out of
/// memory to be made with: LogError gives it back first.
void SetAsideMemoryReserve();

/// Gives back the memory set aside, once, from any thread.
void ReleaseMemoryReserve();

/// A value put into a log line: bytes as they are, taken where they lie, or
/// a whole number's decimal digits, held inline.
class LineValue {
 public:
  LineValue(const std::string& Text) : Bytes_(Text.data()), Size_(Text.size()) {}  // NOLINT: implicit on purpose
  LineValue(std::string_view Text) : Bytes_(Text.data()), Size_(Text.size()) {}    // NOLINT: implicit on purpose
  LineValue(const char* Text) : Bytes_(Text), Size_(std::strlen(Text)) {}          // NOLINT: implicit on purpose
  template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
  LineValue(Number Value) : Bytes_(nullptr) {  // NOLINT: implicit on purpose
    if constexpr (std::is_signed_v<Number>) {
      Size_ = static_cast<size_t>(std::snprintf(Digits_, sizeof Digits_, "%lld", static_cast<long long>(Value)));
    } else {
      Size_ =
          static_cast<size_t>(std::snprintf(Digits_, sizeof Digits_, "%llu", static_cast<unsigned long long>(Value)));
    }
  }
  const char* Bytes() const { return Bytes_ ? Bytes_ : Digits_; }
  size_t Size() const { return Size_; }

 private:
  const char* Bytes_;
  size_t Size_;
  char Digits_[24] = {};
};

/// The log line of Level that Format gives, with each "%s" replaced by the
/// next of Values. Held when the thread holds its lines (DeferredLog); else,
/// with the standard-error target in place, made and written at once without
/// taking memory and without wxWidgets' formatting, on any thread, so that a
/// line can be written when memory has run out; else (a test's target) sent
/// to the target in place. Every log line of the programs goes this way,
/// through the functions below.
void LogLine(wxLogLevel Level, const char* Format, std::initializer_list<LineValue> Values);

/// An error line, made after the memory set aside is given back: an error
/// ends the run, and its line must be made even when memory ran out.
template <typename... Values>
void LogError(const char* Format, const Values&... Arguments) {
  ReleaseMemoryReserve();
  LogLine(wxLOG_Error, Format, {LineValue(Arguments)...});
}

template <typename... Values>
void LogWarning(const char* Format, const Values&... Arguments) {
  LogLine(wxLOG_Warning, Format, {LineValue(Arguments)...});
}

template <typename... Values>
void LogMessage(const char* Format, const Values&... Arguments) {
  LogLine(wxLOG_Message, Format, {LineValue(Arguments)...});
}

/// A line shown in verbose mode only; nothing is made otherwise.
template <typename... Values>
void LogVerbose(const char* Format, const Values&... Arguments) {
  if (wxLog::GetVerbose()) LogLine(wxLOG_Info, Format, {LineValue(Arguments)...});
}

/// While it lives, the lines the thread that made it logs are held instead of
/// written; the lines held before come back when it ends, on the same thread.
/// Replay then writes the lines, in order, each stamped with the time it is
/// written. A held line is made with std::string: memory running out while
/// one is held throws std::bad_alloc where it was logged.
class DeferredLog {
 public:
  struct Line {
    wxLogLevel Level;
    std::string Text;
  };

  DeferredLog();
  ~DeferredLog();
  DeferredLog(const DeferredLog&) = delete;
  DeferredLog& operator=(const DeferredLog&) = delete;

  /// The lines held so far, handed over; none are held after.
  std::vector<Line> TakeLines() { return std::move(Lines_); }

  static void Replay(const std::vector<Line>& Lines);

 private:
  friend void LogLine(wxLogLevel Level, const char* Format, std::initializer_list<LineValue> Values);
  std::vector<Line> Lines_;
  DeferredLog* Previous_;
};
