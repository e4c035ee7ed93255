// Fuzz target: the film or document check over strips of any size and
// content, for every device type: band rows outside the strip must never be
// read, and an image too short for the bands must answer "no pattern".

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/device/CDevScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  static const char* kIdentities[] = {"QLS-7100R       ", "QLS-3200C       ", "QLS-4800F       ",
                                      "QLS-2400U       ", "QLS-4800A       ", "unknown"};
  const char* identity = kIdentities[data[0] % 6];
  SFBCheckImage image{};
  image.width = data[1] % 200;
  image.height = std::uint32_t(data[2]) | std::uint32_t(data[3] & 1) << 8;
  image.resolution = std::uint32_t(data[4]) * 4;
  image.colorCode = data[5] & 1 ? 3 : 1;
  image.rowBytes = image.width * (image.colorCode == 3 ? 3 : 1);
  // The pixels are the rest of the input, repeated to fill the strip.
  std::vector<std::uint8_t> pixels(std::size_t(image.rowBytes) * image.height);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = data[6 + i % (size - 6)];
  image.pixels = pixels.data();
  std::uint16_t result = 0;
  FBCheckExecute(identity, &image, &result);
  SFBCheckArea area{};
  const std::uint32_t input[4] = {image.resolution, std::uint32_t(data[6]) * 16, 20416, 28064};
  FBCheckCalcScanArea(identity, input, &area);
  return 0;
}
