// Fuzz target of descreen's band driver. The input chooses the pixel format,
// the width, the reductions, a filter pattern (set in place of one the model
// table names) and the band heights; the image is run band by band into
// buffers of the size the final scan gives (the band's reduced rows and 20
// more), and must come out with exactly its whole groups of rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/filters/Descreen.h"

namespace {

const UInt8* Id() { return reinterpret_cast<const UInt8*>("QLS-7100R       "); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 + kMoirePatternBytes) return 0;
  const UInt16 channels = (data[0] & 1) ? 3 : 1;
  const UInt16 bits = (data[0] & 2) ? 16 : 8;
  const UInt32 width = 1 + data[1] % 48;
  static const UInt32 kReductions[5][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {4, 2}};
  const UInt32 xr = kReductions[data[2] % 5][0], yr = kReductions[data[2] % 5][1];
  UInt8 pattern[kMoirePatternBytes];
  for (int i = 0; i < kMoirePatternBytes; ++i) pattern[i] = UInt8(data[6 + i] % 33);
  if (MoireSetFilterPattern(15, pattern) < 0) __builtin_trap();
  MoireSetTable(600, 600, xr, yr, 15, Id());
  const UInt32 pixelBytes = UInt32(channels) * bits / 8;
  const UInt32 rowBytes = width * pixelBytes + (data[3] & 3) * 2;
  std::vector<UInt32> heights;
  for (size_t i = 6 + kMoirePatternBytes; i < size && heights.size() < 64; ++i)
    heights.push_back(1 + data[i] % 24);
  if (heights.empty()) heights.push_back(1 + data[4] % 24);

  UInt32 rows = 0, emitted = 0;
  for (size_t b = 0; b < heights.size(); ++b) {
    const UInt32 n = heights[b];
    const bool last = b + 1 == heights.size();
    std::vector<UInt8> band(size_t(rowBytes) * n);
    for (size_t i = 0; i < band.size(); ++i) band[i] = UInt8(i * 31 + rows * 7 + data[5]);
    const UInt16 alignment = rowBytes % 2 ? 1 : 2;
    tagMOIRE_IMAGE_INFO src{channels, bits, width, rowBytes, n, 600, 600, alignment};
    tagMOIRE_IMAGE_INFO dst = src;
    dst.alignment = 1;
    const UInt32 capacity = MoireCalcDestImage(&dst, &src, xr, yr);
    if (width >= xr && capacity == 0 && n >= yr) __builtin_trap();
    const UInt32 outRowBytes = (width / xr) * pixelBytes;
    std::vector<UInt8> out(capacity + size_t(20) * outRowBytes + 1);
    dst.alignment = 1;
    const UInt8 status =
        MoireExecute(&dst, out.data(), &src, band.data(), xr, yr, b == 0, last, Id());
    if (width < xr) {
      if (status != kMoireNarrowBand) __builtin_trap();
      MoireCancel();
      return 0;
    }
    if (status != kMoireOK) __builtin_trap();  // a well-formed image must go through
    if (size_t(dst.rows) * dst.rowBytes > out.size()) __builtin_trap();
    rows += n;
    emitted += dst.rows;
  }
  if (emitted != rows / yr) __builtin_trap();
  MoireCancel();
  return 0;
}
