// The interface kit's drawing: one full update pass of the gallery window
// (about 40 panes and controls, 640 x 480), and StringWidth and DrawString
// of a 40-character text (calls a second), as panels measure and redraw
// their captions whole on a tab switch.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/classlib/LCommander.h"
#include "platform/classlib/LGWorld.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"
#include "platform/resources/Resources.h"

namespace {

// The text loops draw through the current graphics port, which constructing a Port sets, so each
// makes one before any text call. The gallery loop needs the kit classes, a top commander and the
// open resource file before its window can be created. All setup precedes the timed loops.
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const char kText[] = "Scan the film strip at 2400 dpi, 48 bits";  // 40 characters

struct Port {
  LGWorld world{Rect{0, 0, 40, 400}, 32, 0, nullptr, nullptr, &kWhite};
  Str255 text{};
  Port() {
    SetGWorld(world.GetMacGWorld(), nullptr);
    Rect all{0, 0, 40, 400};
    ClipRect(&all);
    // The length byte is set first because the copy below takes its count from it: 40 here, within
    // the 255 a Str255 can hold.
    text[0] = UInt8(std::strlen(kText));
    std::memcpy(text + 1, kText, text[0]);
    TextSize(10);
  }
};

void StringWidthOf40(benchmark::State& state) {
  Port p;
  for (auto _ : state) benchmark::DoNotOptimize(StringWidth(p.text));
  state.counters["calls_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(StringWidthOf40);

void DrawStringOf40(benchmark::State& state) {
  Port p;
  TextFace(StyleParameter(state.range(0)));
  for (auto _ : state) {
    // DrawString leaves the pen at the end of the text, so without this move each pass would start
    // further right and soon fall outside the 400-pixel clip.
    MoveTo(4, 20);
    DrawString(p.text);
    benchmark::ClobberMemory();
  }
  state.counters["calls_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DrawStringOf40)->Arg(normal)->Arg(bold);

class QuietTop : public LCommander {
 public:
  QuietTop() : LCommander(nullptr) {}
  Boolean ObeyCommand(CommandT, void*) override { return true; }
};

void GalleryUpdatePass(benchmark::State& state) {
  kit::RegisterKitClasses();
  QuietTop top;
  LCommander::SetTopCommander(&top);
  SInt16 file = vx::OpenResourceFile(VX_GALLERY_RESOURCES, false);
  if (file <= 0) {
    state.SkipWithError("the gallery's resources are missing");
    return;
  }
  LWindow* window = LWindow::CreateWindow(1020, &top);
  window->Show();
  for (auto _ : state) {
    // Marks the whole window for redrawing; without it UpdatePort would have nothing left to draw
    // after the first pass.
    window->Refresh();
    window->UpdatePort();
    benchmark::ClobberMemory();
  }
  CloseResFile(file);
  LCommander::SetTopCommander(nullptr);
}
BENCHMARK(GalleryUpdatePass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
