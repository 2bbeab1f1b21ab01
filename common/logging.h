// common/logging.h: log lines and parser output on standard error, bytes unchanged.
#pragma once

#include <wx/log.h>

#include <cstring>
#include <initializer_list>
#include <string>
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

/// A value put into an error line: bytes as they are, taken where they lie.
class LineValue {
 public:
  LineValue(const std::string& Text) : Bytes_(Text.data()), Size_(Text.size()) {}  // NOLINT: implicit on purpose
  LineValue(const char* Text) : Bytes_(Text), Size_(std::strlen(Text)) {}          // NOLINT: implicit on purpose
  const char* Bytes() const { return Bytes_; }
  size_t Size() const { return Size_; }

 private:
  const char* Bytes_;
  size_t Size_;
};

/// The log line of Level that Format gives, with each "%s" replaced by the
/// next of Values. Where log lines are written at once (the main thread, the
/// standard-error target) the line is made and written without taking memory
/// and without wxWidgets' formatting, so that a line can be written when
/// memory has run out; anywhere else it goes through the thread's target, as
/// wxLogError and the like would send it. Every log line of the programs goes
/// this way, through the functions below.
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

/// While it lives, what the thread that made it logs is held instead of
/// written; the earlier target comes back when it ends, on the same thread.
/// Replay then writes the lines, in order, through the target in place, each
/// stamped with the time it is written.
class DeferredLog : public wxLog {
 public:
  struct Line {
    wxLogLevel Level;
    wxString Text;
    wxLogRecordInfo Info;
  };

  DeferredLog();
  ~DeferredLog() override;
  DeferredLog(const DeferredLog&) = delete;
  DeferredLog& operator=(const DeferredLog&) = delete;

  /// The lines held so far, handed over; none are held after.
  std::vector<Line> TakeLines() { return std::move(Lines_); }

  static void Replay(const std::vector<Line>& Lines);

 protected:
  void DoLogRecord(wxLogLevel Level, const wxString& Text, const wxLogRecordInfo& Info) override;

 private:
  std::vector<Line> Lines_;
  wxLog* Previous_;
};
