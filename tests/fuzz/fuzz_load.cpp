// tests/fuzz/fuzz_load.cpp: libFuzzer entry point for CheckLoad.
#include "tests/fuzz/checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareChecks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  CheckLoad(Data, Size);
  return 0;
}
