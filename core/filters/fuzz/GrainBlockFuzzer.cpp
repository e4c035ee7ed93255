// Fuzz target of the grain filter's block reader. The input is a parameter
// container; it is read for every film setting, document class and mode, and
// the first set-up that succeeds runs a small image through the line ring,
// so the values read drive the kernels, weights and line routines too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/filters/GrainFilter.h"

namespace {

const UInt8* Product() { return reinterpret_cast<const UInt8*>("QLS-7100R       "); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<UInt8> container(data, data + size);
  const void* bytes = container.empty() ? nullptr : container.data();
  const UInt32 n = UInt32(container.size());
  const tagGERCG_DOCUMENT_INFO docs[] = {{0, 0, 0x3000}, {1, 0, 0x1000}, {1, 1, 0xF000},
                                         {0, 0, 0x2000}, {1, 1, 0}};
  const UInt32 resolutions[] = {72, 1200, 65535, 70000};
  for (const UInt32 resolution : resolutions)
    for (const tagGERCG_DOCUMENT_INFO& doc : docs)
      for (UInt16 mode = 0; mode < 3; ++mode) {
        tagGERCG_IMAGE_INFO image{11, 9, resolution, resolution, 3, 16};
        if (mode == 1) image = {7, 13, resolution, resolution, 1, 8};
        tagGERCG_LINE_INFO line{};
        if (GercGInit(bytes, n, Product(), &doc, &image, mode, &line) != 0) {
          GercGEnd();
          continue;
        }
        const size_t rowBytes =
            size_t(image.ImageWidth) * image.SamplesPerPixel * image.BitsPerSample / 8;
        std::vector<UInt8> out(rowBytes);
        UInt32 y = 0, emitted = 0;
        for (int guard = 0; emitted < image.ImageLength; ++guard) {
          if (guard > 100) __builtin_trap();  // every row must come out
          if (line.InputLine) {
            auto* row = static_cast<UInt8*>(line.InputLine);
            for (size_t i = 0; i < rowBytes; ++i) row[i] = UInt8(i * 37 + y * 101 + (i >> 3));
            ++y;
          }
          line.OutputLine = out.data();
          if (GercGLine(&line) != 0) __builtin_trap();  // a ring that opened must run
          emitted += line.LineReady;
        }
        GercGEnd();
        return 0;
      }
  return 0;
}
