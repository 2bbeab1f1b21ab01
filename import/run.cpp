// import/run.cpp: the sources read, each device checked and written through the atomic save.
#include "import/run.h"

#include "common/discover.h"
#include "common/file_loader.h"
#include "common/save.h"
#include "common/session.h"
#include "extract/device.h"
#include "extract/logging.h"
#include "import/exit_status.h"
#include "import/pack.h"
#include "import/part_description.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/output.h"
#include "xml/load.h"
#include "xml/message_text.h"
#include "xml/print.h"

#include <wx/log.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// "PATH:LINE:COLUMN: error: TEXT", or "PATH: error: TEXT" without a place: the form an
// editor's error list reads.
void LogProblem(const std::string& Path, const std::string& Text, unsigned long Line = 0, unsigned long Column = 0) {
  LogMessage("%s: error: %s", FilePlace(Path, Line, Column), Text);
}

// How the run stands: the status it ends with so far.
struct Outcome {
  int Status = ImportDone;
  size_t Sources = 0;
  size_t Written = 0;
  size_t NotImported = 0;

  void Partial() {
    ++NotImported;
    if (Status == ImportDone) Status = ImportPartial;
  }
};

// The .atdf files the sources name, sorted byte by byte, each once: a file as it is given, a
// directory's as the aggregate's discovery finds part description files. False when a
// directory could not be read for want of memory or descriptors (logged).
bool CollectSources(const std::vector<std::string>& Given, std::vector<std::string>& Files, Outcome& Run) {
  for (const std::string& Source : Given) {
    platform::FileStatus Status;
    platform::SystemError Error;
    if (!platform::StatusOf(Source, Status, Error)) {
      LogProblem(Source, Error.Text());
      Run.Partial();
      continue;
    }
    if (Status.Kind != platform::FileKind::Directory) {
      Files.push_back(Source);
      continue;
    }
    std::vector<std::string> Found;
    if (!FindFiles(Source, ".atdf", Found)) return false;
    Files.insert(Files.end(), Found.begin(), Found.end());
  }
  std::sort(Files.begin(), Files.end());
  Files.erase(std::unique(Files.begin(), Files.end()), Files.end());
  return true;
}

// Whether Name can name a part description file on every system: an element name of the
// aggregate's, no ":" (a drive or a stream on Windows), none of the names Windows keeps for
// devices. Why not, in Reason.
bool IsPortableDeviceName(const std::string& Name, std::string& Reason) {
  if (!IsValidDeviceName(Name)) {
    Reason = "it cannot be an element name";
    return false;
  }
  if (Name.find(':') != std::string::npos) {
    Reason = "it holds \":\"";
    return false;
  }
  std::string Upper = Name;
  for (char& Byte : Upper) Byte = static_cast<char>(Byte >= 'a' && Byte <= 'z' ? Byte - 'a' + 'A' : Byte);
  const bool Numbered = Upper.size() == 4 && (Upper.compare(0, 3, "COM") == 0 || Upper.compare(0, 3, "LPT") == 0) &&
                        Upper[3] >= '1' && Upper[3] <= '9';
  if (Numbered || Upper == "CON" || Upper == "PRN" || Upper == "AUX" || Upper == "NUL") {
    Reason = "Windows keeps it for a device";
    return false;
  }
  return true;
}

// What stands at a target: nothing, a file this program wrote, or another.
enum class Earlier { None, Ours, Foreign };

Earlier EarlierFileAt(const std::string& Target) {
  platform::FileStatus Status;
  platform::SystemError Ignored;
  if (!platform::StatusOf(Target, Status, Ignored)) return Earlier::None;
  // Whatever version of the program wrote it.
  const std::string Mark = std::string("<!--") + ProvenanceMark;
  std::unique_ptr<char[]> Bytes;
  const platform::FileRead Read = platform::ReadWholeFile(
      Target, LargestXMLFile(),
      [&Bytes](size_t Size) {
        Bytes.reset(new char[Size + 1]);
        return Bytes.get();
      },
      [](const char*, size_t) { return false; });
  if (!Read || Read.Size < Mark.size()) return Earlier::Foreign;
  return Mark.compare(0, Mark.size(), Bytes.get(), Mark.size()) == 0 ? Earlier::Ours : Earlier::Foreign;
}

// A line for standard output (-n), written as it comes; a failed write shows at the flush.
void PrintLine(const std::string& Line) {
  std::fwrite(Line.data(), 1, Line.size(), stdout);
  std::fputc('\n', stdout);
}

