// Picture data on any bytes: decoding refuses what it cannot read, and what
// it accepts draws into a world without touching memory outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/quickdraw/Offscreen.h"
#include "platform/quickdraw/Pictures.h"
#include "platform/quickdraw/Png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::PngImage image;
  if (!kit::DecodePNG(data, size, image)) return 0;
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != size_t(image.width) * image.height * 4)
    std::abort();
  GWorldPtr world = kit::NewWorldFromPNG(data, size);
  DisposeGWorld(world);
  return 0;
}
