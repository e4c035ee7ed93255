// Presenting a kit window on a real display: a full update of a 1440 x 900
// window, and one updated rectangle of 200 x 200, in milliseconds, on a
// private Xvfb (each upload waits until the server has the pixels).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"
#include "platform/quickdraw/Offscreen.h"
#include "platform/quickdraw/PortsInternal.h"
#include "platform/quickdraw/Regions.h"
#include "platform/windowmgr/Windows.h"

namespace {

// Sets up what both benchmarks draw on: a private X server, one window filled with a pattern, and
// a flag that stays false unless the window reached the server.
struct Stage {
  vx::xtest::XServer server{1600, 1000};
  WindowRef window = nullptr;
  bool ready = false;

  Stage() {
    if (!server.Ready()) {
      std::fprintf(stderr, "bench_display: %s\n", server.Why().c_str());
      return;
    }
    server.UseForFrontEnd();
    // Bottom and right are then overwritten, so the window measures 1440 x 900 whatever the kit's
    // screen size.
    Rect r{kit::kMenuBarHeight, 0, kit::kScreenHeight, kit::kScreenWidth};
    r.bottom = static_cast<SInt16>(r.top + 900);
    r.right = 1440;
    CreateNewWindow(kDocumentWindowClass, 0, &r, &window);
    ShowWindow(window);
    // Something other than white: every pixel differs from its neighbour.
    PixMap& pm = **GetWindowPort(window)->pixMap;
    // Writes bytes 1 to 3 of each 4-byte pixel and leaves byte 0 alone. Values wrap at 256: x =
    // 300, y = 5 gives 44, 5, 41.
    for (int y = 0; y < 900; ++y) {
      auto* row = reinterpret_cast<UInt8*>(pm.baseAddr) + size_t(y) * pm.rowBytes;
      for (int x = 0; x < 1440; ++x) {
        row[4 * x + 1] = static_cast<UInt8>(x);
        row[4 * x + 2] = static_cast<UInt8>(y);
        row[4 * x + 3] = static_cast<UInt8>(x ^ y);
      }
    }
    for (int k = 0; k < 20; ++k) kit::Pump();
    ready = vx::xtest::NativeWindow(window) != 0;
  }
};

// Built on the first call and shared by both benchmarks; a failed setup is kept, not retried, so
// both skip.
Stage& TheStage() {
  static Stage* stage = new Stage;
  return *stage;
}

void BM_PresentFullWindow(benchmark::State& state) {
  Stage& s = TheStage();
  if (!s.ready) {
    state.SkipWithError("no display");
    return;
  }
  const kit::FrontEnd& front = *kit::CurrentFrontEnd();
  for (auto _ : state) front.presentNow(s.window, true);
  state.SetItemsProcessed(int64_t(state.iterations()) * 1440 * 900);
}
// Wall time, because waiting for the server process uses none of this process's CPU time.
BENCHMARK(BM_PresentFullWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PresentRectangle200(benchmark::State& state) {
  Stage& s = TheStage();
  if (!s.ready) {
    state.SkipWithError("no display");
    return;
  }
  RgnHandle drawn = NewRgn();
  // Left, top, right, bottom: 200 x 200 pixels, wholly inside the window.
  SetRectRgn(drawn, 600, 300, 800, 500);
  const kit::FrontEnd& front = *kit::CurrentFrontEnd();
  for (auto _ : state) {
    // Noted afresh in each iteration, so that each present has the rectangle to send; the noting
    // is timed too.
    front.noteDrawn(s.window, drawn);
    front.presentNow(s.window, false);
  }
  DisposeRgn(drawn);
  state.SetItemsProcessed(int64_t(state.iterations()) * 200 * 200);
}
BENCHMARK(BM_PresentRectangle200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
