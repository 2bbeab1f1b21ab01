// common/logging.cpp: wxWidgets' standard-error log target with a lossless conversion.
#include "common/logging.h"

#include <wx/log.h>
#include <wx/msgout.h>
#include <wx/strconv.h>
#include <wx/thread.h>
#include <wx/time.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

const char TimestampFormat[] = "%H:%M:%S";

// Room for a line's bytes on the stack; a longer line goes out in pieces.
class LineWriter {
 public:
  void Put(char Byte) {
    if (Used_ == sizeof Bytes_) Flush();
    Bytes_[Used_++] = Byte;
  }
  void Put(const char* Text) {
    while (*Text) Put(*Text++);
  }
  // What cannot be written is dropped: losing the log is no reason to stop the run.
  void Flush() {
    for (size_t Written = 0; Written < Used_;) {
      const ssize_t Count = write(STDERR_FILENO, Bytes_ + Written, Used_ - Written);
      if (Count < 0 && errno == EINTR) continue;
      if (Count <= 0) break;
      Written += static_cast<size_t>(Count);
    }
    Used_ = 0;
  }

 private:
  char Bytes_[4096];
  size_t Used_ = 0;
};

// The log target: each line written straight to standard error, a byte for
// each character, without taking memory, so that the line that says memory
// ran out can still be written.
class StandardErrorLog : public wxLog {
 protected:
  void DoLogRecord(wxLogLevel Level, const wxString& Text, const wxLogRecordInfo& Info) override {
    LineWriter Line;
    if (!wxLog::GetTimestamp().empty()) PutTime(Info.timestampMS, Line);
    if (Level == wxLOG_Error) Line.Put("Error: ");
    if (Level == wxLOG_Warning) Line.Put("Warning: ");
    // Characters U+0000 to U+00FF, as WxBytes made them, are those bytes. The
    // string holds wchar_t, so reading it makes no copy.
    static_assert(wxUSE_UNICODE_WCHAR, "wxString holds wchar_t");
    for (const wchar_t* Character = Text.wc_str(); *Character; ++Character) {
      Line.Put(static_cast<char>(*Character));
    }
    Line.Put('\n');
    Line.Flush();
  }

 private:
  static void PutTime(wxLongLong_t Milliseconds, LineWriter& Line) {
    const time_t Seconds = static_cast<time_t>(Milliseconds / 1000);
    struct tm Local;
    char Stamp[64];
    if (!localtime_r(&Seconds, &Local) || std::strftime(Stamp, sizeof Stamp, TimestampFormat, &Local) == 0) return;
    Line.Put(Stamp);
    Line.Put(": ");
  }
};

// wxWidgets sends what the main thread logs to the process's target, and what
// any other thread logs to that thread's own, when it has one. The target in
// place before.
wxLog* SetThisThreadsTarget(wxLog* Target) {
  return wxThread::IsMain() ? wxLog::SetActiveTarget(Target) : wxLog::SetThreadActiveTarget(Target);
}

}  // namespace

void InstallByteLogging() {
  wxLog::SetTimestamp(TimestampFormat);
  delete wxLog::SetActiveTarget(new StandardErrorLog);
  delete wxMessageOutput::Set(new wxMessageOutputStderr(stderr, wxConvISO8859_1));
}

DeferredLog::DeferredLog() : Previous_(SetThisThreadsTarget(this)) {}

DeferredLog::~DeferredLog() { SetThisThreadsTarget(Previous_); }

void DeferredLog::DoLogRecord(wxLogLevel Level, const wxString& Text, const wxLogRecordInfo& Info) {
  Lines_.push_back({Level, Text, Info});
}

void DeferredLog::Replay(const std::vector<Line>& Lines) {
  for (const Line& Held : Lines) {
    wxLogRecordInfo Info = Held.Info;
    Info.timestampMS = wxGetUTCTimeMillis().GetValue();
#if WXWIN_COMPATIBILITY_3_0
    Info.timestamp = static_cast<time_t>(Info.timestampMS / 1000);
#endif
    wxLog::OnLog(Held.Level, Held.Text, Info);
  }
}
