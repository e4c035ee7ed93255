// A scan that twscan wrote as PNG, read back as 8-bit RGB.
#pragma once

#include <string>
#include <vector>

#include "platform/files/Files.h"
#include "platform/quickdraw/Png.h"

namespace dstest {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  int At(int x, int y, int c) const { return rgb[(size_t(y) * width + x) * 3 + c]; }
};

inline bool ReadScan(const std::string& path, Picture* out) {
  std::vector<UInt8> bytes;
  kit::PngImage image;
  if (vx::files::ReadWholeFile(path, &bytes, size_t(1) << 24) != noErr ||
      !kit::DecodePNG(bytes.data(), bytes.size(), image))
    return false;
  out->width = image.width;
  out->height = image.height;
  out->rgb.clear();
  for (size_t i = 0; i < image.rgba.size(); i += 4)
    out->rgb.insert(out->rgb.end(), &image.rgba[i], &image.rgba[i + 3]);
  return true;
}

}  // namespace dstest
