// The tone-curve editor's interpolation and one step of a point drag: a
// 16-bit table from 3 and from 15 points, and both tables of a channel
// recomputed with the 152-pixel editor drawn at once, in microseconds on
// one core. A drag step has one 60 Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "core/tone/CCurveEditView.h"
#include "core/tone/CSpline.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/resources/Resources.h"

namespace {

class QuietTop : public LCommander {
 public:
  QuietTop() : LCommander(nullptr) {}
  Boolean ObeyCommand(CommandT, void*) override { return true; }
};

// Points spread over the inputs, outputs zigzagging around the diagonal.
std::vector<Point> Points(int count) {
  std::vector<Point> points;
  for (int i = 0; i < count; ++i) {
    const int input = i * 255 / (count - 1);
    const int output = std::clamp(input + (i % 2 ? 20 : -20), 0, 255);
    points.push_back(Point{SInt16(output), SInt16(input)});
  }
  return points;
}

void Table16(benchmark::State& state) {
  const std::vector<Point> points = Points(int(state.range(0)));
  std::vector<UInt16> table(0x10000);
  CSpline spline;
  for (auto _ : state) {
    spline.CalculateGraph16(table.data(), points.data(), int(points.size()));
    benchmark::DoNotOptimize(table.data());
  }
}
BENCHMARK(Table16)->Arg(3)->Arg(15)->Unit(benchmark::kMicrosecond);

void EditorDragStep(benchmark::State& state) {
  kit::RegisterKitClasses();
  RegisterUIKitClasses();
  QuietTop top;
  LCommander::SetTopCommander(&top);
  SInt16 file = vx::OpenResourceFile(VX_TONE_LAYOUTS, false);
  if (file <= 0) {
    state.SkipWithError("the test layouts are missing");
    return;
  }
  LWindow* window = LWindow::CreateWindow(3910, &top);
  window->Show();
  window->Activate();
  auto* editor = dynamic_cast<CCurveEditView*>(window->FindPaneByID(Fcc("CvEV")));
  std::vector<Point> points = Points(int(state.range(0)));
  editor->SetPoints(0, points.data(), short(points.size()));
  window->UpdatePort();
  SInt16 step = 0;
  for (auto _ : state) {
    // The dragged point moves one level, as the mouse does.
    Point moved = points[1];
    moved.v = SInt16(moved.v + (step++ & 1));
    editor->ChangePoint(0, 1, moved);
    editor->GenerateCurve(0, true);
  }
  delete window;
  CloseResFile(file);
  LCommander::SetTopCommander(nullptr);
}
BENCHMARK(EditorDragStep)->Arg(3)->Arg(15)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
