// app/run.cpp: the run driver after the command line.
#include "app/run.h"

#include "app/exit_status.h"
#include "app/save.h"
#include "common/discover.h"
#include "common/file_loader.h"
#include "common/logging.h"
#include "common/session.h"
#include "dump/tiny_xml_dump.h"
#include "extract/device.h"
#include "extract/merge.h"
#include "extract/wx_conversion.h"
#include "xml/load.h"
#include "xml/message_text.h"
#include "xml/print.h"

#include "platform/file.h"
#include "platform/output.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

void ReportFileCount(int xmls_found_i) {
  if (xmls_found_i == 1) {
    wxLogMessage(wxGetTranslation("Found one file to process."));
  } else {
    wxLogMessage(wxGetTranslation("Found %d files to process."), xmls_found_i);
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
  wxLogVerbose("%s", WxBytes(OneLine(FilePlace(Path, Result.Line, Result.Column) + ": " + Result.Reason)));
}

// The file the output path names when the run starts (links followed), so
// that an input which is that file is never replaced by the output.
platform::FileIdentity OutputFile(const std::string& Path) {
  platform::FileStatus Status;
  platform::SystemError Ignored;
  if (!platform::StatusOf(Path, Status, Ignored)) return {};
  return Status.Identity;
}

// Saving over an input would destroy it, and a later run would miss it.
bool IsOutputFile(const platform::FileIdentity& Input, const platform::FileIdentity& Output,
                  const RunSettings& Settings, const std::string& InputPath) {
  if (!Input.IsFile() || !(Input == Output)) return false;
  LogError("The output file \"%s\" is the input file \"%s\", aborting.", Settings.OutputPath, InputPath);
  return true;
}

// The device of one file, built into Holder, with what that logs. The exit
// status the run ends with for it: ExitDone to go on.
int ProcessFile(const LoadedFile& File, const std::string& Path, pugi::xml_node Holder, const MergeKeyIndex& MergeKeys,
                const RunSettings& Settings, const ExtractOptions& Options, const platform::FileIdentity& Output) {
  if (!Settings.quiet_b) wxLogMessage("Processing XML file: %s", WxBytes(Path));
  // Nothing in such a file is at fault, and an aggregate without its device would be wrong.
  if (!File.Doc && !File.Result.IsFileFault()) {
    LogLoadShortage(Path, File.Result);
    return ExitUnexpected;
  }
  if (!File.Doc) {
    wxLogWarning(wxGetTranslation("Failed to load XML file \"%s\" for parsing, skipping."), WxBytes(Path));
    LogLoadFailure(Path, File.Result);
    return ExitDone;
  }
  WriteDevice(*File.Doc, Holder, MergeKeys, Path, Options);
  // An earlier aggregate among the part files gives no device, and may be replaced.
  if (Holder.first_child() && IsOutputFile(File.Result.File, Output, Settings, Path)) return ExitSaveFailed;
  return ExitDone;
}

// The device of a loaded file, built on the thread that loaded it into a
// document of its own, with the lines that logs held: the loaded document is
// then freed where it was made, and the thread that writes the devices only
// prints them. What the build throws goes with it, to be thrown where the
// device is taken, as if it were built there. Memory running out before the
// build begins fails the load, which the loader tries again.
void BuildDevice(LoadedFile& File, const std::string& Path, const MergeKeyIndex& MergeKeys, const RunSettings& Settings,
                 const ExtractOptions& Options, const platform::FileIdentity& Output) {
  auto Built = std::make_unique<BuiltFromFile>();
  DeferredLog Log;
  try {
    // A top-level element prints at the depth of the one devices are written to.
    const pugi::xml_node Holder = Built->Built.append_child(pugi::node_element);
    Built->Status = ProcessFile(File, Path, Holder, MergeKeys, Settings, Options, Output);
  } catch (...) {
    Built->Failure = std::current_exception();
  }
  Built->Lines = Log.TakeLines();
  File.Doc.reset();
  File.Built = std::move(Built);
}

// Load, and then the device of each file that loaded built where it was loaded (BuildDevice).
LoadFunction BuildingDevices(LoadFunction Load, const MergeKeyIndex& MergeKeys, const RunSettings& Settings,
                             const ExtractOptions& Options, const platform::FileIdentity& Output) {
  return [Load = std::move(Load), &MergeKeys, &Settings, &Options, &Output](const std::string& Path) {
    LoadedFile File = Load(Path);
    if (File.Doc) BuildDevice(File, Path, MergeKeys, Settings, Options, Output);
    return File;
  };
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
  if (Settings.dump_b) return nullptr;
  // Each loader thread holds one file open at a time, and a load retried
  // alone holds one more.
  std::unique_ptr<StreamedSave> Save = StreamedSave::Begin(Settings.OutputPath, Settings.LoaderThreads + 1);
  if (!Save) return nullptr;
  auto Stream = std::make_unique<DeviceStream>(std::move(Save), DevicesElement);
  return Stream->Start(DocOut) ? std::move(Stream) : nullptr;
}

// Devices built ahead of their turn, each under a holder element of its own
// with the lines its build logged, until every file before it is done. They
// reach DevicesElement, and their lines the log, in the order of the files.
// The holders are siblings of DevicesElement, so that what is printed while a
// device is built has the depth it has in the output (WriteDevice checks it).
// A device built where its file was loaded is written from its own document
// when it is next, and copied under a holder to wait otherwise.
class DevicesInOrder {
 public:
  DevicesInOrder(pugi::xml_node DevicesElement, size_t FileCount, DeviceStream* Stream)
      : DevicesElement_(DevicesElement), Held_(FileCount), Stream_(Stream) {}
  ~DevicesInOrder() {
    while (const pugi::xml_node Holder = DevicesElement_.next_sibling()) Holder.parent().remove_child(Holder);
  }
  DevicesInOrder(const DevicesInOrder&) = delete;
  DevicesInOrder& operator=(const DevicesInOrder&) = delete;

  pugi::xml_node NewHolder() { return DevicesElement_.parent().append_child(pugi::node_element); }

  /// Whether file Index's device is the next to be written.
  bool IsNext(size_t Index) const { return Index == Next_; }

  /// File Index's device is in Holder: writes it, and every device after it
  /// that was waiting for it.
  void Built(size_t Index, pugi::xml_node Holder, std::vector<DeferredLog::Line> Lines) {
    Held_[Index] = {Holder, std::move(Lines), true};
    WriteWaiting();
  }

  /// File Index's device was built where the file was loaded; written as Built
  /// says. Only for a run that streams its output.
  void BuiltElsewhere(size_t Index, std::unique_ptr<BuiltFromFile> Device) {
    if (!IsNext(Index)) {
      // A device that must wait is copied under a holder, where it shares the
      // aggregate's pages, rather than keep a document of its own: a slow file
      // can keep many waiting, and each document takes a page at least.
      pugi::xml_node Holder = NewHolder();
      for (const pugi::xml_node Child : Device->Built.first_child().children()) Holder.append_copy(Child);
      Built(Index, Holder, std::move(Device->Lines));
      return;
    }
    DeferredLog::Replay(Device->Lines);
    // What DevicesElement holds, its comment before the first device, goes first.
    Stream_->WriteDevices();
    Stream_->WriteChildrenOf(Device->Built.first_child());
    ++Next_;
    WriteWaiting();
  }

 private:
  struct HeldDevice {
    pugi::xml_node Holder;
    std::vector<DeferredLog::Line> Lines;
    bool Built = false;
  };

  // Writes the devices that were waiting for the ones before them, from the next on.
  void WriteWaiting() {
    for (; Next_ < Held_.size() && Held_[Next_].Built; ++Next_) Write(Held_[Next_]);
  }

  void Write(HeldDevice& Device) {
    DeferredLog::Replay(Device.Lines);
    while (const pugi::xml_node Child = Device.Holder.first_child()) DevicesElement_.append_move(Child);
    Device.Holder.parent().remove_child(Device.Holder);
    Device.Lines = {};
    if (Stream_) Stream_->WriteDevices();
  }

  pugi::xml_node DevicesElement_;
  std::vector<HeldDevice> Held_;
  DeviceStream* Stream_;
  size_t Next_ = 0;
};

// A device built where its file was loaded (BuildDevice): held until its
// turn, or, when its build ends the run, the exit status, or what the build
// threw thrown again, once its lines are out. ExitDone to go on.
int TakeBuiltDevice(size_t Index, std::unique_ptr<BuiltFromFile> Device, DevicesInOrder& Devices) {
  if (!Device->Failure && Device->Status == ExitDone) {
    Devices.BuiltElsewhere(Index, std::move(Device));
    return ExitDone;
  }
  DeferredLog::Replay(Device->Lines);
  if (Device->Failure) std::rethrow_exception(Device->Failure);
  return Device->Status;
}

// Each device is built as soon as its file is loaded, whichever that is, so
// that one large file does not hold up the loads of those after it, and the
// document is freed at once. When the output is streamed, each is built on
// the thread that loaded its file; otherwise here, into the output document.
// The exit status of the first file that ends the run (ProcessFile), ExitDone
// when none does.
int WriteDevices(const std::vector<std::string>& xmls_to_process, pugi::xml_node DevicesElement,
                 const pugi::xml_document& MergeIn, const RunSettings& Settings, const ExtractOptions& Options,
                 LoadFunction Load, DeviceStream* Stream, const platform::FileIdentity& Output) {
  if (!Load) {
    // A dump shows the trees; otherwise what is only written is held as it is written.
    const std::vector<KeepRule>* Keep = &PartDescriptionKeepRules(!Settings.dump_b);
    Load = [Keep](const std::string& Path) { return LoadPartFile(Path, Keep); };
  }
  const MergeKeyIndex MergeKeys(MergeIn);
  if (Stream) Load = BuildingDevices(std::move(Load), MergeKeys, Settings, Options, Output);
  FileLoader Loader(xmls_to_process, std::move(Load), Settings.LoaderThreads);
  DevicesInOrder Devices(DevicesElement, xmls_to_process.size(), Stream);
  for (size_t Done = 0; Done < xmls_to_process.size(); ++Done) {
    TakenFile Taken = Loader.Take();
    if (Taken.File.Built) {
      const int Status = TakeBuiltDevice(Taken.Index, std::move(Taken.File.Built), Devices);
      if (Status != ExitDone) return Status;
      continue;
    }
    const pugi::xml_node Holder = Devices.NewHolder();
    const std::string& Path = xmls_to_process[Taken.Index];
    // A file that ends the run does so at once: its lines go out as they come.
    std::vector<DeferredLog::Line> Lines;
    int Status = ExitDone;
    if (Devices.IsNext(Taken.Index)) {
      Status = ProcessFile(Taken.File, Path, Holder, MergeKeys, Settings, Options, Output);
    } else {
      DeferredLog Log;
      Status = ProcessFile(Taken.File, Path, Holder, MergeKeys, Settings, Options, Output);
      Lines = Log.TakeLines();
    }
    if (Status != ExitDone) {
      DeferredLog::Replay(Lines);
      return Status;
    }
    Devices.Built(Taken.Index, Holder, std::move(Lines));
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
    LogError("Failed to save XML file \"%s\".", Path);
    wxLogVerbose("%s", WxBytes(Path + ": " + Saved.Reason));
    return false;
  }
  if (!Saved.Note.empty()) wxLogVerbose("%s", WxBytes(Path + ": " + Saved.Note));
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
  std::vector<std::string> xmls_to_process;
  if (!FindPartDescriptionFiles(Settings.ImportDir, xmls_to_process)) return ExitUnexpected;
  const int xmls_found_i = static_cast<int>(xmls_to_process.size());
  if (xmls_found_i == 0) {
    LogError("No files found to process, aborting.\n-h gives help");
    return ExitNoFiles;
  }
  if (!Settings.quiet_b) ReportFileCount(xmls_found_i);

  pugi::xml_document DocOut;
  AppendDeclaration(DocOut);
  AppendComment(DocOut, "Manual editing is not recommended.  This file must not contain any invisible \"white space\"");
  const platform::FileIdentity Output = OutputFile(Settings.OutputPath);
  pugi::xml_document MergeIn;
  LoadResult MergeLoaded;
  const int MergeStatus = LoadMergeFile(Settings.MergePath, MergeIn, MergeLoaded);
  if (MergeStatus != ExitDone) return MergeStatus;
  if (IsOutputFile(MergeLoaded.File, Output, Settings, Settings.MergePath)) return ExitSaveFailed;
  AppendComment(DocOut, "test output, this works file");
  const ExtractOptions Options = ExtractOptionsOf(Settings);
  MergeNonDeviceSections(DocOut.append_child("Configuration"), MergeIn, Options);
  pugi::xml_node DevicesElement = DocOut.append_child("Devices");
  AppendComment(DevicesElement, "Devices imported from AVR Studio [TM] Part Description XML Files");
  const std::unique_ptr<DeviceStream> Stream = StartDeviceStream(DocOut, DevicesElement, Settings);
  const int Status =
      WriteDevices(xmls_to_process, DevicesElement, MergeIn, Settings, Options, Load, Stream.get(), Output);
  if (Status != ExitDone) return Status;
  if (Settings.dump_b) {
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
