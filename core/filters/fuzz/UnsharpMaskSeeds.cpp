// Writes the unsharp-mask block fuzz target's seeds into the folder given:
// containers with one block each, with and without the pre-filter, of both
// shapes and radii, prefixed by the eight selector bytes.
#include <cstdio>
#include <string>

#include "core/filters/tests/AusmFixture.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int n = 0;
  for (UInt16 radius : {15, 160})
    for (UInt8 shape : {0, 1})
      for (bool seep : {false, true}) {
        ausmtest::Block block;
        block.classes = {{0x3000, 0}, {0x1000, 1}};
        block.entries = {ausmtest::Settings(radius, shape, seep)};
        std::vector<UInt8> bytes = {0, 0, 0, 0x30, 0x01, 0, 3, UInt8(n & 1)};
        const std::vector<UInt8> container = ausmtest::Container(block);
        bytes.insert(bytes.end(), container.begin(), container.end());
        const std::string path = std::string(argv[1]) + "/block-" + std::to_string(n++);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
  return 0;
}
