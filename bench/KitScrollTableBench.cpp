// The interface kit's scrolling: a 2000 x 2000 view stepped one unit at a
// time in a 600 x 400 scroller, update pass included, and a table of 10,000
// rows asked for the cell under a point, scrolled to a row and redrawn.
// Times per step.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/classlib/LScrollerView.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LTableParts.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/URegistrar.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/resources/ResourceContainer.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"
#include "tools/mkres/Compiler.h"

namespace {

// Compiles two small window layouts at run time and times scrolling in the windows built from
// them. Kit() prepares the process once: it registers the classes, compiles the field descriptions
// and layouts into a resource file and opens it. Each benchmark then creates its own window under
// the shared commander, draws it once untimed, and deletes it after the loop.
const char* kFields = R"(
class 'Bvew' BenchView : 'view' { }
class 'Btbl' BenchTable : 'tabv' { }
)";

// The scroller is 15 pixels larger each way than the view it holds. Vertically 2000 - 400 = 1600
// pixels stay hidden, which is 100 steps of 16.
const char* kLayouts = R"(
'PPob' 1 { 'wind' { bounds 0 40 615 415
  'sclv' 'scrl' { frame 0 0 615 415  scrolling 'imgv'
    'Bvew' 'imgv' { frame 0 0 600 400  image 2000 2000  unit 16 16 } } } }
'PPob' 2 { 'wind' { bounds 0 40 300 400
  'Btbl' 'tabl' { frame 0 0 300 400 } } }
)";

// Paints its image as squares of two greys, the way a picture would fill
// every pixel it shows.
class BenchView : public LView {
 public:
  static constexpr ClassIDT class_ID = Fcc("Bvew");
  explicit BenchView(LStream* s) : LView(s) {}

 protected:
  void DrawSelf() override {
    Rect frame;
    CalcLocalFrameRect(frame);
    const RGBColor light{0xEEEE, 0xEEEE, 0xEEEE}, dark{0x8888, 0x8888, 0x8888};
    // Starts on a multiple of 50 so the squares stay fixed to the image as it scrolls: a frame top
    // of 130 starts painting at 100.
    for (SInt32 v = frame.top - frame.top % 50; v < frame.bottom; v += 50) {
      for (SInt32 h = frame.left - frame.left % 50; h < frame.right; h += 50) {
        Rect r{SInt16(v), SInt16(h), SInt16(v + 50), SInt16(h + 50)};
        RGBForeColor(((h + v) / 50) % 2 ? &dark : &light);
        PaintRect(&r);
      }
    }
  }
};

class BenchTable : public LTableView {
 public:
  static constexpr ClassIDT class_ID = Fcc("Btbl");
  explicit BenchTable(LStream* s) : LTableView(s) {
    // Geometry, selector and storage are in place before the column is inserted, so all three are
    // there to take it in.
    SetTableGeometry(new LTableMonoGeometry(this, 300, 16));
    SetTableSelector(new LTableSingleSelector(this));
    SetTableStorage(new LTableArrayStorage(this, 260));
    InsertCols(1, 0);
  }

 protected:
  void DrawCell(const STableCell& cell, const Rect& r) override {
    // The bar's width follows the row number, so scrolling changes the picture: row 250 gives 50
    // pixels, and row 200 an empty bar.
    Rect bar{SInt16(r.top + 4), SInt16(r.left + 4), SInt16(r.bottom - 4),
             SInt16(r.left + 4 + cell.row % 200)};
    PaintRect(&bar);
  }
};

class QuietTop : public LCommander {
 public:
  QuietTop() : LCommander(nullptr) {}
  Boolean ObeyCommand(CommandT, void*) override { return true; }
};

// The kit with the layouts above, once per process.
QuietTop* Kit() {
  static QuietTop* top = [] {
    vx::SetVirtualClock(true);
    kit::RegisterKitClasses();
    RegisterClass_(BenchView);
    RegisterClass_(BenchTable);
    mkres::Compiler c;
    // The checks run left to right and stop at the first failure; the field descriptions go in
    // before the layouts that use them.
    if (!c.LoadFields(VX_SOURCE_DIR "/platform/classlib/LayoutFields.def") ||
        !c.LoadFieldsText(kFields, "bench") || !c.CompileText(kLayouts, "bench") || !c.Finish()) {
      std::fprintf(stderr, "%s\n", c.Errors().empty() ? "?" : c.Errors()[0].c_str());
      std::abort();
    }
    // The process id keeps simultaneous runs from sharing a file.
    std::string path = "/tmp/vx-kit-bench-" + std::to_string(getpid()) + ".rsrc";
    vx::WriteResourceFile(path, c.Resources());
    vx::OpenResourceFile(path, false);
    std::remove(path.c_str());
    auto* t = new QuietTop;
    LCommander::SetTopCommander(t);
    return t;
  }();
  return top;
}

void ScrollOneUnit(benchmark::State& state) {
  LWindow* w = LWindow::CreateWindow(1, Kit());
  w->Show();
  w->UpdatePort();
  auto* scroller = dynamic_cast<LScrollerView*>(w->FindPaneByID(Fcc("scrl")));
  LScrollBar* bar = scroller->GetVScrollbar();
  SInt16 part = kControlDownButtonPart;
  for (auto _ : state) {
    // Turns round at either end, so every step has somewhere to scroll; between the ends the last
    // direction holds.
    if (bar->GetValue() == bar->GetMaxValue()) part = kControlUpButtonPart;
    if (bar->GetValue() == 0) part = kControlDownButtonPart;
    bar->DoScrollAction(part);
    w->UpdatePort();
  }
  delete w;
}
BENCHMARK(ScrollOneUnit)->Unit(benchmark::kMicrosecond);

void TableHitScrollRedraw(benchmark::State& state) {
  LWindow* w = LWindow::CreateWindow(2, Kit());
  w->Show();
  auto* table = dynamic_cast<LTableView*>(w->FindPaneByID(Fcc("tabl")));
  UInt8 cell[260] = {};
  table->InsertRows(10000, 0, cell, sizeof cell);
  w->UpdatePort();
  UInt32 seed = 1;
  for (auto _ : state) {
    // Unsigned wraparound keeps this sequence well defined, and the fixed seed repeats the same
    // rows on each run. The shift drops the low bits, which vary least. The first pass gives row
    // 655.
    seed = seed * 1103515245u + 12345u;
    TableIndexT row = 1 + (seed >> 8) % 10000;
    STableCell hit;
    // Aims at the middle of the row: row 655 gives 654 * 16 + 8 = 10472. The last rows lie near
    // 160,000, beyond 16 bits, hence the 32-bit coordinate.
    table->GetCellHitBy({150, static_cast<SInt32>(row - 1) * 16 + 8}, hit);
    table->ScrollCellIntoFrame(hit);
    w->UpdatePort();
  }
  delete w;
}
BENCHMARK(TableHitScrollRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
