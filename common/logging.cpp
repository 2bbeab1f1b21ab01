// common/logging.cpp: wxWidgets' standard-error log target with a lossless conversion.
#include "common/logging.h"

#include <wx/log.h>
#include <wx/msgout.h>
#include <wx/strconv.h>
#include <wx/time.h>

#include <cstdio>
#include <ctime>

void InstallByteLogging() {
  wxLog::SetTimestamp("%H:%M:%S");
  delete wxLog::SetActiveTarget(new wxLogStderr(stderr, wxConvISO8859_1));
  delete wxMessageOutput::Set(new wxMessageOutputStderr(stderr, wxConvISO8859_1));
}

DeferredLog::DeferredLog() : Previous_(wxLog::SetActiveTarget(this)) {}

DeferredLog::~DeferredLog() { wxLog::SetActiveTarget(Previous_); }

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
