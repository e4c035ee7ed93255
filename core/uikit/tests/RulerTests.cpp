// The rulers beside the preview pane: ticks and labels of the three units,
// the shared label step, the capped pixel resolution, the mouse line and
// the rulers that have nothing to measure yet.

#include <array>
#include <memory>

#include "core/device/CScanner.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CRuler.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/tests/UIKitFixture.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

constexpr int kGround = 0xDD;

struct Rulers : UIKitWindow {
  CImageView* preview = nullptr;
  std::vector<std::unique_ptr<CRuler>> made;

  Rulers() : UIKitWindow(2970, RegisterUIKitClasses) {
    preview = dynamic_cast<CImageView*>(Pane("ImgV"));
  }
  ~Rulers() { made.clear(); }

  // A ruler of the main window's kind: 24 pixels thick, above the preview
  // (at that row) or beside it.
  CRuler* Make(ERulerType type, ERulerUnits unit, double viewDPI, double zoom, SInt16 dpi = 0,
               SInt32 top = 0) {
    SPaneInfo pane;
    pane.width = type == rulerType_Horizontal ? 400 : 24;
    pane.height = type == rulerType_Horizontal ? 24 : 200;
    pane.left = type == rulerType_Horizontal ? 24 : 0;
    pane.top = type == rulerType_Horizontal ? top : 24;
    pane.superView = w;
    made.push_back(std::make_unique<CRuler>(pane, SViewInfo{}, preview, type));
    CRuler* r = made.back().get();
    r->FinishCreate();
    r->SetUnit(unit);
    r->SetViewDPI(viewDPI);
    r->SetZoom(zoom);
    r->SetResolution(dpi);
    r->AdjustRuler(true);
    return r;
  }
  // The grey level of a ruler's pixel (its own coordinates), drawn now
  // (after a pass, unless the test holds the pixels as they are).
  int Grey(CRuler* r, SInt16 h, SInt16 v, bool pump = true) {
    if (pump) s.Pump(1);
    Point p{v, h};
    r->LocalToPortPoint(p);
    w->FocusDraw();
    RGBColor c;
    GetCPixel(p.h, p.v, &c);
    return c.red >> 8;
  }
  // The rows of a column of a horizontal ruler that are black.
  std::vector<int> BlackRows(CRuler* r, SInt16 h, int from = 0) {
    std::vector<int> rows;
    for (SInt16 v = SInt16(from); v < 24; ++v)
      if (Grey(r, h, v) == 0) rows.push_back(v);
    return rows;
  }
};

