// tests/unit/extract/merge_test.cpp: which section names are looked up without the XPath parser.
#include "extract/merge.h"
#include "xml/xpath.h"

#include <gtest/gtest.h>

namespace {

// The shortcut must never call a name plain that the XPath parser refuses.
TEST(IsPlainName, PlainNamesParseAsXPath) {
  for (const char* Name : {"Settings", "a", "_x", "a-b", "a.b", "a1", "and", "or", "div", "mod", "node", "text",
                           "comment", "processing-instruction", "child", "ancestor", "self", "last", "position",
                           "\xC3\xA9t\xC3\xA9", "x\xFF", "A-.-_9"}) {
    EXPECT_TRUE(IsPlainName(Name)) << Name;
    EXPECT_TRUE(IsValidXPath(std::string("/") + Name)) << Name;
  }
  for (const char* Name : {"", "1a", "-a", ".a", "a:b", "a\x7F", "a b", "a/b"}) EXPECT_FALSE(IsPlainName(Name)) << Name;
}

}  // namespace
