// diff/aggregate.cpp: loading the two documents and making sure they are aggregates.
#include "diff/aggregate.h"

#include "common/file_loader.h"
#include "common/session.h"
#include "extract/logging.h"
#include "extract/wx_conversion.h"
#include "platform/file.h"
#include "xml/message_text.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <map>
#include <vector>

namespace {

// "line 3, column 5: " where the load failed at a place in the file.
std::string FaultPlace(const LoadResult& Result) {
  if (Result.Line == 0) return "";
  return "line " + std::to_string(Result.Line) + ", column " + std::to_string(Result.Column) + ": ";
}

// An error about the input at Path in gnu form, for an editor's error list:
// "FILE:LINE:COLUMN: error: REASON", "FILE: error: REASON" without a place.
void LogGnuError(const std::string& Path, ElementPlaces::Place At, const std::string& Reason) {
  ReleaseMemoryReserve();
  LogMessage("%s: error: %s", TerminalText(FilePlace(Path, At.Line, At.Column)), TerminalText(Reason));
}

bool Loaded(const std::string& Path, const LoadedFile& File, ReportFormat Format) {
  if (File.Doc) return true;
  if (!File.Result.IsFileFault()) {
    LogLoadShortage(Path, File.Result);
  } else if (Format == ReportFormat::Gnu) {
    LogGnuError(Path, {File.Result.Line, File.Result.Column}, File.Result.Reason);
  } else {
    LogError("Failed to load XML file \"%s\": %s.", OneLine(Path), FaultPlace(File.Result) + File.Result.Reason);
  }
  return false;
}

// The names of the top-level elements, "none" when there are none.
std::string TopLevelNames(const pugi::xml_document& Doc) {
  std::string Names;
  for (pugi::xml_node Top = Doc.first_child(); Top; Top = Top.next_sibling()) {
    if (Top.type() != pugi::node_element) continue;
    Names += (Names.empty() ? "" : ", ") + std::string(Top.name());
  }
  return Names.empty() ? "none" : Names;
}

// Takes File into Aggregate when its top-level elements are Configuration
// and Devices, in that order; logs what it found otherwise.
bool TakeAggregate(const std::string& Path, LoadedFile File, AggregateDocument& Aggregate, ReportFormat Format) {
  std::vector<pugi::xml_node> Tops;
  for (pugi::xml_node Top = File.Doc->first_child(); Top; Top = Top.next_sibling()) {
    if (Top.type() == pugi::node_element) Tops.push_back(Top);
  }
  if (Tops.size() != 2 || std::string(Tops[0].name()) != "Configuration" || std::string(Tops[1].name()) != "Devices") {
    if (Format == ReportFormat::Gnu) {
      LogGnuError(Path, Tops.empty() ? ElementPlaces::Place{} : File.Places.Of(Tops[0]),
                  "not an aggregate document: its top-level elements are " + TopLevelNames(*File.Doc) +
                      ", not Configuration and Devices");
      return false;
    }
    LogError(
        "\"%s\" is not an aggregate document: its top-level elements are %s, not "
        "Configuration and Devices.",
        OneLine(Path), TopLevelNames(*File.Doc));
    return false;
  }
  Aggregate.Path = Path;
  Aggregate.ConfigurationElement = Tops[0];
  Aggregate.DevicesElement = Tops[1];
  Aggregate.Doc = std::move(File.Doc);
  Aggregate.Places = std::move(File.Places);
  return true;
}

// A stream's bytes, read once, and how reading them went.
struct StreamInput {
  std::string Bytes;
  LoadResult Read;
};

// The document a stream holds, loaded from its bytes with where every element began.
LoadedFile LoadStream(const StreamInput& Stream) {
  LoadedFile File;
  if (!Stream.Read) {
    File.Result = Stream.Read;
    return File;
  }
  File.Doc = std::make_unique<pugi::xml_document>();
  File.Result = LoadXMLString(Stream.Bytes, *File.Doc, nullptr, &File.Places, ScanPath::Best, MaxAggregateDepth);
  if (!File.Result) File.Doc.reset();
  return File;
}

}  // namespace

bool LoadAggregates(const std::string& OldPath, const std::string& NewPath, AggregateDocument& Old,
                    AggregateDocument& New, ReportFormat Format) {
  const std::vector<std::string> Paths = {OldPath, NewPath};
  // A stream (standard input, a pipe, a process substitution) is read once,
  // first, and loaded from its bytes, so that a load tried again for want of
  // memory loads the same bytes; both sides that name one stream share it.
  std::map<std::string, StreamInput> Streams;
  for (const std::string& Path : Paths) {
    if (!Streams.count(Path) && platform::IsStreamInput(Path)) {
      StreamInput& Stream = Streams[Path];
      Stream.Read = ReadXMLStream(Path, Stream.Bytes);
    }
  }
  // Without worker threads: loaded side by side, the two documents and both
  // files' bytes would be held at once, for little gain in time.
  FileLoader Loader(
      Paths,
      [&Streams](const std::string& Path) {
        const auto Stream = Streams.find(Path);
        return Stream == Streams.end() ? LoadPartFile(Path, nullptr, true, MaxAggregateDepth)
                                       : LoadStream(Stream->second);
      },
      0);
  std::vector<LoadedFile> Files(Paths.size());
  for (size_t Done = 0; Done < Paths.size(); ++Done) {
    TakenFile Taken = Loader.Take();
    Files[Taken.Index] = std::move(Taken.File);
  }
  return Loaded(OldPath, Files[0], Format) && Loaded(NewPath, Files[1], Format) &&
         TakeAggregate(OldPath, std::move(Files[0]), Old, Format) &&
         TakeAggregate(NewPath, std::move(Files[1]), New, Format);
}
