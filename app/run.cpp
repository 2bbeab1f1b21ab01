// app/run.cpp: the run driver after the command line.
#include "app/run.h"

#include "app/exit_status.h"
#include "common/discover.h"
#include "common/file_loader.h"
#include "common/save.h"
#include "common/session.h"
#include "dump/tiny_xml_dump.h"
#include "extract/device.h"
#include "extract/logging.h"
#include "extract/merge.h"
#include "extract/wx_conversion.h"
#include "platform/file.h"
#include "platform/output.h"
#include "xml/load.h"
#include "xml/message_text.h"
#include "xml/print.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

void ReportFileCount(int FileCount) {
  if (FileCount == 1) {
    LogMessage("Found one file to process.");
  } else {
    LogMessage("Found %s files to process.", std::to_string(FileCount));
  }
}

void AppendComment(pugi::xml_node Parent, const char* Text) { Parent.append_child(pugi::node_comment).set_value(Text); }

void AppendDeclaration(pugi::xml_document& DocOut) {
  pugi::xml_node decl = DocOut.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "ascii";
  decl.append_attribute("standalone") = "yes";
}

// Where and why a file did not load, in the form compilers use: "path:line:column: reason",
// or "path: reason" when the fault has no place in the file.
void LogLoadFailure(const std::string& Path, const LoadResult& Result) {
  LogVerbose("%s", OneLine(FilePlace(Path, Result.Line, Result.Column) + ": " + Result.Reason));
}

// The files the run writes to, as they are when it starts, so that no input
// is ever written over: the file the output path names (links followed; with
// "-" what standard output is open on), and what standard output is open on
// when the dump goes there.
struct OutputFiles {
  platform::FileIdentity Output;
  platform::FileIdentity Dump;
};

platform::FileIdentity StandardOutputFile() {
  platform::FileStatus Status;
  platform::SystemError Ignored;
  if (!platform::StandardOutputStatus(Status, Ignored)) return {};
  return Status.Identity;
}

OutputFiles OutputFilesOf(const RunSettings& Settings) {
  OutputFiles Files;
  platform::FileStatus Status;
  platform::SystemError Ignored;
  if (Settings.OutputPath == "-") {
    Files.Output = StandardOutputFile();
  } else if (platform::StatusOf(Settings.OutputPath, Status, Ignored)) {
    Files.Output = Status.Identity;
  }
  if (Settings.Dump) Files.Dump = StandardOutputFile();
  return Files;
}

// Saving over an input, or appending to it, would destroy it, and a later
// run would miss it or read the aggregate in it.
bool IsOutputFile(const platform::FileIdentity& Input, const OutputFiles& Outputs, const RunSettings& Settings,
                  const std::string& InputPath) {
  if (!Input.IsFile()) return false;
  if (Input == Outputs.Output) {
    LogError("The output file \"%s\" is the input file \"%s\", aborting.", Settings.OutputPath, InputPath);
    return true;
  }
  if (Input == Outputs.Dump) {
    LogError("The dump's standard output is the input file \"%s\", aborting.", InputPath);
    return true;
  }
  return false;
}

// The dump is written as the run goes, the merge file's sections before any
// part file is read: standard output open on an input is refused before
// anything is written to it.
bool DumpGoesToAnInput(const OutputFiles& Outputs, const RunSettings& Settings,
                       const std::vector<std::string>& PartFiles) {
  if (!Outputs.Dump.IsFile()) return false;
  const auto IsDumpFile = [&](const std::string& Path) {
    platform::FileStatus Status;
    platform::SystemError Ignored;
    return platform::StatusOf(Path, Status, Ignored) && IsOutputFile(Status.Identity, Outputs, Settings, Path);
  };
  if (IsDumpFile(Settings.MergePath)) return true;
  for (const std::string& Path : PartFiles) {
    if (IsDumpFile(Path)) return true;
  }
  return false;
}

// What every device's build reads: the run's settings and options, the merge
// file's keys, and the output file, which no input may be.
struct RunContext {
  const RunSettings& Settings;
  const ExtractOptions& Options;
  const MergeKeyIndex& MergeKeys;
  const OutputFiles& Outputs;
};

