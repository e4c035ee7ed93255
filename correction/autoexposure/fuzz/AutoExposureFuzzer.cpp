// Fuzz target of the automatic exposure entry: the image record (within a
// small area), the auto-gain record, the scan record, the flags and the
// exposure ratio come from the input's head, the samples from the rest. The
// pixel buffer is exactly as large as the record says, so a read past it is
// caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "correction/autoexposure/AutoExposure.h"

namespace {

struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  template <typename T>
  T Take() {
    T v{};
    const std::size_t k = n < sizeof v ? n : sizeof v;
    std::memcpy(&v, p, k);
    p += k, n -= k;
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  tagIMAGE_INFO info{};
  info.left = in.Take<std::uint8_t>() % 8;
  info.top = in.Take<std::uint8_t>() % 8;
  // Short inputs still make a small colour frame; 255 asks for an empty side.
  const std::uint8_t w = in.Take<std::uint8_t>(), h = in.Take<std::uint8_t>();
  info.width = w == 255 ? 0 : 1 + w % 71;
  info.height = h == 255 ? 0 : 1 + h % 71;
  const std::uint8_t shape = in.Take<std::uint8_t>();
  info.channels = std::uint16_t(shape & 0x10 ? 1 : (shape & 0x20 ? 2 : 3));
  info.bits = std::uint16_t(shape & 0x40 ? 8 : (shape & 0x80 ? 12 : 16));
  info.format = std::uint16_t(shape & 0x08 ? 2 : 1);
  info.negative = std::uint16_t(shape & 1);
  info.xResolution = info.yResolution = 300;
  const std::uint32_t need = (info.left + info.width) * info.channels * ((info.bits + 7) / 8);
  const std::uint8_t pad = in.Take<std::uint8_t>();
  info.rowBytes = pad == 0xFF && need ? need - 1 : need + pad % 16;

  tagsAgParameter record = in.Take<tagsAgParameter>();
  tagAGSCANINFO scan = in.Take<tagAGSCANINFO>();
  const std::uint8_t hq = in.Take<std::uint8_t>();
  const std::uint8_t ratio = in.Take<std::uint8_t>();
  const long rescan = in.Take<std::uint8_t>() & 1;

  // The samples: the rest of the input, repeated over the buffer.
  std::vector<std::uint16_t> pixels((std::size_t(info.top + info.height) * info.rowBytes + 1) / 2);
  std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(pixels.data());
  const std::size_t length = std::size_t(info.top + info.height) * info.rowBytes;
  for (std::size_t k = 0; k < length; ++k) bytes[k] = in.n ? in.p[k % in.n] : std::uint8_t(k * 37);

  std::vector<tagRGBSET> scanTables(kAgTableSize), displayTables(kAgTableSize);
  DoAgFunc(pixels.empty() ? reinterpret_cast<const std::uint16_t*>(&hq) : pixels.data(), &info,
           &record, scanTables.data(), displayTables.data(), &scan, rescan, &hq, ratio, 1, 2, 3);
  return 0;
}
