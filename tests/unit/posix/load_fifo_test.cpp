// tests/unit/posix/load_fifo_test.cpp: a FIFO is no file to load, and opening it never waits.
#include "xml/load.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(LoadXMLFile, RefusesAFifoWithoutWaitingForAWriter) {
  pugi::xml_document Doc;
  const std::string Fifo = testing::TempDir() + "/load_test_fifo.xml";
  std::remove(Fifo.c_str());
  ASSERT_EQ(0, mkfifo(Fifo.c_str(), 0600));
  EXPECT_EQ("not a regular file", LoadXMLFile(Fifo, Doc).Reason) << "a FIFO without a writer, read at once";
  std::remove(Fifo.c_str());
}

}  // namespace