class Importer {
 public:
  explicit Importer(const ImportSettings& Settings) : Settings_(Settings) {}

  /// An ATDF file, or a pack (.atpack). False when the run is to stop: a file could not be
  /// written, or memory or descriptors ran out.
  bool ImportSource(const std::string& Path) {
    if (platform::HasExtension(Path, ".atpack")) return ImportPack(Path);
    ++Run_.Sources;
    pugi::xml_document Atdf;
    const LoadResult Loaded = LoadInputFile(Path, Atdf, nullptr, &AtdfKeepRules());
    return ImportLoaded(Path, Loaded, Atdf, platform::FileNameOf(Path),
                        [&Path](pugi::xml_document& Whole) { static_cast<void>(LoadInputFile(Path, Whole)); });
  }

  Outcome& Run() { return Run_; }

 private:
  // The devices of the ATDF document of Path, loaded with the import's keep rules (its Source
  // in the files' comment), or why it gives none. A document of which the rules keep nothing is
  // loaded whole again by LoadWhole, to name what it holds instead.
  bool ImportLoaded(const std::string& Path, const LoadResult& Loaded, const pugi::xml_document& Atdf,
                    const std::string& Source, const std::function<void(pugi::xml_document&)>& LoadWhole) {
    if (!Loaded && !Loaded.IsFileFault()) {
      LogLoadShortage(Path, Loaded);
      Run_.Status = ImportTrouble;
      return false;
    }
    std::string Problem;
    if (!Loaded) {
      LogProblem(Path, "does not load: " + Loaded.Reason, Loaded.Line, Loaded.Column);
    } else if (!IsAtdf(Atdf, Problem)) {
      pugi::xml_document Whole;
      LoadWhole(Whole);
      IsAtdf(Whole, Problem);
      LogProblem(Path, Problem);
    } else {
      return ImportDevicesOf(Path, Atdf, Source);
    }
    Run_.Partial();
    return true;
  }

  // Every ATDF file of the pack Path, each named "PATH(atdf/NAME.atdf)" in messages and by its
  // name and the pack's in the files' comment. The pack is read whole, as any input is; a member
  // is refused when it would take more than the run's memory budget.
  bool ImportPack(const std::string& Path) {
    std::string Archive;
    const platform::FileRead Read = platform::ReadWholeFile(Path, LargestXMLFile(), [&Archive](size_t Size) {
      Archive.resize(Size);
      return Archive.data();
    });
    if (!Read) {
      LogProblem(Path, Read.Fault == platform::ReadFault::System ? Read.Error.Text() : "cannot be read whole");
      Run_.Partial();
      return true;
    }
    Archive.resize(Read.Size);
    bool GoOn = true;
    std::string Problem;
    const auto Visit = [&](const PackInfo& Info, const PackMember& Member) {
      if (!GoOn) return;
      ++Run_.Sources;
      const std::string MemberPath = Path + "(" + Member.Name + ")";
      if (!Member.Problem.empty()) {
        LogProblem(MemberPath, Member.Problem);
        Run_.Partial();
        return;
      }
      pugi::xml_document Atdf;
      const std::string Source =
          platform::FileNameOf(Member.Name) + " of the pack " + Info.Vendor + "." + Info.Name + " " + Info.Version;
      const LoadResult Loaded = LoadXMLString(Member.Bytes, Atdf, &AtdfKeepRules());
      GoOn = ImportLoaded(MemberPath, Loaded, Atdf, Source, [&Member](pugi::xml_document& Whole) {
        static_cast<void>(LoadXMLString(Member.Bytes, Whole));
      });
    };
    if (!ReadPack(Archive, DefaultLoadingBudget(), Visit, Problem)) {
      LogProblem(Path, Problem);
      Run_.Partial();
    }
    return GoOn;
  }

  bool ImportDevicesOf(const std::string& Path, const pugi::xml_document& Atdf, const std::string& Source) {
    std::vector<ImportedDevice> Devices = ImportDevices(Atdf, ProvenancePrefix() + Source);
    if (Devices.empty()) {
      LogProblem(Path, "the file describes no device (devices/device)");
      Run_.Partial();
    }
    for (ImportedDevice& Device : Devices) {
      if (!Write(Path, Device)) return false;
    }
    return true;
  }

