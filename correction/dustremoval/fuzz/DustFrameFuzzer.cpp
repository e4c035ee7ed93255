// Fuzz target of the visible and infrared files: four bytes choose the
// frame's geometry (size, channels, bits, inversion, resolution), the rest
// are the bytes of the two files, repeated to fill them, so any content and
// any length of either file meets the library.
#include <cstddef>
#include <cstdint>

#include "correction/dustremoval/fuzz/DustFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  dusttest::FrameSpec frameSpec = dustfuzz::SpecOf(data[0]);
  frameSpec.width = 24 + data[1] % 120;
  frameSpec.lines = 12 + data[2] % 140;
  frameSpec.defects = false;
  dusttest::Frame f = dusttest::MakeFrame(frameSpec);
  const uint8_t* body = data + 4;
  const size_t n = size - 4;
  for (size_t i = 0; i < f.visible.size(); ++i) f.visible[i] = body[i % n];
  for (size_t i = 0; i < f.infrared.size(); ++i) f.infrared[i] = body[(i * 7 + 3) % n];
  // Files cut short or left long.
  const size_t cut = data[3] & 3;
  if (cut == 1) f.visible.resize(f.visible.size() / 2);
  if (cut == 2) f.infrared.resize(f.infrared.size() - 1);
  if (cut == 3) f.infrared.push_back(0);

  dusttest::Record r;
  r.resolution = frameSpec.dpi;
  r.inverted = frameSpec.inverted;
  r.stepX = r.stepY = UInt16(frameSpec.dpi >= 2400 ? 2 : 1);
  r.thresholdMethod = data[3] >> 6 < 3 ? data[3] >> 6 : 1;
  if (r.thresholdMethod == 0) r.kLowDen = r.kHighDen = 4;  // the peak method takes a fraction
  dustfuzz::RunFrame(f.vis, f.visible, f.ir, f.infrared, dusttest::ContainerWith({r}), 2);
  return 0;
}
