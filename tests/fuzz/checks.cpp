// tests/fuzz/checks.cpp: the checks behind the fuzz targets.
#include "tests/fuzz/checks.h"

#include "dump/tiny_xml_dump.h"
#include "extract/device.h"
#include "xml/load.h"
#include "xml/memory.h"
#include "xml/print.h"
#include "xml/xpath.h"

#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Failures go to stderr because PrepareChecks discards stdout. The abort happens in builds with
// NDEBUG too, where an assert would vanish.
void Require(bool Holds, const char* What) {
  if (Holds) return;
  std::fprintf(stderr, "check failed: %s\n", What);
  std::abort();
}

// A partial load fails where a whole load fails, for the same reason.
void RequireSameResult(const LoadResult& Whole, const LoadResult& Part) {
  Require(Whole.Loaded == Part.Loaded, "a partial load agrees");
  Require(Whole.Reason == Part.Reason, "a partial load fails for the same reason");
  Require(Whole.Line == Part.Line && Whole.Column == Part.Column, "a partial load fails at the same place");
}

// Two top-level elements, so an absolute path can also reach a sibling of the document element.
// The attributes enum and name share the value E, which gives a predicate comparing them something
// to match.
const char XPathDocument[] =
    "<AVRPART><ADMIN><PART_NAME>ATmega8</PART_NAME><SIGNATURE><A>$1E</A></SIGNATURE></ADMIN>"
    "<V2><templates><module class=\"NVM\"><registers memspace=\"FUSE\"><f enum=\"E\"/></registers>"
    "<enumerator name=\"E\">x</enumerator></module></templates></V2></AVRPART><Other a=\"1\">t</Other>";

const char MergeDocument[] =
    "<Settings><A>1</A></Settings><Devices><ATmega8><Family>megaAVR</Family><Note><![CDATA[x]]></Note>"
    "</ATmega8><A><B>c</B></A></Devices>";

// Every path through the device record, with a fixed time so that two runs
// compare. A dump copies trees; without one, copies are held printed.
ExtractOptions DeviceOptions(bool Dump) {
  ExtractOptions Options;
  // Runs the code that builds messages as well, even though PrepareChecks keeps them from being
  // shown.
  Options.Verbose = true;
  Options.Dump = Dump;
  // With the clock read instead, two devices built across a change of second would print
  // differently and fail the comparison in CheckDevice.
  Options.FixedAggregationTime = "2008-08-17 18:35:20";
  return Options;
}

// DocIn is not const: sections may be emptied as they are copied out, so a loaded document serves
// one call only.
std::string DeviceElements(pugi::xml_document& DocIn, const pugi::xml_document& MergeIn, bool Dump) {
  pugi::xml_document DocOut;
  pugi::xml_node Devices = DocOut.append_child("Devices");
  WriteDevice(DocIn, Devices, MergeKeyIndex(MergeIn), "fuzz.xml", DeviceOptions(Dump));
  if (Dump) dump_to_stdout(DocOut, 0);
  return PrintXMLDocument(DocOut);
}

}  // namespace

// Call once before the first check; it changes logging and stdout for the whole process.
void PrepareChecks() {
  UseDocumentMemory();
  wxLog::EnableLogging(false);
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

// Every way of scanning loads alike, whole or in part.
void CheckLoad(const uint8_t* Data, size_t Size) {
  // The explicit size keeps zero bytes inside the input, which would otherwise end the string.
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  pugi::xml_document Doc, Part;
  const LoadResult Loaded = LoadXMLString(Text, Doc, nullptr, nullptr, ScanPath::Portable);
  RequireSameResult(Loaded, LoadXMLString(Text, Part, &PartDescriptionKeepRules(), nullptr, ScanPath::Portable));
  for (ScanPath Path : SupportedScanPaths()) {
    pugi::xml_document WholeOnPath, PartOnPath;
    RequireSameResult(Loaded, LoadXMLString(Text, WholeOnPath, nullptr, nullptr, Path));
    RequireSameResult(Loaded, LoadXMLString(Text, PartOnPath, &PartDescriptionKeepRules(), nullptr, Path));
    // Compared before the return for failed loads below, so what a failed load leaves in the
    // document must match on every path too.
    Require(PrintXMLDocument(WholeOnPath) == PrintXMLDocument(Doc), "every scan builds the same document");
    Require(PrintXMLDocument(PartOnPath) == PrintXMLDocument(Part), "every scan builds the same part");
  }
  if (!Loaded) return;
  pugi::xml_document Again;
  Require(bool(LoadXMLString(PrintXMLDocument(Doc), Again)), "printed document loads again");
}

void CheckXPath(const uint8_t* Data, size_t Size) {
  static pugi::xml_document Doc;
  static pugi::xml_document Holder;
  if (!Doc.first_child()) {
    Require(bool(LoadXMLString(XPathDocument, Doc)), "fixed document loads");
    // Here AVRPART lies one level down, under Fuses and without its sibling Other, so an absolute
    // path such as /AVRPART/ADMIN meets a different tree than in Doc.
    Holder.append_child("Fuses").append_copy(Doc.document_element());
  }
  const std::string Expression(reinterpret_cast<const char*>(Data), Size);
  for (const pugi::xml_node& Source : {Doc.document_element(), Holder.document_element().first_child()}) {
    const pugi::xpath_node_set Nodes = SelectNodes(Source, Expression);
    const std::string Value = SelectString(Source, Expression);
    // Holds for expressions that yield no node set, such as 1+1, too. The reverse is not required:
    // a selected element may have no text.
    Require(!Nodes.empty() || Value.empty(), "nothing selected reads as empty");
    // For an attribute, as from //@enum, node() is null, so there is no node to compare.
    if (!Nodes.empty() && !Nodes.first().attribute()) {
      Require(SelectFirstNode(Source, Expression) == Nodes.first().node(), "the first node agrees with the set");
    }
    // One way only: a valid expression may select nothing.
    Require(Nodes.empty() || IsValidXPath(Expression), "what selects parses");
  }
}

void CheckDevice(const uint8_t* Data, size_t Size) {
  static pugi::xml_document MergeIn;
  if (!MergeIn.first_child()) Require(bool(LoadXMLString(MergeDocument, MergeIn)), "fixed merge file loads");
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  // One document for each DeviceElements call below, since a call may use its input up.
  pugi::xml_document Whole, Part, Held;
  const LoadResult Loaded = LoadXMLString(Text, Whole);
  RequireSameResult(Loaded, LoadXMLString(Text, Part, &PartDescriptionKeepRules()));
  RequireSameResult(Loaded, LoadXMLString(Text, Held, &PartDescriptionKeepRules(true)));
  if (!Loaded) return;
  const std::string Printed = DeviceElements(Whole, MergeIn, true);
  Require(Printed == DeviceElements(Part, MergeIn, true), "the partial load gives the same device");
  // This run differs from the first in both loading and copying; if the check above passes and
  // this one fails, look at the held or printed copies.
  Require(Printed == DeviceElements(Held, MergeIn, false),
          "what is only written, held and copied as written, gives the same device");
  pugi::xml_document Again;
  Require(bool(LoadXMLString(Printed, Again)), "the aggregate document loads again");
  for (const pugi::xml_node& Device : Again.child("Devices").children()) {
    // Children that are not elements have no device name to check, and an empty Devices passes.
    Require(Device.type() != pugi::node_element || IsValidDeviceName(Device.name()), "device names are valid");
  }
}
