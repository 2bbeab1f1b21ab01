// tests/unit/xml/memory_test.cpp: documents take their pages from the pool and give them back.
#include "xml/memory.h"

#include "xml/load.h"
#include "xml/print.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// Elements enough to fill many pages, with a value longer than a page, which
// pugixml asks for apart from its pages.
std::string ManyElements(int Count, const std::string& Tag) {
  std::string Xml = "<AVRPART><LONG>" + std::string(3 * DocumentPageSize, 'x') + "</LONG>";
  for (int i = 0; i < Count; ++i)
    Xml += "<" + Tag + " n=\"" + std::to_string(i) + "\">" + std::to_string(i) + "</" + Tag + ">";
  return Xml + "</AVRPART>";
}

std::string Printed(const std::string& Xml) {
  pugi::xml_document Doc;
  EXPECT_TRUE(LoadXMLString(Xml, Doc));
  return PrintXMLDocument(Doc);
}

// The test program uses the pool, as the programs do.
TEST(DocumentMemory, PagesComeFromThePoolAndGoBack) {
  const size_t Before = DocumentPagesInUse();
  {
    pugi::xml_document Doc;
    ASSERT_TRUE(LoadXMLString(ManyElements(10000, "E"), Doc));
    // pugixml built with another page size would take none: the pool would
    // then be bypassed without anything else failing.
    EXPECT_GT(DocumentPagesInUse(), Before + 10);
    EXPECT_EQ(Doc.first_child().first_child().text().get(), std::string(3 * DocumentPageSize, 'x'));
  }
  EXPECT_EQ(DocumentPagesInUse(), Before);
}

// Loader threads build and free documents while others do the same; every
// tree comes out whole, and every page goes back.
TEST(DocumentMemory, ThreadsBuildAndFreeDocumentsAtOnce) {
  const size_t Before = DocumentPagesInUse();
  std::vector<std::string> Inputs, Want;
  for (const char* Tag : {"A", "BB", "CCC", "DDDD"}) {
    Inputs.push_back(ManyElements(3000, Tag));
    Want.push_back(Printed(Inputs.back()));
  }
  std::vector<std::string> Got(Inputs.size());
  std::vector<std::thread> Threads;
  for (size_t t = 0; t < Inputs.size(); ++t) {
    Threads.emplace_back([&, t] {
      for (int Round = 0; Round < 5; ++Round) Got[t] = Printed(Inputs[t]);
    });
  }
  for (std::thread& Thread : Threads) Thread.join();
  EXPECT_EQ(Got, Want);
  EXPECT_EQ(DocumentPagesInUse(), Before);
}

// Regions whose pages are all free go back to the system while a document
// that holds pages of another stays whole, and the pool serves documents
// after it as before.
TEST(DocumentMemory, FreeRegionsGoBackWhileDocumentsLive) {
  const std::string Small = ManyElements(100, "S");
  const std::string Large = ManyElements(60000, "L");
  pugi::xml_document Kept;
  ASSERT_TRUE(LoadXMLString(Small, Kept));
  const size_t Before = DocumentPagesInUse();
  const std::string Want = Printed(Large);  // several regions, all free again after
  EXPECT_EQ(DocumentPagesInUse(), Before);
  ReleaseFreeMemory();
  EXPECT_EQ(PrintXMLDocument(Kept), Printed(Small));
  EXPECT_EQ(Printed(Large), Want);
  EXPECT_EQ(DocumentPagesInUse(), Before);
}

// Letters in a pattern that no shift of itself repeats soon, so that bytes
// moved to the wrong place show.
std::string Pattern(size_t Size, unsigned Seed) {
  std::string Bytes(Size, ' ');
  for (size_t i = 0; i < Size; ++i) Bytes[i] = static_cast<char>('A' + ((i * 2654435761u + Seed) >> 13) % 58);
  return Bytes;
}

// Blocks past LargeBlockSize are mapped on their own: pugixml's, a print
// buffer's as it grows past it (and again after giving its room back), and
// one remapped larger; each keeps every byte.
TEST(DocumentMemory, LargeBlocksKeepTheirBytes) {
  const std::string Long = Pattern(LargeBlockSize + 12345, 1);
  pugi::xml_document Doc;
  ASSERT_TRUE(Doc.append_child("V").text().set(Long.c_str()));
  EXPECT_EQ(Doc.child("V").text().get(), Long);

  PrintBuffer Buffer;
  for (int Round = 0; Round < 2; ++Round) {
    std::string Want;
    for (size_t Piece = 1; Want.size() < 4 * LargeBlockSize + 7; Piece = Piece * 3 + 1) {
      const std::string Bytes = Pattern(Piece % 700000, static_cast<unsigned>(Piece));
      Buffer.Append(Bytes.data(), Bytes.size());
      Buffer.Append('|');
      Want += Bytes + '|';
    }
    ASSERT_EQ(std::string(Buffer.Data(), Buffer.Size()), Want);
    Buffer.Release();
  }

  const size_t Size = LargeBlockSize + 1;
  const std::string Bytes = Pattern(Size, 2);
  char* Block = MapBytes(Size);
  ASSERT_NE(Block, nullptr);
  std::copy(Bytes.begin(), Bytes.end(), Block);
  Block = RemapBytes(Block, Size, 5 * Size);
  ASSERT_NE(Block, nullptr);
  EXPECT_EQ(std::string(Block, Size), Bytes);
  Block[5 * Size - 1] = 'x';
  UnmapBytes(Block, 5 * Size);
}

}  // namespace
