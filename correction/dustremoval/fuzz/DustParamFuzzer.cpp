// Fuzz target of the dust-removal module reader. The input is two selector
// bytes (resolution and inversion, level) and then a parameter container.
// A container that reads is run over a small synthetic frame, so its values
// drive every stage too.
#include <cstddef>
#include <cstdint>

#include "correction/dustremoval/fuzz/DustFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  dusttest::FrameSpec frameSpec = dustfuzz::SpecOf(data[0]);
  frameSpec.width = 96;
  frameSpec.lines = 90;
  const UInt16 level = data[1] % 3;
  const std::vector<UInt8> container(data + 2, data + size);
  const dusttest::Frame f = dusttest::MakeFrame(frameSpec);
  tagDUST_CORRECT_PARAM c{};
  tagDUST_SCALE_PARAM s{};
  const UInt8 status = Set_Correct_Param(container.data(), UInt32(container.size()), &f.vis, &c, &s,
                                         dusttest::kProduct, level);
  if (status != kDustOK) return 0;
  // The reader takes every value; the run is tried with records whose work
  // stays near the shipped records' (one pass, reaches of 16, slides of 5):
  // tens of thousands of passes over a frame are slow, not wrong.
  if (c.wPatternPasses > 4 || c.wDiagonalReach > 256 || c.wOctagonReach > 256 ||
      c.wSlideRangeX > 64 || c.wSlideRangeY > 64 || c.wExpandRadius > 32)
    return 0;
  dustfuzz::RunFrame(f.vis, f.visible, f.ir, f.infrared, container, level);
  return 0;
}
