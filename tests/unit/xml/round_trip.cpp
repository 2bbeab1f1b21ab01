// tests/unit/xml/round_trip.cpp: both round trips run in memory, without files.
#include "tests/unit/xml/round_trip.h"

#include "xml/load.h"
#include "xml/print.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>

// Each function loads Input into a tree and prints that tree into Output, one with TinyXML and one
// with pugixml; a false return leaves Output empty.
bool TinyXmlRoundTrip(const std::string& Input, std::string& Output) {
  Output.clear();
  if (Input.empty()) return false;  // fmemopen refuses a zero-length buffer
  FILE* In = fmemopen(const_cast<char*>(Input.data()), Input.size(), "rb");
  if (!In) return false;
  TiXmlDocument Doc;
  const bool Loaded = Doc.LoadFile(In);
  std::fclose(In);
  if (!Loaded) return false;
  char* Buffer = nullptr;
  size_t Size = 0;
  FILE* Out = open_memstream(&Buffer, &Size);
  Doc.SaveFile(Out);
  // Buffer and Size are settled only by a flush or close, so closing comes before the copy; the
  // caller frees Buffer.
  std::fclose(Out);
  Output.assign(Buffer, Size);
  std::free(Buffer);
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
