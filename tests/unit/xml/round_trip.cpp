// tests/unit/xml/round_trip.cpp: both round trips; TinyXML's through temporary files, which it
// reads and writes as it reads and writes any file.
#include "tests/unit/xml/round_trip.h"

#include "xml/load.h"
#include "xml/print.h"

#include <tinyxml.h>

#include <cstdio>

bool TinyXmlRoundTrip(const std::string& Input, std::string& Output) {
  Output.clear();
  FILE* In = std::tmpfile();
  if (!In) return false;
  std::fwrite(Input.data(), 1, Input.size(), In);
  std::rewind(In);
  TiXmlDocument Doc;
  const bool Loaded = Doc.LoadFile(In);
  std::fclose(In);
  if (!Loaded) return false;
  FILE* Out = std::tmpfile();
  if (!Out) return false;
  Doc.SaveFile(Out);
  std::rewind(Out);
  char Block[4096];
  for (size_t Read; (Read = std::fread(Block, 1, sizeof Block, Out)) > 0;) Output.append(Block, Read);
  std::fclose(Out);
  return true;
}

bool LayerRoundTrip(const std::string& Input, std::string& Output) {
  Output.clear();
  pugi::xml_document Doc;
  if (!LoadXMLString(Input, Doc)) return false;
  if (Input.compare(0, 3, "\xEF\xBB\xBF") == 0) Output = "\xEF\xBB\xBF";
  Output += PrintXMLDocument(Doc);
  return true;
}