  // Whether Device of the source Path may be written; reported when not.
  bool MayWrite(const std::string& Path, const ImportedDevice& Device) {
    std::string Reason;
    if (!Device.PartFile) {
      LogProblem(Path, (Device.Name.empty() ? "a device" : "device \"" + Device.Name + "\"") + ": " + Device.Problem);
      return false;
    }
    if (!IsPortableDeviceName(Device.Name, Reason)) {
      LogProblem(Path, "the device name \"" + Device.Name + "\" cannot name a part description file: " + Reason);
      return false;
    }
    const auto [Earlier, Added] = FirstSource_.emplace(Device.Name, Path);
    if (!Added) {
      LogProblem(Path,
                 "device \"" + Device.Name + "\" is given by \"" + Earlier->second + "\" too; imported from there");
      return false;
    }
    return true;
  }

  // Writes Device's file; false when the run is to stop. A device not written is reported.
  bool Write(const std::string& Path, const ImportedDevice& Device) {
    if (!MayWrite(Path, Device)) {
      Run_.Partial();
      return true;
    }
    const std::string Target = platform::JoinPath(Settings_.OutputDir, Device.Name + ".xml");
    const Earlier Found = EarlierFileAt(Target);
    if (Found == Earlier::Foreign && !Settings_.Force) {
      LogProblem(Target, "not written by partdesc-import; left as it is (--force replaces it)");
      Run_.Partial();
      return true;
    }
    if (Settings_.DryRun) {
      ++Run_.Written;
      PrintLine((Found == Earlier::None ? "write " : "replace ") + Target);
      return true;
    }
    const SaveResult Saved = SaveFile(Target, [&Device](platform::ByteSink& Sink, platform::SystemError& Error) {
      return WriteXMLDocument(*Device.PartFile, Sink, Error);
    });
    if (!Saved) {
      LogProblem(Target, Saved.Reason);
      Run_.Status = ImportTrouble;
      return false;
    }
    ++Run_.Written;
    if (!Settings_.Quiet) LogMessage("Imported %s from %s into %s.", Device.Name, Path, Target);
    std::string Sections;
    for (const std::string& Section : Device.Sections) Sections += (Sections.empty() ? "" : ", ") + Section;
    LogVerbose("%s: %s", Target, Sections.empty() ? "no section beside ADMIN" : "ADMIN, " + Sections);
    return true;
  }

  const ImportSettings& Settings_;
  Outcome Run_;
  std::map<std::string, std::string> FirstSource_;  // the source each device was imported from
};

void LogSummary(const Outcome& Run, bool DryRun) {
  std::string Line = (DryRun ? "Would import " : "Imported ") + std::to_string(Run.Written) +
                     (Run.Written == 1 ? " device" : " devices") + " from " + std::to_string(Run.Sources) +
                     (Run.Sources == 1 ? " source" : " sources");
  if (Run.NotImported > 0) Line += "; " + std::to_string(Run.NotImported) + " not imported";
  LogMessage("%s.", Line);
}

// The dry run's list is the run's result: one that could not be written whole fails it.
bool ListWritten() {
  std::string Reason;
  if (platform::FlushStandardOutput(Reason)) return true;
  LogProblem("standard output", "cannot write: " + Reason);
  return false;
}

// The output directory, made with those above it where they are missing; false, logged, when
// it cannot be.
bool OutputDirectoryMade(const std::string& Directory) {
  platform::FileStatus Status;
  platform::SystemError Error;
  if (platform::StatusOf(Directory, Status, Error) && Status.Kind != platform::FileKind::Directory) {
    LogProblem(Directory, "cannot make the output directory: a file of that name is there");
    return false;
  }
  if (platform::MakeDirectories(Directory, Error)) return true;
  LogProblem(Directory, "cannot make the output directory: " + Error.Text());
  return false;
}

}  // namespace

int RunImport(const ImportSettings& Settings) {
  // Every line names its file first, as an editor's error list reads it.
  wxLog::DisableTimestamp();
  wxLog::SetVerbose(Settings.Verbose);
  if (!Settings.DryRun && !OutputDirectoryMade(Settings.OutputDir)) return ImportTrouble;
  Importer Import(Settings);
  std::vector<std::string> Files;
  if (!CollectSources(Settings.Sources, Files, Import.Run())) return ImportTrouble;
  for (const std::string& Path : Files) {
    if (!Import.ImportSource(Path)) return Import.Run().Status;
  }
  if (Settings.DryRun && !ListWritten()) return ImportTrouble;
  if (!Settings.Quiet) LogSummary(Import.Run(), Settings.DryRun);
  return Import.Run().Status;
}