// The device of one file, built into Holder, with what that logs. The exit
// status the run ends with for it: ExitDone to go on.
int ProcessFile(const LoadedFile& File, const std::string& Path, pugi::xml_node Holder, const RunContext& Run) {
  if (!Run.Settings.Quiet) LogMessage("Processing XML file: %s", Path);
  // Nothing in such a file is at fault, and an aggregate without its device would be wrong.
  if (!File.Doc && !File.Result.IsFileFault()) {
    LogLoadShortage(Path, File.Result);
    return ExitUnexpected;
  }
  if (!File.Doc) {
    LogWarning("Failed to load XML file \"%s\" for parsing, skipping.", Path);
    LogLoadFailure(Path, File.Result);
    return ExitDone;
  }
  WriteDevice(*File.Doc, Holder, Run.MergeKeys, Path, Run.Options);
  // An earlier aggregate among the part files gives no device, and may be replaced.
  if (Holder.first_child() && IsOutputFile(File.Result.File, Run.Outputs, Run.Settings, Path)) return ExitSaveFailed;
  return ExitDone;
}

// What the build of one file made, on the thread that built it: a document of
// its own whose first element holds the device, the lines and the dump the
// build printed, held to be written in the order of the files, and the exit
// status of the build (ExitDone to go on). Failure holds what the build
// threw, to be thrown again by the thread that takes the file.
struct BuiltFromFile : MadeFromFile {
  pugi::xml_document Built;
  std::vector<DeferredLog::Line> Lines;
  std::string Dump;
  int Status = ExitDone;
  std::exception_ptr Failure;
};

// The device of a file, built into a document of its own with what the build
// logs and dumps held: the loaded document is then freed where it was made,
// and the thread that writes the devices only prints them. Runs where the file
// was loaded, a loader thread as a rule; a file that did not load is built
// (its failure reported) by the thread that takes it, once the loader has
// tried it again. What the build throws goes with it, to be thrown where the
// device is taken, as if it were built there.
std::unique_ptr<BuiltFromFile> BuildDevice(LoadedFile& File, const std::string& Path, const RunContext& Run) {
  auto Built = std::make_unique<BuiltFromFile>();
  DeferredLog Log;
  DeferredDump Dump;
  try {
    // A top-level element prints at the depth of the one devices are written to.
    const pugi::xml_node Holder = Built->Built.append_child(pugi::node_element);
    Built->Status = ProcessFile(File, Path, Holder, Run);
  } catch (...) {
    Built->Failure = std::current_exception();
  }
  Built->Lines = Log.TakeLines();
  Built->Dump = Dump.TakeText();
  File.Doc.reset();
  return Built;
}

// Load, and then the device of each file that loaded built where it was loaded.
// Memory running out before the build begins fails the load, which the loader
// tries again.
LoadFunction BuildingDevices(LoadFunction Load, const RunContext& Run) {
  return [Load = std::move(Load), &Run](const std::string& Path) {
    LoadedFile File = Load(Path);
    if (File.Doc) File.Made = BuildDevice(File, Path, Run);
    return File;
  };
}

// What the loader made of a taken file: the device built where it was
// loaded, or, for a file that did not load, its failure built here.
std::unique_ptr<BuiltFromFile> BuiltOf(LoadedFile& File, const std::string& Path, const RunContext& Run) {
  if (!File.Made) return BuildDevice(File, Path, Run);
  // BuildingDevices made it: nothing else puts anything there.
  return std::unique_ptr<BuiltFromFile>(static_cast<BuiltFromFile*>(File.Made.release()));
}

// The output file written while the devices are: each device is written
// out, and dropped from the document, once it is complete.
class DeviceStream {
 public:
  DeviceStream(std::unique_ptr<StreamedSave> Save, pugi::xml_node DevicesElement)
      : Save_(std::move(Save)), Writer_(Save_->Sink()), DevicesElement_(DevicesElement) {}

  bool Start(const pugi::xml_document& DocOut) { return Writer_.Start(DocOut); }

  void WriteDevices() { WriteChildrenOf(DevicesElement_); }

  /// Writes the children of Element, of any document, as devices, and removes them.
  void WriteChildrenOf(pugi::xml_node Element) {
    Writer_.Append(Element);
    Save_->Written(Writer_.Written());
  }

  SaveResult Finish() {
    const bool Written = Writer_.Finish(DevicesElement_);
    const platform::SystemError Error = Writer_.Error();
    return Save_->Commit(Written ? platform::SystemError{} : Error ? Error : platform::WriteFailedError());
  }

 private:
  std::unique_ptr<StreamedSave> Save_;
  DocumentWriter Writer_;
  pugi::xml_node DevicesElement_;
};

// Streams the output unless the document is to be dumped whole, or the save
// goes elsewhere than to a file replaced atomically; null then.
std::unique_ptr<DeviceStream> StartDeviceStream(const pugi::xml_document& DocOut, pugi::xml_node DevicesElement,
                                                const RunSettings& Settings) {
  if (Settings.Dump) return nullptr;
  // Each loader thread holds one file open at a time, and a load retried
  // alone holds one more.
  std::unique_ptr<StreamedSave> Save = StreamedSave::Begin(Settings.OutputPath, Settings.LoaderThreads + 1);
  if (!Save) return nullptr;
  auto Stream = std::make_unique<DeviceStream>(std::move(Save), DevicesElement);
  return Stream->Start(DocOut) ? std::move(Stream) : nullptr;
}

