// Fuzz target of the dust and scratch removal's block reader. The input is
// four selector bytes (level, document type, resolution, pixel format and
// band height) and then a parameter container. The reader and the band
// height read it; when the settings load, a small painted image goes through
// in bands, so the loaded values drive the window and the line routines too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/filters/DustScratch.h"

namespace {

const UInt8* Product() { return reinterpret_cast<const UInt8*>("QLS-7100R       "); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const UInt16 level = data[0] & 3;
  const UInt16 type = UInt16(data[1] << 8 | data[2]);
  static constexpr UInt32 kResolutions[] = {300, 600, 1200, 2400, 75, 300, 300, 300};
  const UInt32 resolution = kResolutions[data[3] & 7];
  static constexpr UInt16 kBits[] = {8, 16, 24, 48};
  const UInt16 bits = kBits[(data[3] >> 3) & 3];
  const UInt32 bandHeight = 1 + (data[3] >> 5) * 3;
  const std::vector<UInt8> container(data + 4, data + size);
  const void* c = container.empty() ? nullptr : container.data();
  const UInt32 n = UInt32(container.size());

  tagMURL2_PARAM param{};
  Murl2Param(&param, resolution, level, type, Product(), c, n, 1);
  UInt32 extra = 0;
  if (Murl2BandHeight(&extra, resolution, resolution, level, type, Product(), c, n) != kMurl2OK)
    return 0;

  const UInt32 width = 19, height = 29, rowBytes = width * (bits / 8) + 1;
  std::vector<UInt8> image(size_t(rowBytes) * height);
  for (size_t i = 0; i < image.size(); ++i) image[i] = UInt8(i * 37 + (i >> 4) * 11);
  UInt32 out = 0;
  for (UInt32 y = 0; y < height; y += bandHeight) {
    const UInt32 lines = y + bandHeight > height ? height - y : bandHeight;
    tagMURL2_IMAGE_INFO src{width, rowBytes, lines, 0, 0xFFFFFFFF, resolution, resolution, bits, 0};
    if (y == 0) src.BandFlags |= kMurl2FirstBand;
    if (y + lines == height) src.BandFlags |= kMurl2LastBand;
    std::vector<UInt8> dst(size_t(lines + extra) * rowBytes);
    tagMURL2_IMAGE_INFO dstInfo{};
    const UInt8 status = Murl2Execute(&dstInfo, dst.data(), &src, &image[size_t(y) * rowBytes],
                                      level, SInt16(type), Product(), c, n);
    if (status != kMurl2OK) {
      if (y != 0) __builtin_trap();  // once the first band is taken, the rest must go through
      Murl2Cancel();
      return 0;
    }
    if (dstInfo.ImageLength > lines + extra) __builtin_trap();
    out += dstInfo.ImageLength;
  }
  if (out != height) __builtin_trap();  // every line comes out once
  return 0;
}
