// tests/unit/common/json_test.cpp: JSON strings keep every byte recoverable.
#include "common/json.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonString, KeepsUtf8AndEscapesTheRestRecoverably) {
  EXPECT_EQ("\"a\\\"b\\\\c\\u000a\"", JsonString("a\"b\\c\n"));
  EXPECT_EQ("\"\xC3\xA9\"", JsonString("\xC3\xA9"));
  EXPECT_EQ("\"\\udce9\\udcc3\"", JsonString("\xE9\xC3"));
  EXPECT_EQ("\"\\udced\\udca0\\udc80\"", JsonString("\xED\xA0\x80"));  // a surrogate is not UTF-8
}

}  // namespace
