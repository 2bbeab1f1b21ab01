// extract/logging.cpp: log lines on standard error, bytes unchanged: the wxWidgets target, the
// lines made without memory, the lines held for later, and the memory set aside for an error line.
#include "extract/logging.h"

#include "extract/wx_conversion.h"
#include "platform/clock.h"
#include "platform/output.h"
#include "xml/message_text.h"

#include <wx/log.h>
#include <wx/msgout.h>
#include <wx/strconv.h>
#include <wx/time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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
  void Put(const char* Bytes, size_t Size) {
    for (size_t i = 0; i < Size; ++i) Put(Bytes[i]);
  }
  // What cannot be written is dropped: losing the log is no reason to stop the run.
  void Flush() {
    platform::SystemError Ignored;
    platform::StandardError().Write(Bytes_, Used_, Ignored);
    Used_ = 0;
  }

 private:
  char Bytes_[4096];
  size_t Used_ = 0;
};

// The time stamp a line starts with, when stamps are on.
void PutTime(wxLongLong_t Milliseconds, LineWriter& Line) {
  if (wxLog::GetTimestamp().empty()) return;
  const std::time_t Seconds = static_cast<std::time_t>(Milliseconds / 1000);
  std::tm Local;
  char Stamp[64];
  if (!platform::LocalTime(Seconds, Local) || std::strftime(Stamp, sizeof Stamp, TimestampFormat, &Local) == 0) return;
  Line.Put(Stamp);
  Line.Put(": ");
}

const char* LevelPrefix(wxLogLevel Level) {
  if (Level == wxLOG_Error) return "Error: ";
  if (Level == wxLOG_Warning) return "Warning: ";
  return "";
}

// Calls Put with each literal piece of Format and each of Values in turn,
// the values as a terminal is to show them: a name or value never writes a
// line of its own, nor moves the cursor.
template <typename Putter>
void PutFormatted(const char* Format, std::initializer_list<LineValue> Values, const Putter& Put) {
  const LineValue* Next = Values.begin();
  for (const char* Piece = Format; *Piece;) {
    const char* const Mark = std::strstr(Piece, "%s");
    const size_t Literal = Mark ? static_cast<size_t>(Mark - Piece) : std::strlen(Piece);
    Put(Piece, Literal);
    if (!Mark) break;
    if (Next != Values.end()) PutTerminalText(std::string_view(Next->Bytes(), Next->Size()), Put);
    if (Next != Values.end()) ++Next;
    Piece = Mark + 2;
  }
}

// The log target: each line written straight to standard error, a byte for
// each character, without taking memory, so that the line that says memory
// ran out can still be written.
class StandardErrorLog : public wxLog {
 protected:
  void DoLogRecord(wxLogLevel Level, const wxString& Text, const wxLogRecordInfo& Info) override {
    LineWriter Line;
    PutTime(Info.timestampMS, Line);
    Line.Put(LevelPrefix(Level));
    // Characters U+0000 to U+00FF, as WxBytes made them, are those bytes. The
    // string holds wchar_t, so reading it makes no copy.
    static_assert(wxUSE_UNICODE_WCHAR, "wxString holds wchar_t");
    for (const wchar_t* Character = Text.wc_str(); *Character; ++Character) {
      Line.Put(static_cast<char>(*Character));
    }
    Line.Put('\n');
    Line.Flush();
  }
};

// Memory set aside at start and given back before an error line is made.
std::atomic<void*> MemoryReserve{nullptr};

// The target that writes lines at once; set once, before any thread starts.
wxLog* ByteLog = nullptr;

}  // namespace

void SetAsideMemoryReserve() { MemoryReserve = std::malloc(256 << 10); }

void ReleaseMemoryReserve() { std::free(MemoryReserve.exchange(nullptr)); }

void InstallByteLogging() {
  wxLog::SetTimestamp(TimestampFormat);
  ByteLog = new StandardErrorLog;
  delete wxLog::SetActiveTarget(ByteLog);
  delete wxMessageOutput::Set(new wxMessageOutputStderr(stderr, wxConvISO8859_1));
}

namespace {

// The lines this thread holds, while it holds them.
thread_local DeferredLog* Holding = nullptr;

// Writes the line of Level whose text Put puts, at once: the line is made
// on the stack, without memory, where the standard-error target is in place.
template <typename TextPutter>
void WriteLine(wxLogLevel Level, const TextPutter& PutText) {
  if (ByteLog && wxLog::GetActiveTarget() == ByteLog) {
    LineWriter Line;
    PutTime(wxGetUTCTimeMillis().GetValue(), Line);
    Line.Put(LevelPrefix(Level));
    PutText([&Line](const char* Bytes, size_t Size) { Line.Put(Bytes, Size); });
    Line.Put('\n');
    Line.Flush();
    return;
  }
  std::string Text;
  PutText([&Text](const char* Bytes, size_t Size) { Text.append(Bytes, Size); });
  wxLog::OnLog(Level, WxBytes(Text), wxLogRecordInfo(__FILE__, __LINE__, __func__, nullptr));
}

}  // namespace

DeferredLog::DeferredLog() : Previous_(Holding) { Holding = this; }

DeferredLog::~DeferredLog() { Holding = Previous_; }

void DeferredLog::Replay(const std::vector<Line>& Lines) {
  for (const Line& Held : Lines) {
    WriteLine(Held.Level, [&Held](const auto& Put) { Put(Held.Text.data(), Held.Text.size()); });
  }
}

void LogLine(wxLogLevel Level, const char* Format, std::initializer_list<LineValue> Values) {
  if (Holding) {
    std::string Text;
    PutFormatted(Format, Values, [&Text](const char* Bytes, size_t Size) { Text.append(Bytes, Size); });
    Holding->Lines_.push_back({Level, std::move(Text)});
    return;
  }
  WriteLine(Level, [Format, Values](const auto& Put) { PutFormatted(Format, Values, Put); });
}