// Devices built ahead of their turn, each under a holder element of its own
// with the lines and the dump its build printed, until every file before it
// is done. They reach DevicesElement (or, with a stream, the output file), and
// their lines the log, in the order of the files. The holders are siblings of
// DevicesElement, so that what was printed while a device was built keeps the
// depth it has in the output (WriteDevice checks it).
class DevicesInOrder {
 public:
  DevicesInOrder(pugi::xml_node DevicesElement, size_t FileCount, DeviceStream* Stream)
      : DevicesElement_(DevicesElement), Held_(FileCount), Stream_(Stream) {}
  ~DevicesInOrder() {
    while (const pugi::xml_node Holder = DevicesElement_.next_sibling()) Holder.parent().remove_child(Holder);
  }
  DevicesInOrder(const DevicesInOrder&) = delete;
  DevicesInOrder& operator=(const DevicesInOrder&) = delete;

  /// File Index's device: written now when it is the next, with every device
  /// after it that was waiting for it; else copied under a holder, where it
  /// shares the aggregate's pages, rather than keep a document of its own: a
  /// slow file can keep many waiting, and each document takes a page at least.
  void Built(size_t Index, BuiltFromFile& Device) {
    pugi::xml_node Element = Device.Built.first_child();
    if (Index != Next_) {
      pugi::xml_node Holder = DevicesElement_.parent().append_child(pugi::node_element);
      for (const pugi::xml_node Child : Element.children()) Holder.append_copy(Child);
      Held_[Index] = {Holder, std::move(Device.Lines), std::move(Device.Dump), true};
      return;
    }
    PrintHeld(Device.Lines, Device.Dump);
    if (Stream_) {
      // What DevicesElement holds, its comment before the first device, goes first.
      Stream_->WriteDevices();
      Stream_->WriteChildrenOf(Element);
    } else {
      for (const pugi::xml_node Child : Element.children()) DevicesElement_.append_copy(Child);
    }
    ++Next_;
    WriteWaiting();
  }

 private:
  struct HeldDevice {
    pugi::xml_node Holder;
    std::vector<DeferredLog::Line> Lines;
    std::string Dump;
    bool Built = false;
  };

  static void PrintHeld(const std::vector<DeferredLog::Line>& Lines, const std::string& Dump) {
    DeferredLog::Replay(Lines);
    std::fwrite(Dump.data(), 1, Dump.size(), stdout);
  }

  // Writes the devices that were waiting for the ones before them, from the next on.
  void WriteWaiting() {
    for (; Next_ < Held_.size() && Held_[Next_].Built; ++Next_) Write(Held_[Next_]);
  }

  void Write(HeldDevice& Device) {
    PrintHeld(Device.Lines, Device.Dump);
    while (const pugi::xml_node Child = Device.Holder.first_child()) DevicesElement_.append_move(Child);
    Device.Holder.parent().remove_child(Device.Holder);
    Device = {};
    if (Stream_) Stream_->WriteDevices();
  }

  pugi::xml_node DevicesElement_;
  std::vector<HeldDevice> Held_;
  DeviceStream* Stream_;
  size_t Next_ = 0;
};

// A built device taken in its turn, or, when its build ends the run, the exit
// status, or what the build threw thrown again, once its lines are out.
// ExitDone to go on.
int TakeBuiltDevice(size_t Index, BuiltFromFile& Device, DevicesInOrder& Devices) {
  if (!Device.Failure && Device.Status == ExitDone) {
    Devices.Built(Index, Device);
    return ExitDone;
  }
  DeferredLog::Replay(Device.Lines);
  if (Device.Failure) std::rethrow_exception(Device.Failure);
  return Device.Status;
}

// Each device is built as soon as its file is loaded, on the thread that
// loaded it, whichever file that is, so that one large file does not hold up
// the loads of those after it, and the document is freed at once. The exit
// status of the first file that ends the run (ProcessFile), ExitDone when
// none does.
int WriteDevices(const std::vector<std::string>& PartFiles, const RunContext& Run, LoadFunction Load,
                 DevicesInOrder& Devices) {
  if (!Load) {
    // A dump shows the trees; otherwise what is only written is held as it is written.
    const std::vector<KeepRule>* Keep = &PartDescriptionKeepRules(!Run.Settings.Dump);
    Load = [Keep](const std::string& Path) { return LoadPartFile(Path, Keep); };
  }
  FileLoader Loader(PartFiles, BuildingDevices(std::move(Load), Run), Run.Settings.LoaderThreads);
  for (size_t Done = 0; Done < PartFiles.size(); ++Done) {
    TakenFile Taken = Loader.Take();
    const std::unique_ptr<BuiltFromFile> Device = BuiltOf(Taken.File, PartFiles[Taken.Index], Run);
    const int Status = TakeBuiltDevice(Taken.Index, *Device, Devices);
    if (Status != ExitDone) return Status;
  }
  return ExitDone;
}

