// app/run.cpp: the run driver after the command line.
#include "app/run.h"

#include "common/discover.h"
#include "app/exit_status.h"
#include "app/save.h"
#include "dump/tiny_xml_dump.h"
#include "extract/bytes.h"
#include "extract/device.h"
#include "extract/merge.h"
#include "xml/load.h"
#include "xml/print.h"

#include <wx/intl.h>
#include <wx/log.h>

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

void AppendComment(pugi::xml_node Parent, const char* Text) {
  Parent.append_child(pugi::node_comment).set_value(Text);
}

void AppendDeclaration(pugi::xml_document& DocOut) {
  pugi::xml_node decl = DocOut.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "ascii";
  decl.append_attribute("standalone") = "yes";
}

// Where and why a file did not load, in the form compilers use: "path:line:column: reason",
// or "path: reason" when the fault has no place in the file.
void LogLoadFailure(const std::string& Path, const LoadResult& Result) {
  std::string Where = Path;
  if (Result.Line > 0) Where += ":" + std::to_string(Result.Line) + ":" + std::to_string(Result.Column);
  wxLogVerbose("%s", WxBytes(Where + ": " + Result.Reason));
}

// The file may have been loaded ahead; what is logged, and when, is as if it
// were loaded here.
void ProcessFile(FileLoader& Loader, const std::string& Path, pugi::xml_node DevicesElement,
                 const MergeKeyIndex& MergeKeys, const RunSettings& Settings, const ExtractOptions& Options) {
  if (!Settings.quiet_b) wxLogMessage("Processing XML file: %s", WxBytes(Path));
  LoadedFile File = Loader.Take();
  if (!File.Doc) {
    wxLogWarning(wxGetTranslation("Failed to load XML file \"%s\" for parsing, skipping."), WxBytes(Path));
    LogLoadFailure(Path, File.Result);
    return;
  }
  WriteDevice(*File.Doc, DevicesElement, MergeKeys, Path, Options);
}

// The output file written while the devices are: each device is written
// out, and dropped from the document, once it is complete.
class DeviceStream {
 public:
  DeviceStream(std::unique_ptr<StreamedSave> Save, pugi::xml_node DevicesElement)
      : Save_(std::move(Save)), Writer_(Save_->File()), DevicesElement_(DevicesElement) {}

  bool Start(const pugi::xml_document& DocOut) { return Writer_.Start(DocOut); }

  void WriteDevices() {
    Writer_.Append(DevicesElement_);
    Save_->Written(Writer_.Written());
  }

  SaveResult Finish() {
    Writer_.Finish(DevicesElement_);
    return Save_->Commit(Writer_.Error());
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
  std::unique_ptr<StreamedSave> Save = StreamedSave::Begin(Settings.PartDesciptionName, Settings.LoaderThreads + 1);
  if (!Save) return nullptr;
  auto Stream = std::make_unique<DeviceStream>(std::move(Save), DevicesElement);
  return Stream->Start(DocOut) ? std::move(Stream) : nullptr;
}

void WriteDevices(const std::vector<std::string>& xmls_to_process, pugi::xml_node DevicesElement,
                  const pugi::xml_document& MergeIn, const RunSettings& Settings, const ExtractOptions& Options,
                  LoadFunction Load, DeviceStream* Stream) {
  if (!Load) {
    // A dump shows the trees; otherwise what is only written is held as it is written.
    const std::vector<KeepRule>* Keep = &PartDescriptionKeepRules(!Settings.dump_b);
    Load = [Keep](const std::string& Path) { return LoadPartFile(Path, Keep); };
  }
  const MergeKeyIndex MergeKeys(MergeIn);
  FileLoader Loader(xmls_to_process, std::move(Load), Settings.LoaderThreads);
  for (const std::string& Path : xmls_to_process) {
    ProcessFile(Loader, Path, DevicesElement, MergeKeys, Settings, Options);
    if (Stream) Stream->WriteDevices();
  }
}

bool LoadMergeFile(const std::string& Path, pugi::xml_document& MergeIn) {
  const LoadResult Loaded = LoadXMLFile(Path, MergeIn);
  if (Loaded) return true;
  wxLogError(wxGetTranslation("Failed to load XML file \"%s\" to merge, aborting.\n-h gives help"), WxBytes(Path));
  LogLoadFailure(Path, Loaded);
  return false;
}

bool ReportSave(const SaveResult& Saved, const std::string& Path) {
  if (!Saved) {
    wxLogError(wxGetTranslation("Failed to save XML file \"%s\"."), WxBytes(Path));
    wxLogVerbose("%s", WxBytes(Path + ": " + Saved.Reason));
    return false;
  }
  if (!Saved.Note.empty()) wxLogVerbose("%s", WxBytes(Path + ": " + Saved.Note));
  return true;
}

}  // namespace

int RunAggregation(const RunSettings& Settings, const LoadFunction& Load) {
  const std::vector<std::string> xmls_to_process = FindPartDescriptionFiles(Settings.PartDiscriptionDir);
  const int xmls_found_i = static_cast<int>(xmls_to_process.size());
  if (xmls_found_i == 0) {
    wxLogError(wxGetTranslation("No files found to process, aborting.\n-h gives help"));
    return ExitNoFiles;
  }
  if (!Settings.quiet_b) ReportFileCount(xmls_found_i);

  pugi::xml_document DocOut;
  AppendDeclaration(DocOut);
  AppendComment(DocOut, "Manual editing is not recommended.  This file must not contain any invisible \"white space\"");
  pugi::xml_document MergeIn;
  if (!LoadMergeFile(Settings.PartDesciptionNameMerge, MergeIn)) return ExitMergeFile;
  AppendComment(DocOut, "test output, this works file");
  const ExtractOptions Options = ExtractOptionsOf(Settings);
  MergeNonDeviceSections(DocOut.append_child("Configuration"), MergeIn, Options);
  pugi::xml_node DevicesElement = DocOut.append_child("Devices");
  AppendComment(DevicesElement, "Devices imported from AVR Studio [TM] Part Description XML Files");
  const std::unique_ptr<DeviceStream> Stream = StartDeviceStream(DocOut, DevicesElement, Settings);
  WriteDevices(xmls_to_process, DevicesElement, MergeIn, Settings, Options, Load, Stream.get());
  if (Settings.dump_b) dump_to_stdout(DocOut, 0);
  const SaveResult Saved =
      Stream ? Stream->Finish()
             : SaveFile(Settings.PartDesciptionName, [&DocOut](int File) { return WriteXMLDocument(DocOut, File); });
  return ReportSave(Saved, Settings.PartDesciptionName) ? ExitDone : ExitSaveFailed;
}
