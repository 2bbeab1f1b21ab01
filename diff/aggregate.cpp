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

bool Loaded(const std::string& Path, const LoadedFile& File) {
  if (File.Doc) return true;
  if (!File.Result.IsFileFault()) {
    LogLoadShortage(Path, File.Result);
    return false;
  }
  LogError("Failed to load XML file \"%s\": %s.", OneLine(Path), FaultPlace(File.Result) + File.Result.Reason);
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
bool TakeAggregate(const std::string& Path, LoadedFile File, AggregateDocument& Aggregate) {
  std::vector<pugi::xml_node> Tops;
  for (pugi::xml_node Top = File.Doc->first_child(); Top; Top = Top.next_sibling()) {
    if (Top.type() == pugi::node_element) Tops.push_back(Top);
  }
  if (Tops.size() != 2 || std::string(Tops[0].name()) != "Configuration" || std::string(Tops[1].name()) != "Devices") {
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
                    AggregateDocument& New) {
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
  return Loaded(OldPath, Files[0]) && Loaded(NewPath, Files[1]) && TakeAggregate(OldPath, std::move(Files[0]), Old) &&
         TakeAggregate(NewPath, std::move(Files[1]), New);
}
