// A glass preview for the window benchmarks: 1,000 x 1,000 pixels of 24-bit
// colour at 75 dpi, with samples that vary along rows and between blocks.
#pragma once

#include <vector>

#include "core/image/CImage.h"

namespace bench {

inline CImage* MegapixelPreview() {
  auto* preview = new CImage(Rect{0, 0, 1000, 1000}, 75, 8, 3, 0, kImageReflective, 0);
  std::vector<UInt8> rows(size_t(preview->GetRowBytes()) * 1000);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = UInt8(i * 13 + (i >> 12));
  preview->SetRawData(0, 1000, rows.data());
  return preview;
}

}  // namespace bench
