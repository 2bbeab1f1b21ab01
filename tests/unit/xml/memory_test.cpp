// tests/unit/xml/memory_test.cpp: documents take their pages from the pool and give them back.
#include "xml/memory.h"

#include "xml/load.h"
#include "xml/print.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <thread>
#include <vector>

namespace {

// Elements enough to fill many pages, with a value longer than a page, which
// pugixml asks for apart from its pages.
std::string ManyElements(int Count, const std::string& Tag) {
  std::string Xml = "<AVRPART><LONG>" + std::string(3 * DocumentPageSize, 'x') + "</LONG>";
  for (int i = 0; i < Count; ++i) Xml += "<" + Tag + " n=\"" + std::to_string(i) + "\">" + std::to_string(i) + "</" + Tag + ">";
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

}  // namespace
