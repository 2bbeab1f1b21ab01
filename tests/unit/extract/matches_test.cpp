// tests/unit/extract/matches_test.cpp: the flat name index against a standard map.
#include "extract/matches.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Names added and looked up in random order, many repeated, the empty one
// and a view without data among them, the table growing from its smallest
// size or sized ahead: every lookup finds what a standard map holds.
TEST(NameIndex, FindsWhatAStandardMapHolds) {
  pugi::xml_document Doc;
  std::vector<pugi::xml_node> Nodes;
  for (int i = 0; i < 64; ++i) Nodes.push_back(Doc.append_child("n"));
  std::mt19937 Random(1217);
  for (const size_t Expected : {size_t(0), size_t(3000)}) {
    std::vector<std::string> Names{""};
    for (int i = 0; i < 3000; ++i) Names.push_back("name" + std::to_string(Random() % 2000) + std::string(Random() % 3, 'x'));
    NameIndex Got(Expected);
    std::unordered_map<std::string_view, Matches> Want;
    for (int i = 0; i < 20000; ++i) {
      const std::string& Name = Names[Random() % Names.size()];
      const pugi::xml_node Node = Nodes[Random() % Nodes.size()];
      Got[Name].Add(Node);
      Want[Name].Add(Node);
    }
    Got[std::string_view()].Add(Nodes[0]);
    Want[""].Add(Nodes[0]);
    ASSERT_EQ(Want.size(), Got.size());
    for (const std::string& Name : Names) {
      const auto Held = Want.find(Name);
      const Matches Expect = Held == Want.end() ? Matches() : Held->second;
      ASSERT_EQ(Expect.Count, Got.Find(Name).Count) << Name;
      ASSERT_EQ(Expect.First, Got.Find(Name).First) << Name;
    }
    EXPECT_EQ(0u, Got.Find("absent").Count);
    EXPECT_EQ(Want[""].Count, Got.Find(std::string_view()).Count);
  }
}

}  // namespace
