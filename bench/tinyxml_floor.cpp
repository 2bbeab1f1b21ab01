// bench/tinyxml_floor.cpp: the same loop with TinyXML 2.6's LoadFile. Usage: tinyxml_floor DIR
#include "bench/part_files.h"

#include <tinyxml.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  size_t Loaded = 0;
  for (const std::string& Path : PartFiles(argv[1])) {
    TiXmlDocument Doc;
    Loaded += Doc.LoadFile(Path.c_str());
  }
  std::printf("%zu\n", Loaded);
}
