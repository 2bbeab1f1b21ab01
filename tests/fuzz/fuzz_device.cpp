// tests/fuzz/fuzz_device.cpp: libFuzzer entry point for CheckDevice.
#include "tests/fuzz/checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareChecks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  CheckDevice(Data, Size);
  return 0;
}
