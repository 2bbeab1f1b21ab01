// tests/unit/log_capture.h: collect log lines, time stamps off, for comparing messages.
#pragma once

#include <wx/log.h>

#include <sstream>
#include <string>

/// While it lives, every log line (verbose ones too) goes to Text() instead of
/// standard error; the earlier target and settings come back afterwards.
class LogCapture {
 public:
  LogCapture()
      : Stream_(),
        Target_(&Stream_),
        Previous_(wxLog::SetActiveTarget(&Target_)),
        Timestamp_(wxLog::GetTimestamp()),
        Verbose_(wxLog::GetVerbose()) {
    wxLog::DisableTimestamp();
    wxLog::SetVerbose(true);
  }
  ~LogCapture() {
    wxLog::SetActiveTarget(Previous_);
    wxLog::SetTimestamp(Timestamp_);
    wxLog::SetVerbose(Verbose_);
  }
  std::string Text() const { return Stream_.str(); }

 private:
  std::ostringstream Stream_;
  wxLogStream Target_;
  wxLog* Previous_;
  wxString Timestamp_;
  bool Verbose_;
};
