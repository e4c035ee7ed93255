// Writes the automatic tone fuzz targets' seeds into the folders given: each
// tuning block form in a container, prefixed by the two selector bytes; and
// second base gamma blocks, prefixed by the loader target's selector byte.
#include <cstdio>
#include <string>

#include "core/autotone/tests/StadTestSupport.h"

using namespace stadtest;

namespace {

bool Write(const std::string& path, const std::vector<UInt8>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  return std::fclose(f) == 0;
}

// A second base gamma sub-block of short tables ("R", "G", "B" and "M" of
// the common document and of document 1).
std::vector<UInt8> Tables(UInt32 values, UInt32 wordSize) {
  const char letters[4] = {'R', 'G', 'B', 'M'};
  std::vector<UInt8> b(16 + 16 * 8, 0);
  Put32(b, 12, 8);
  for (int k = 0; k < 8; ++k) {
    const size_t e = 16 + 16 * size_t(k);
    b[e] = UInt8(letters[k % 4]);
    b[e + 1] = UInt8(k / 4);
    Put32(b, e + 4, wordSize);
    Put32(b, e + 8, values);
    Put32(b, e + 12, UInt32(b.size()));
    b.resize(b.size() + size_t(values) * wordSize, UInt8(k * 30));
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int m = 0;
  for (UInt8 selector : {0x01, 0x35, 0x62}) {
    const bool small = selector & 0x20;
    const Container c = Build({Product{}}, {Tables(small ? 256 : 65536, small ? 1 : 2)}, 0x10700);
    std::vector<UInt8> bytes = {selector};
    bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
    if (!Write(std::string(argv[2]) + "/tables-" + std::to_string(m++), bytes)) return 1;
  }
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
      if (!Write(std::string(argv[1]) + "/container-" + std::to_string(n++), bytes)) return 1;
    }
  }
  return 0;
}
