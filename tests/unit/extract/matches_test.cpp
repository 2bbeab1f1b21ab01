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
    for (int i = 0; i < 3000; ++i)
      Names.push_back("name" + std::to_string(Random() % 2000) + std::string(Random() % 3, 'x'));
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

// The same, with the names added and looked up all at once: every name
// lands in the entry adding it alone would, and each lookup finds the same.
TEST(NameIndex, AddsAndFindsAllAtOnceAsOneByOne) {
  pugi::xml_document Doc;
  std::vector<pugi::xml_node> Nodes;
  for (int i = 0; i < 64; ++i) Nodes.push_back(Doc.append_child("n"));
  std::mt19937 Random(1218);
  std::vector<std::string> Names{""};
  for (int i = 0; i < 3000; ++i)
    Names.push_back("name" + std::to_string(Random() % 2000) + std::string(Random() % 3, 'x'));
  NameIndex OneByOne, AllAtOnce;
  // Added in two batches, so that the second finds names already held.
  for (int Batch = 0; Batch < 2; ++Batch) {
    std::vector<std::pair<std::string_view, pugi::xml_node>> Named;
    for (int i = 0; i < 10000; ++i) Named.emplace_back(Names[Random() % Names.size()], Nodes[Random() % Nodes.size()]);
    Named.emplace_back(std::string_view(), Nodes[Batch]);
    for (const auto& [Name, Node] : Named) OneByOne[Name].Add(Node);
    const std::vector<size_t> Numbers = AllAtOnce.AddAll(Named);
    ASSERT_EQ(Named.size(), Numbers.size());
    for (size_t i = 0; i < Named.size(); ++i) {
      ASSERT_EQ(OneByOne.Find(Named[i].first).First, AllAtOnce.Entry(Numbers[i]).First) << Named[i].first;
    }
  }
  ASSERT_EQ(OneByOne.size(), AllAtOnce.size());
  std::vector<std::string_view> Sought(Names.begin(), Names.end());
  Sought.push_back("absent");
  Sought.push_back(std::string_view());
  const std::vector<Matches> Found = AllAtOnce.FindAll(Sought);
  ASSERT_EQ(Sought.size(), Found.size());
  for (size_t i = 0; i < Sought.size(); ++i) {
    EXPECT_EQ(OneByOne.Find(Sought[i]).Count, Found[i].Count) << Sought[i];
    EXPECT_EQ(OneByOne.Find(Sought[i]).First, Found[i].First) << Sought[i];
  }
}

}  // namespace
