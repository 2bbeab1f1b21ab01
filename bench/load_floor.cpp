// bench/load_floor.cpp: the load floor of the comparer, loading each file named on the command
// line with pugixml's plain parse, one after the other, and freeing it. Usage: load_floor FILE...
#include <pugixml.hpp>

#include <cstdio>

int main(int argc, char** argv) {
  size_t Loaded = 0;
  for (int i = 1; i < argc; ++i) {
    pugi::xml_document Doc;
    Loaded += static_cast<bool>(Doc.load_file(argv[i]));
  }
  std::printf("%zu\n", Loaded);
  return Loaded == static_cast<size_t>(argc - 1) ? 0 : 1;
}
