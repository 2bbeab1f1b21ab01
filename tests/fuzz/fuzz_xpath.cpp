// tests/fuzz/fuzz_xpath.cpp: libFuzzer entry point for CheckXPath.
#include "tests/fuzz/checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareChecks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  CheckXPath(Data, Size);
  return 0;
}
