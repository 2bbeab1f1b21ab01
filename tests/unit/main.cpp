// tests/unit/main.cpp: runs every unit test with the wxWidgets base library initialised.
#include "xml/memory.h"

#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv) {
  // The programs' documents take their pages from the pool; so do the tests'.
  UseDocumentMemory();
  testing::InitGoogleTest(&argc, argv);
  wxInitializer Initializer;
  if (!Initializer.IsOk()) return 2;
  return RUN_ALL_TESTS();
}
