// bench/read_floor.cpp: the read floor, reading every part description file into one reused
// buffer and doing nothing with its bytes. Usage: read_floor DIR
#include "bench/read_files.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  size_t Bytes = 0;
  const bool Read = ReadEveryFile(argv[1], [&Bytes](const char*, size_t Size) { Bytes += Size; });
  std::printf("%zu\n", Bytes);
  return Read ? 0 : 1;
}
