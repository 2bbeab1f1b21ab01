// common/logging.h: log lines and parser output on standard error, bytes unchanged.
#pragma once

#include <wx/log.h>

#include <utility>
#include <vector>

/// Every log line becomes "HH:MM:SS: " + "Error: " / "Warning: " / nothing +
/// the text; each character U+0000 to U+00FF is written as that one byte, so
/// texts made with WxBytes keep their bytes whatever the locale. Lines are
/// written without taking memory, and dropped when they cannot be written.
/// The command-line parser's help and error text go the same way.
void InstallByteLogging();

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
