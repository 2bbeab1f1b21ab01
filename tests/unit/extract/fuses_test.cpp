// tests/unit/extract/fuses_test.cpp: the tree walks that find templates,
// enumerators and enum values select what their XPath expressions select.
#include "extract/fuses.h"
#include "xml/xpath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Random trees over the names and attributes the walks look at, with texts
// and comments between elements and several top-level elements.
class TreeGenerator {
 public:
  // With a given standard library the seed alone decides the trees, so a failure reported for a
  // Round comes back on the next run.
  explicit TreeGenerator(unsigned Seed) : Random_(Seed) {}

  void Fill(pugi::xml_document& Doc) {
    const int TopLevel = Pick(1, 3);
    for (int i = 0; i < TopLevel; ++i) AddElement(Doc, 0);
  }

 private:
  int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random_); }

  // Elements at depth 7 get no children, which bounds the recursion at eight levels.
  void AddElement(pugi::xml_node Parent, int Depth) {
    // The order matters, because the depth is used as an index: depths 0 to 3 give AVRPART to
    // module, depth 4 gives registers or enumerator, and deeper levels give enumerator. One time
    // in four the name is drawn from all eight, which puts names at depths where the walks must
    // not accept them.
    static const char* const Names[] = {"AVRPART", "V2", "templates", "module", "registers", "enumerator", "reg", "x"};
    // Mostly the next step of the path, so that deep matches are common.
    const char* Name =
        Pick(0, 3) > 0 ? Names[std::min(Depth, 5) + (Depth == 4 && Pick(0, 1) ? 1 : 0)] : Names[Pick(0, 7)];
    pugi::xml_node Element = Parent.append_child(Name);
    static const char* const Attributes[] = {"memspace", "class", "name", "enum"};
    // The lowercase fuse must not match FUSE, and an empty name still counts as a name attribute
    // for [@name].
    static const char* const Values[] = {"FUSE", "LOCKBIT", "NVM", "E1", "E2", "fuse", ""};
    for (const char* Attribute : Attributes) {
      if (Pick(0, 2) == 0) Element.append_attribute(Attribute) = Values[Pick(0, 6)];
    }
    if (Pick(0, 4) == 0) Element.append_child(pugi::node_comment).set_value("c");
    if (Pick(0, 4) == 0) Element.append_child(pugi::node_pcdata).set_value("t");
    const int Children = Depth < 7 ? Pick(0, 4) : 0;
    for (int i = 0; i < Children; ++i) AddElement(Element, Depth + 1);
  }

  std::mt19937 Random_;
};

// The comparison covers the 7 characters of ATxmega; only those devices are held to modules of
// class NVM.
std::string ModulesPath(const std::string& DeviceName) {
  return DeviceName.compare(0, 7, "ATxmega") == 0 ? "/AVRPART/V2/templates/module[@class=\"NVM\"]"
                                                  : "/AVRPART/V2/templates/module";
}

// The XPath result is the reference and the walk must agree with it. Both device names run on the
// same tree, so the narrow and the wide module path are compared on equal terms.
TEST(FuseWalks, SelectWhatTheirExpressionsSelect) {
  TreeGenerator Generator(1217);
  for (int Round = 0; Round < 500; ++Round) {
    pugi::xml_document Doc;
    Generator.Fill(Doc);
    // XPath needs a node to start from, but these paths begin with a slash and so search from the
    // document root, including the other top-level elements.
    const pugi::xml_node Context = Doc.document_element();
    for (const std::string DeviceName : {"ATmega8", "ATxmega128A1"}) {
      for (const std::string memspace : {"FUSE", "LOCKBIT"}) {
        const pugi::xpath_node_set Templates =
            SelectNodes(Context, ModulesPath(DeviceName) + "/registers[@memspace=\"" + memspace + "\"]");
        const Matches Found = FindRegisterTemplates(Doc, memspace, DeviceName);
        ASSERT_EQ(Templates.size(), Found.Count) << Round;
        // When nothing matches, First must be a null node.
        ASSERT_EQ(Templates.empty() ? pugi::xml_node() : Templates.first().node(), Found.First) << Round;
      }
      const pugi::xpath_node_set Enumerators = SelectNodes(Context, ModulesPath(DeviceName) + "/enumerator[@name]");
      std::unordered_map<std::string_view, Matches> Want;
      // The keys are views of attribute values held by Doc, which outlives the map.
      for (const pugi::xpath_node& Node : Enumerators) Want[Node.node().attribute("name").value()].Add(Node.node());
      const EnumeratorIndex Got = IndexEnumerators(Doc, DeviceName);
      // Equal sizes, together with finding each expected name below, rule out extra names in the
      // index.
      ASSERT_EQ(Want.size(), Got.size()) << Round;
      for (const auto& [Name, Matched] : Want) {
        ASSERT_EQ(Matched.Count, Got.Find(Name).Count) << Round << " " << Name;
        ASSERT_EQ(Matched.First, Got.Find(Name).First) << Round << " " << Name;
      }
    }
    // Going down by first children can end on a comment or a text, where both sides must select
    // nothing.
    for (pugi::xml_node Node = Context; Node; Node = Node.first_child()) {
      const pugi::xpath_node_set Want = SelectNodes(Node, "descendant-or-self::*/@enum");
      const std::vector<pugi::xml_attribute> Got = EnumAttributes(Node);
      ASSERT_EQ(Want.size(), Got.size()) << Round;
      // Compares position by position, so the walk must also give the attributes in the order of
      // the XPath result.
      for (size_t i = 0; i < Got.size(); ++i) ASSERT_EQ(Want[i].attribute(), Got[i]) << Round;
    }
  }
}

// Values that share long beginnings, end where others go on, hold zero
// bytes and bytes above 0x7F: in the order std::sort gives, each once.
TEST(SortedDistinct, OrdersAsByteStringsEachOnce) {
  std::mt19937 Random(1219);
  const char Alphabet[] = {'\0', '\x01', 'A', 'E', 'a', '\x7F', '\x80', '\xFF'};
  std::vector<std::string> Held;
  // Lengths run from 0 to 11 and about two characters in three stay E, so long common beginnings,
  // prefixes of other values and duplicates are frequent.
  for (int i = 0; i < 5000; ++i) {
    std::string Value(Random() % 12, 'E');
    for (char& c : Value) {
      if (Random() % 3 == 0) c = Alphabet[Random() % sizeof Alphabet];
    }
    Held.push_back(Value);
  }
  // The views point into Held, so it must be complete by now: adding to it could move the strings.
  std::vector<std::string_view> Values(Held.begin(), Held.end());
  std::vector<std::string_view> Want = Values;
  // string_view compares bytes as unsigned, so \x80 sorts after \x7F even where char is signed.
  std::sort(Want.begin(), Want.end());
  Want.erase(std::unique(Want.begin(), Want.end()), Want.end());
  EXPECT_EQ(Want, SortedDistinct(Values));
  EXPECT_TRUE(SortedDistinct({}).empty());
}

}  // namespace
