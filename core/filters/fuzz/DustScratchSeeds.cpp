// Writes the dust and scratch removal fuzz target's seeds into the folder
// given: containers with one block each, photo, text and copy, small and
// large windows, prefixed by the four selector bytes.
#include <cstdio>
#include <string>

#include "core/filters/tests/DustScratchFixture.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int n = 0;
  for (UInt16 radius10 : {7, 20, 50})
    for (UInt8 type : {0x30, 0x10, 0xF0})
      for (UInt8 format : {0, 1, 2, 3}) {
        murl2test::Block block;
        block.photo[0].radius10 = radius10;
        block.photo[0].farDistance = 3;
        block.text[0].radius10 = radius10;
        std::vector<UInt8> bytes = {0, type, 0, UInt8(format << 3 | (n % 4) << 5)};
        const std::vector<UInt8> container = murl2test::Container(block);
        bytes.insert(bytes.end(), container.begin(), container.end());
        const std::string path = std::string(argv[1]) + "/block-" + std::to_string(n++);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
  return 0;
}