// The merge file's load; the file read is in its result. ExitDone, or the
// exit status of a merge file that does not load.
int LoadMergeFile(const std::string& Path, pugi::xml_document& MergeIn, LoadResult& Loaded) {
  Loaded = LoadInputFile(Path, MergeIn);
  if (Loaded) return ExitDone;
  // Nothing in the file is at fault, and an aggregate without it would be wrong.
  if (Loaded.IsResourceShortage()) {
    LogLoadShortage(Path, Loaded);
    return ExitUnexpected;
  }
  LogError("Failed to load XML file \"%s\" to merge, aborting.\n-h gives help", Path);
  LogLoadFailure(Path, Loaded);
  return ExitMergeFile;
}

bool ReportSave(const SaveResult& Saved, const std::string& Path) {
  if (!Saved) {
    LogError("Failed to save XML file \"%s\": %s.", Path, Saved.Cause);
    LogVerbose("%s: %s", Path, Saved.Reason);
    return false;
  }
  if (!Saved.Note.empty()) LogVerbose("%s: %s", Path, Saved.Note);
  return true;
}

// The dump is the run's other output: one that could not be written whole fails the run
// before the save, so that the earlier output file stays as it was.
bool DumpWritten() {
  std::string Reason;
  if (platform::FlushStandardOutput(Reason)) return true;
  LogError("Failed to write the dump to standard output: %s.", Reason);
  return false;
}

}  // namespace

int RunAggregation(const RunSettings& Settings, const LoadFunction& Load) {
  std::vector<std::string> PartFiles;
  if (!FindPartDescriptionFiles(Settings.ImportDir, PartFiles)) return ExitUnexpected;
  const int FileCount = static_cast<int>(PartFiles.size());
  if (FileCount == 0) {
    LogError("No files found to process, aborting.\n-h gives help");
    return ExitNoFiles;
  }
  if (!Settings.Quiet) ReportFileCount(FileCount);

  pugi::xml_document DocOut;
  AppendDeclaration(DocOut);
  AppendComment(DocOut, "Manual editing is not recommended.  This file must not contain any invisible \"white space\"");
  const OutputFiles Outputs = OutputFilesOf(Settings);
  if (DumpGoesToAnInput(Outputs, Settings, PartFiles)) return ExitSaveFailed;
  pugi::xml_document MergeIn;
  LoadResult MergeLoaded;
  const int MergeStatus = LoadMergeFile(Settings.MergePath, MergeIn, MergeLoaded);
  if (MergeStatus != ExitDone) return MergeStatus;
  if (IsOutputFile(MergeLoaded.File, Outputs, Settings, Settings.MergePath)) return ExitSaveFailed;
  AppendComment(DocOut, "test output, this works file");
  const ExtractOptions Options = ExtractOptionsOf(Settings);
  MergeNonDeviceSections(DocOut.append_child("Configuration"), MergeIn, Options);
  pugi::xml_node DevicesElement = DocOut.append_child("Devices");
  AppendComment(DevicesElement, "Devices imported from AVR Studio [TM] Part Description XML Files");
  const std::unique_ptr<DeviceStream> Stream = StartDeviceStream(DocOut, DevicesElement, Settings);
  const MergeKeyIndex MergeKeys(MergeIn);
  const RunContext Run{Settings, Options, MergeKeys, Outputs};
  int Status;
  {
    DevicesInOrder Devices(DevicesElement, PartFiles.size(), Stream.get());
    Status = WriteDevices(PartFiles, Run, Load, Devices);
  }
  if (Status != ExitDone) return Status;
  if (Settings.Dump) {
    dump_to_stdout(DocOut, 0);
    if (!DumpWritten()) return ExitDumpFailed;
  }
  const SaveResult Saved =
      Stream ? Stream->Finish()
             : SaveFile(Settings.OutputPath, [&DocOut](platform::ByteSink& Sink, platform::SystemError& Error) {
                 return WriteXMLDocument(DocOut, Sink, Error);
               });
  return ReportSave(Saved, Settings.OutputPath) ? ExitDone : ExitSaveFailed;
}
