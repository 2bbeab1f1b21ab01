// tests/unit/xml/round_trip.cpp: both round trips; TinyXML's through files of this process's own
// directory, which it reads and writes as it reads and writes any file.
#include "tests/unit/xml/round_trip.h"

#include "tests/unit/fixtures.h"
#include "xml/load.h"
#include "xml/print.h"

#include <tinyxml.h>

#include <cstdio>

namespace {

// A file of this process's own directory (not tmpfile(), whose names other
// processes running tests pick too where the C runtime names them by a count).
std::string RoundTripFile() {
  static const ScratchDirectory Directory("round-trip");
  return (Directory.Path() / "document.xml").string();
}

}  // namespace

bool TinyXmlRoundTrip(const std::string& Input, std::string& Output) {
  Output.clear();
  const std::string Path = RoundTripFile();
  FILE* File = std::fopen(Path.c_str(), "wb");
  if (!File) return false;
  std::fwrite(Input.data(), 1, Input.size(), File);
  std::fclose(File);
  TiXmlDocument Doc;
  File = std::fopen(Path.c_str(), "rb");
  const bool Loaded = File && Doc.LoadFile(File);
  if (File) std::fclose(File);
  if (!Loaded) return false;
  File = std::fopen(Path.c_str(), "w+b");
  if (!File) return false;
  Doc.SaveFile(File);
  std::rewind(File);
  char Block[4096];
  for (size_t Read; (Read = std::fread(Block, 1, sizeof Block, File)) > 0;) Output.append(Block, Read);
  std::fclose(File);
  return true;
}

bool LayerRoundTrip(const std::string& Input, std::string& Output) {
  Output.clear();
  pugi::xml_document Doc;
  if (!LoadXMLString(Input, Doc)) return false;
  // An input under three bytes compares unequal, so it gets no mark.
  if (Input.compare(0, 3, "\xEF\xBB\xBF") == 0) Output = "\xEF\xBB\xBF";
  Output += PrintXMLDocument(Doc);
  return true;
}
