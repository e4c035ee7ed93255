// Text on a full 1440 x 900 screen of controls: about 500 captions of a
// window's labels, buttons and table cells at the system and small sizes,
// plain and bold, measured (as layouts centre and truncate them) and drawn
// in one pass. ms per screen; the glyph cache is warm after the first.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/classlib/LGWorld.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"

namespace {

const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const char* const kCaptions[] = {
    "Resolution:",
    "2400 dpi",
    "Film type",
    "Colour negative",
    "Scan",
    "Preview",
    "Cancel",
    "Auto exposure",
    "Dust removal",
    "Unsharp mask",
    "Descreen",
    "Grain correction",
    "Output size:",
    "100 %",
    "Settings\xE2\x80\xA6",
    "Caf\xC3\xA9",
    "48 bits colour",
    "Crop",
    "Zoom",
    "Restore faded colour",
};

struct Screen {
  LGWorld world{Rect{0, 0, 900, 1440}, 32, 0, nullptr, nullptr, &kWhite};
  std::vector<std::vector<UInt8>> captions;
  Screen() {
    SetGWorld(world.GetMacGWorld(), nullptr);
    Rect all{0, 0, 900, 1440};
    ClipRect(&all);
    for (const char* c : kCaptions) {
      std::vector<UInt8> p(1, UInt8(std::strlen(c)));
      p.insert(p.end(), c, c + p[0]);
      captions.push_back(p);
    }
  }
};

// 45 rows of 11 captions: every other row small, every third bold.
template <bool kDraw>
void ScreenOfLabels(benchmark::State& state) {
  Screen s;
  long sum = 0;
  for (auto _ : state) {
    size_t k = 0;
    for (SInt16 row = 0; row < 45; ++row) {
      TextSize(row % 2 ? 11 : 13);
      TextFace(row % 3 ? normal : bold);
      for (SInt16 col = 0; col < 11; ++col, ++k) {
        const UInt8* caption = s.captions[k % s.captions.size()].data();
        SInt16 width = StringWidth(caption);
        sum += width;
        if (kDraw) {
          MoveTo(SInt16(col * 130 + (130 - width) / 2), SInt16(row * 20 + 15));
          DrawString(caption);
        }
      }
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
}

void MeasureScreenOfLabels(benchmark::State& state) { ScreenOfLabels<false>(state); }
void DrawScreenOfLabels(benchmark::State& state) { ScreenOfLabels<true>(state); }
BENCHMARK(MeasureScreenOfLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawScreenOfLabels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
