// The rulers beside the preview and the tab control: moving the rulers'
// mouse line (every mouse move over the preview; target under 20 us), a
// whole redraw of a 24 x 1000 ruler and of a 300 x 200 north tab control
// with three tabs (each under 1 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include "core/uikit/CImageView.h"
#include "core/uikit/CRuler.h"
#include "core/uikit/CVXTabsControl.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/UVXDrawingUtils.h"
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

// A window of the kit tests' layouts, with the framework's resources
// (tab parts, text traits) below them.
struct Window {
  QuietTop top;
  SInt16 framework = -1, layouts = -1;
  LWindow* window = nullptr;
  explicit Window(ResIDT layout) {
    kit::RegisterKitClasses();
    RegisterUIKitClasses();
    LCommander::SetTopCommander(&top);
    framework = vx::OpenResourceFile(VX_FRAMEWORK_RESOURCES, false);
    layouts = vx::OpenResourceFile(VX_TAB_LAYOUTS, false);
    if (framework <= 0 || layouts <= 0) return;
    window = LWindow::CreateWindow(layout, &top);
    window->Show();
    window->Activate();
    window->UpdatePort();
  }
  ~Window() {
    delete window;
    if (layouts > 0) CloseResFile(layouts);
    if (framework > 0) CloseResFile(framework);
    UVXDrawingUtils::Terminate();
    LCommander::SetTopCommander(nullptr);
  }
};

std::unique_ptr<CRuler> Ruler(LWindow* window, SInt16 length) {
  SPaneInfo pane;
  pane.width = length;
  pane.height = 24;
  pane.left = 24;
  pane.superView = window;
  auto* preview = dynamic_cast<CImageView*>(window->FindPaneByID(Fcc("ImgV")));
  auto ruler = std::make_unique<CRuler>(pane, SViewInfo{}, preview, rulerType_Horizontal);
  ruler->SetUnit(rulerUnit_Inches);
  ruler->SetViewDPI(72);
  ruler->SetZoom(1);
  ruler->AdjustRuler(false);
  return ruler;
}

void RulerMouseLine(benchmark::State& state) {
  Window w(2970);
  if (!w.window) return state.SkipWithError("the layouts are missing");
  auto ruler = Ruler(w.window, 400);
  w.window->UpdatePort();
  Rect view;
  w.window->FindPaneByID(Fcc("ImgV"))->CalcPortFrameRect(view);
  SInt16 h = view.left;
  for (auto _ : state) {
    h = h + 1 < view.right ? SInt16(h + 1) : view.left;
    ruler->SetMousePosition(Point{SInt16(view.top + 10), h});
    benchmark::ClobberMemory();
  }
}
BENCHMARK(RulerMouseLine)->Unit(benchmark::kMicrosecond);

void LongRulerRedraw(benchmark::State& state) {
  Window w(2971);
  if (!w.window) return state.SkipWithError("the layouts are missing");
  auto ruler = Ruler(w.window, 1000);
  for (auto _ : state) {
    ruler->Draw(nullptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(LongRulerRedraw)->Unit(benchmark::kMicrosecond);

void NorthTabControlRedraw(benchmark::State& state) {
  Window w(2950);
  if (!w.window) return state.SkipWithError("the layouts are missing");
  LPane* tabs = w.window->FindPaneByID(Fcc("Nrth"));
  for (auto _ : state) {
    tabs->Draw(nullptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(NorthTabControlRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
