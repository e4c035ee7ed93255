// Writes the dust-removal fuzz targets' seeds into the two folders given:
// containers of each resolution and inversion for the reader, and frames
// with painted defects for the file target.
#include <cstdio>
#include <string>

#include "correction/dustremoval/tests/DustFixture.h"

namespace {
bool Write(const std::string& path, const std::vector<UInt8>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  return std::fclose(f) == 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const UInt32 resolutions[] = {600, 1200, 2400, 4800};
  for (UInt8 sel = 0; sel < 8; ++sel) {
    dusttest::Record r;
    r.resolution = resolutions[sel & 3];
    r.inverted = (sel >> 2) & 1;
    r.level = sel % 3;
    std::vector<UInt8> bytes = {sel, UInt8(sel % 3)};
    const auto c = dusttest::ContainerWith({r});
    bytes.insert(bytes.end(), c.begin(), c.end());
    if (!Write(std::string(argv[1]) + "/container-" + std::to_string(sel), bytes)) return 1;
  }
  for (UInt8 sel = 0; sel < 4; ++sel) {
    dusttest::FrameSpec frameSpec;
    frameSpec.width = 48;
    frameSpec.lines = 40;
    frameSpec.defects = false;
    const auto f = dusttest::MakeFrame(frameSpec);
    std::vector<UInt8> bytes = {UInt8(1 | (sel << 3)), 24, 28, UInt8(sel << 6)};
    bytes.insert(bytes.end(), f.visible.begin(), f.visible.end());
    for (int i = 0; i < 40; ++i) bytes[4 + 97 * i % (bytes.size() - 4)] = 3;
    if (!Write(std::string(argv[2]) + "/frame-" + std::to_string(sel), bytes)) return 1;
  }
  return 0;
}
