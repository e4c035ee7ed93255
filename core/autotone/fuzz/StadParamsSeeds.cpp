// Writes the automatic tone fuzz target's seeds into the folder given: each
// block form in a container, prefixed by the two selector bytes.
#include <cstdio>
#include <string>

#include "core/autotone/tests/StadTestSupport.h"

using namespace stadtest;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::vector<std::vector<UInt8>> blocks = {
      Block(768), Block(1024),
      Block(1024,
            {{50, 299, {-1500, -3600, -15000, -20000, -24000}},
             {300, 9600, {-1000, -5000, -30000, -35000, -40000}}},
            10000)};
  int n = 0;
  for (const auto& block : blocks) {
    for (UInt8 selectors : {0x00, 0x4D}) {
      std::vector<UInt8> bytes = {UInt8(n & 0x0F), selectors};
      const Container c = OneProduct(block);
      bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
      const std::string path = std::string(argv[1]) + "/container-" + std::to_string(n++);
      FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) return 1;
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  return 0;
}
