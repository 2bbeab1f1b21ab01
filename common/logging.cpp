// common/logging.cpp: wxWidgets' standard-error log target with a lossless conversion.
#include "common/logging.h"

#include <wx/log.h>
#include <wx/msgout.h>
#include <wx/strconv.h>

#include <cstdio>

void InstallByteLogging() {
  wxLog::SetTimestamp("%H:%M:%S");
  delete wxLog::SetActiveTarget(new wxLogStderr(stderr, wxConvISO8859_1));
  delete wxMessageOutput::Set(new wxMessageOutputStderr(stderr, wxConvISO8859_1));
}
