// bench/parse_floor.cpp: the parse floor, loading every part description file (or every file of
// another extension, ".atdf") with pugixml's plain parse and freeing it.
// Usage: parse_floor DIR [EXTENSION]
#include "bench/part_files.h"

#include <pugixml.hpp>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  size_t Loaded = 0;
  for (const std::string& Path : PartFiles(argv[1], argc == 3 ? argv[2] : ".xml")) {
    pugi::xml_document Doc;
    Loaded += static_cast<bool>(Doc.load_file(Path.c_str()));
  }
  std::printf("%zu\n", Loaded);
}