std::vector<int> Span(int from, int to) {
  std::vector<int> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

TEST(Rulers, InchTicksAtOneAndAtATenthZoom) {
  Rulers t;
  CRuler* r = t.Make(rulerType_Horizontal, rulerUnit_Inches, 72, 1);  // s = 4.5
  EXPECT_TRUE(t.BlackRows(r, 4).empty()) << "no sixteenth ticks";
  EXPECT_EQ(t.BlackRows(r, 9), Span(15, 23)) << "eighths";
  EXPECT_EQ(t.BlackRows(r, 18), Span(12, 23)) << "quarters";
  EXPECT_EQ(t.BlackRows(r, 36), Span(9, 23)) << "halves";
  EXPECT_EQ(t.BlackRows(r, 72, 12), Span(12, 23)) << "inches";

  CRuler* far = t.Make(rulerType_Horizontal, rulerUnit_Inches, 72, 0.1, 0, 30);  // s = 0.45
  EXPECT_TRUE(t.BlackRows(far, 7).empty()) << "odd inches get no tick";
  EXPECT_EQ(t.BlackRows(far, 14, 12), Span(12, 23)) << "even ones do";
  EXPECT_TRUE(t.BlackRows(far, 3).empty()) << "nor anything between";
}

TEST(Rulers, CentimetreLabelStepsSharedAndForced) {
  Rulers t;
  // 72 dpi at zoom 1: 2.83 pixels a millimetre; the preview's image sets
  // the length.
  struct Case {
    SInt32 imagePixels;
    SInt32 adjust;
  } cases[] = {{340, 0}, {709, 2}};  // 12 cm and 25 cm
  for (const Case& c : cases) {
    t.preview->ResizeImageTo(c.imagePixels, 300, false);
    CRuler* r = t.Make(rulerType_Horizontal, rulerUnit_Centimeters, 72, 1);
    t.s.Pump(1);
    EXPECT_EQ(CRuler::sLabelAdjust, c.adjust) << c.imagePixels;
    t.made.clear();
    (void)r;
  }
  t.preview->ResizeImageTo(400, 200, false);
  // A forced step of 4: a long tick every 4 cm on a vertical ruler; a
  // horizontal one keeps its centimetres.
  auto tickLength = [&](CRuler* r, double mm) {
    auto at = SInt16(mm * 72 / 25.4);
    SDimension16 size;
    r->GetFrameSize(size);
    int n = 0;
    for (SInt16 k = 0; k < 24; ++k)
      n += (size.width == 24 ? t.Grey(r, k, at) : t.Grey(r, at, k)) == 0 ? 1 : 0;
    return n;
  };
  CRuler* side = t.Make(rulerType_Vertical, rulerUnit_Centimeters, 72, 1);
  side->SetLabel(4);
  side->Refresh();
  EXPECT_EQ(tickLength(side, 40), 24);
  EXPECT_EQ(tickLength(side, 10), 9);
  t.made.clear();
  CRuler* top = t.Make(rulerType_Horizontal, rulerUnit_Centimeters, 72, 1);
  top->SetLabel(4);
  top->Refresh();
  EXPECT_GE(tickLength(top, 10), 12) << "the horizontal ruler ignores the step";
}

TEST(Rulers, PixelRulersReadTheReferenceAndCapTheResolution) {
  Rulers t;
  ASSERT_EQ(CScanner::GetDPI(kResRulerLimit, 0), 1200);
  CRuler* capped = t.Make(rulerType_Horizontal, rulerUnit_Pixels, 72, 4, 2400, 0);
  CRuler* plain = t.Make(rulerType_Horizontal, rulerUnit_Pixels, 72, 4, 1200, 30);
  // Below the labels the two draw the same ticks.
  for (SInt16 h = 0; h < 400; ++h)
    for (SInt16 v = 12; v < 24; v += 3)
      ASSERT_EQ(t.Grey(capped, h, v), t.Grey(plain, h, v)) << h << "," << v;
  EXPECT_EQ(capped->GetResolution(), 2400) << "put back after drawing";

  // At 75 dpi a long tick every 100 image pixels: every 96 view pixels.
  CRuler* low = t.Make(rulerType_Horizontal, rulerUnit_Pixels, 72, 1, 75, 60);
  EXPECT_EQ(t.BlackRows(low, 96, 12), Span(12, 23));
  EXPECT_EQ(t.BlackRows(low, 48), Span(12, 23)) << "the half-step tick";
}

TEST(Rulers, NothingToMeasureDrawsTheGroundOnly) {
  Rulers t;
  struct Case {
    ERulerUnits unit;
    double viewDPI, zoom;
    SInt16 dpi;
  } cases[] = {
      {rulerUnit_Inches, 0, 0, 0},
      {rulerUnit_Centimeters, 72, 0, 0},
      {rulerUnit_Pixels, 72, 1, 0},
      {rulerUnit_Pixels, 0, 1, 300},
      {rulerUnit_Inches, 72, -1, 0},
      // Steps too fine for any document: no walk of billions of positions.
      {rulerUnit_Inches, 72, 1e-12, 0},
      {rulerUnit_Centimeters, 72, 1e-12, 0},
      {rulerUnit_Pixels, 72, 1e-12, 300},
  };
  for (const Case& c : cases) {
    CRuler* r = t.Make(rulerType_Horizontal, c.unit, c.viewDPI, c.zoom, c.dpi);
    t.s.Pump(1);
    for (SInt16 h = 0; h < 200; h += 7)
      for (SInt16 v = 0; v < 24; v += 5) ASSERT_EQ(t.Grey(r, h, v), kGround) << c.unit;
    t.made.clear();
  }
}

TEST(Rulers, TheMouseLineFollowsOnlyInTheCropState) {
  Rulers t;
  CRuler* r = t.Make(rulerType_Horizontal, rulerUnit_Inches, 72, 1);
  t.s.Pump(1);
  Rect view;
  t.preview->CalcPortFrameRect(view);
  Point inside{SInt16(view.top + 30), SInt16(view.left + 100)};
  // Read without a pass: the idle pass would move the line to the mouse.
  r->SetMousePosition(inside);
  EXPECT_EQ(r->GetMouseMark(), 100);
  EXPECT_EQ(t.Grey(r, 100, 0, false), 0xFF - kGround) << "a dotted line";
  EXPECT_EQ(t.Grey(r, 100, 1, false), kGround);
  r->SetMousePosition(Point{SInt16(view.top - 5), inside.h});
  EXPECT_EQ(r->GetMouseMark(), -1);
  EXPECT_EQ(t.Grey(r, 100, 0, false), kGround) << "taken away";

  t.preview->SetViewState(viewState_Zoom);
  r->SetMousePosition(inside);
  EXPECT_EQ(r->GetMouseMark(), -1) << "only in the crop state";
  EXPECT_EQ(t.Grey(r, 100, 0, false), kGround);
  t.preview->SetViewState(viewState_Crop);
  r->SetMousePosition(inside);
  t.w->Deactivate();
  r->Refresh();
  t.s.Pump(1);
  EXPECT_EQ(r->GetMouseMark(), -1) << "an inactive ruler draws no line";
  EXPECT_EQ(t.Grey(r, 100, 0, false), kGround);
}

TEST(Rulers, Goldens) {
  struct Case {
    ERulerUnits unit;
    double zoom;
    const char* name;
  } cases[] = {
      {rulerUnit_Inches, 1, "rulers-inch-1"},    {rulerUnit_Inches, 0.25, "rulers-inch-0.25"},
      {rulerUnit_Centimeters, 1, "rulers-cm-1"}, {rulerUnit_Centimeters, 0.25, "rulers-cm-0.25"},
      {rulerUnit_Pixels, 1, "rulers-pixel-1"},   {rulerUnit_Pixels, 0.25, "rulers-pixel-0.25"},
  };
  for (const Case& c : cases) {
    Rulers t;
    t.preview->ResizeImageTo(SInt32(400 / c.zoom), SInt32(200 / c.zoom), false);
    t.Make(rulerType_Horizontal, c.unit, 72, c.zoom, 300);
    t.Make(rulerType_Vertical, c.unit, 72, c.zoom, 300);
    t.s.Pump(2);
    EXPECT_TRUE(t.s.MatchesGolden(t.w, std::string("core/uikit/tests/golden/") + c.name));
  }
}

}  // namespace
