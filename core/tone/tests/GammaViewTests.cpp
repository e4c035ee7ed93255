// The curve and histogram view at a size drawn pixel by pixel and at one
// drawn with polylines: frame, plot area, histogram bars, threshold line and
// the order of the curves.
#include <gtest/gtest.h>

#include <vector>

#include "core/tone/CGammaView.h"
#include "core/tone/tests/TonePaneFixture.h"
#include "platform/classlib/UGAColorRamp.h"

namespace {

using tonetest::PaneWindow;
using tonetest::SameColor;

// Colour channels have 16 bits, so full intensity is 0xFFFF and not 0xFF.
constexpr RGBColor kRed{0xFFFF, 0, 0}, kGreen{0, 0xFFFF, 0}, kBlue{0, 0, 0xFFFF};
constexpr RGBColor kMaster{0x7777, 0x7777, 0x7777};

// One window with three views of the same kind, addressed by mode: 0 for curves, 1 for the
// histogram with a curve and 2 for the threshold.
struct Views : PaneWindow {
  explicit Views(ResIDT layout) : PaneWindow(layout) {}
  CGammaView* View(int mode) {
    return Find<CGammaView>(mode == 0 ? "Gam0" : mode == 1 ? "Gam1" : "Gam2");
  }
  Rect Frame(int mode) const { return PortFrame(mode == 0 ? "Gam0" : mode == 1 ? "Gam1" : "Gam2"); }
  // The plot area starts two pixels inside the frame on each side, one for the outer edge and one
  // for the inner line.
  Rect Plot(int mode) const {
    Rect r = Frame(mode);
    InsetRect(&r, 2, 2);
    return r;
  }
  // Reads just the red channel's high byte, which is enough for the neutral greys of frame, plot
  // area and bars.
  int Grey(SInt16 h, SInt16 v) const { return Pixel(h, v).red >> 8; }
  // The colours around where the identity curve passes level i.
  std::vector<RGBColor> AroundCurve(int mode, int i) const {
    const Rect p = Plot(mode);
    const long w = p.right - p.left, h = p.bottom - p.top;
    // Vertical positions count up from the bottom row. With w and h of 146, level 200 lies 146 *
    // 200 / 255 = 114 pixels from the left and 145 * 200 / 255 = 113 above the last row.
    const SInt16 x = SInt16(p.left + w * i / 255), y = SInt16(p.bottom - 1 - (h - 1) * i / 255);
    std::vector<RGBColor> out;
    // Takes a 3 by 3 block, since the pixel and polyline drawings may round the curve to
    // neighbouring pixels.
    for (SInt16 dv = -1; dv <= 1; ++dv)
      for (SInt16 dh = -1; dh <= 1; ++dh) out.push_back(Pixel(SInt16(x + dh), SInt16(y + dv)));
    return out;
  }
  // Needed after setters called with false. Refresh marks the window for drawing and the pump then
  // lets the update happen, so pixels read before it would be old.
  void Redraw() {
    w->Refresh();
    s.Pump(1);
  }
};

bool Has(const std::vector<RGBColor>& pixels, const RGBColor& c) {
  for (const RGBColor& p : pixels)
    if (SameColor(p, c)) return true;
  return false;
}

std::vector<UInt8> IdentityCurve() {
  std::vector<UInt8> t(256);
  for (int i = 0; i < 256; ++i) t[size_t(i)] = UInt8(i);
  return t;
}

const ResIDT kLayouts[] = {3912, 3913};  // 150 x 150 pixel by pixel, 260 x 260 polylines

// The outer edge is darker on the left (0x88) than on the right (0xFF), and the two corners where
// light and dark meet get 0xBB between them.
TEST(CurveAndHistogramView, FrameAndPlotAreaFollowTheState) {
  for (ResIDT layout : kLayouts) {
    SCOPED_TRACE(layout);
    Views t(layout);
    const Rect f = t.Frame(0), p = t.Plot(0);
    const SInt16 mid = SInt16(f.top + 10);
    EXPECT_EQ(t.Grey(f.left, mid), 0x88);
    EXPECT_EQ(t.Grey(SInt16(f.right - 1), mid), 0xFF);
    EXPECT_EQ(t.Grey(SInt16(f.right - 1), f.top), 0xBB);
    EXPECT_EQ(t.Grey(f.left, SInt16(f.bottom - 1)), 0xBB);
    EXPECT_EQ(t.Grey(SInt16(f.left + 1), mid), 0x00);
    EXPECT_EQ(t.Grey(SInt16(p.left + 10), SInt16(p.top + 10)), 0xDD);
    // Grid lines lie at the same pixel offsets in both sizes. The other coordinate is held at 20,
    // away from the lines at 37, 74 and 111, so each probe meets a single line.
    for (SInt16 step : {37, 74, 111}) {
      EXPECT_EQ(t.Grey(SInt16(p.left + 20), SInt16(p.top + step)), 0xFF) << step;
      EXPECT_EQ(t.Grey(SInt16(p.left + step), SInt16(p.top + 20)), 0xFF) << step;
    }
    // Disabling takes away the outer edge, which then shows the window's background, and lightens
    // the inner line from 0x00 to 0x55.
    t.View(0)->Disable();
    t.s.Pump(1);
    EXPECT_EQ(t.Grey(SInt16(f.left + 1), mid), 0x55);
    EXPECT_EQ(t.Grey(f.left, mid), t.Grey(SInt16(f.left - 3), mid));  // the window's background
  }
}

TEST(CurveAndHistogramView, AFiftiethOfAllCountsReachesFullHeight) {
  for (ResIDT layout : kLayouts) {
    SCOPED_TRACE(layout);
    Views t(layout);
    const Rect p = t.Plot(1);
    const long width = p.right - p.left;
    // Bars divide the width by 256 levels, while the curve divides it by 255. With a width of 146,
    // level 10 falls in column 1460 / 256 = 5.
    auto column = [&](int level) { return SInt16(p.left + level * width / 256); };
    // Never set: no bars, in either histogram mode.
    EXPECT_EQ(t.Grey(column(10), SInt16(p.bottom - 1)), 0xDD);
    std::vector<unsigned long> counts(256, 0);
    // A total of zero gives no scale for the bars, so this input must draw nothing instead of
    // dividing by it.
    t.View(1)->SetHistogram(0, counts.data(), true);
    t.s.Pump(1);
    EXPECT_EQ(t.Grey(column(10), SInt16(p.bottom - 1)), 0xDD);  // all counts 0: no height

    counts[10] = 100;   // a fiftieth of 5000
    counts[20] = 4900;  // taller: cut at the plot area
    // The counts add up to 5000, and 5000 / 50 = 100 is the full height. Level 10 just reaches it
    // and ends one pixel below the top of the plot area, while level 20 would be 49 times as tall
    // and is cut at the top row.
    t.View(1)->SetHistogram(0, counts.data(), true);
    t.s.Pump(1);
    EXPECT_EQ(t.Grey(column(10), SInt16(p.top + 1)), 0x00);
    EXPECT_EQ(t.Grey(column(10), p.top), 0xDD);
    EXPECT_EQ(t.Grey(column(20), p.top), 0x00);
    EXPECT_EQ(t.Grey(column(30), SInt16(p.bottom - 1)), 0xDD);
    std::vector<unsigned long> back(256);
    // Cutting the bars affects the drawing alone; the counts come back as they were set.
    t.View(1)->GetHistogram(0, back.data());
    EXPECT_EQ(back, counts);
  }
}

TEST(CurveAndHistogramView, TheThresholdModeDrawsALineAndNoCurve) {
  for (ResIDT layout : kLayouts) {
    SCOPED_TRACE(layout);
    Views t(layout);
    const Rect p = t.Plot(2);
    const long width = p.right - p.left;
    t.View(2)->SetThreshold(128, true);
    t.s.Pump(1);
    // Threshold 128 falls at half the width, for example 128 * 146 / 256 = 73 pixels from the
    // left.
    const SInt16 line = SInt16(p.left + 128 * width / 256);
    EXPECT_TRUE(SameColor(t.Pixel(line, SInt16(p.top + 1)), kRed));
    // Left of the line the background is darkened but not black, and right of it the plain 0xDD
    // stays. This tells the shading from a histogram bar.
    const int darkened = t.Grey(SInt16(line - 20), SInt16(p.top + 1));
    EXPECT_LT(darkened, 0xDD);
    EXPECT_GT(darkened, 0x00);
    EXPECT_EQ(t.Grey(SInt16(line + 20), SInt16(p.top + 1)), 0xDD);
    EXPECT_FALSE(Has(t.AroundCurve(2, 200), kMaster));
    // The same probe finds the curve in the curve view, so not finding it in the threshold view is
    // no matter of looking in the wrong place.
    EXPECT_TRUE(Has(t.AroundCurve(0, 200), kMaster));
  }
}

// All curves are the identity and cover the same pixels, so the colour left at a probe is that of
// the curve drawn last. The channels are 0 master, 1 red, 2 green and 3 blue.
TEST(CurveAndHistogramView, TheActiveCurveIsDrawnLast) {
  struct Case {
    const char* name;
    bool threeAtOnce;
    short active;
    RGBColor top;
  };
  const Case cases[] = {
      {"master alone", false, 0, kMaster},
      {"red active: green and blue first", false, 1, kRed},
      {"green active", false, 2, kGreen},
      {"three at once, master active: blue last", true, 0, kBlue},
      {"three at once, green active once more", true, 2, kGreen},
  };
  for (ResIDT layout : kLayouts)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(layout));
      Views t(layout);
      const std::vector<UInt8> identity = IdentityCurve();
      CGammaView* view = t.View(0);
      // The two ways of setting curves are told apart by the view: with three set at once and the
      // master active, blue ends on top, while channels set singly leave the master there.
      if (c.threeAtOnce)
        view->SetCurve(identity.data(), identity.data(), identity.data(), false);
      else
        for (short channel = 1; channel <= 3; ++channel)
          view->SetCurve(channel, identity.data(), false);
      view->SetActiveChannel(c.active);
      t.Redraw();
      const auto around = t.AroundCurve(0, 200);
      EXPECT_TRUE(Has(around, c.top));
      // The other colours must be absent from the whole 3 by 3 block, which holds just if the last
      // curve covers the earlier ones completely.
      for (const RGBColor& other : {kMaster, kRed, kGreen, kBlue})
        if (!SameColor(other, c.top)) EXPECT_FALSE(Has(around, other));
    }
}

TEST(CurveAndHistogramView, ModesAtBothSizes) {
  for (auto [layout, name] :
       {std::pair<ResIDT, const char*>{3912, "views-150"}, {3913, "views-260"}}) {
    SCOPED_TRACE(name);
    Views t(layout);
    std::vector<UInt8> red(256), green(256), blue(256);
    // Red sags and blue bulges around the straight green line, so the three curves stay apart: at
    // 128 they are 64, 128 and 192.
    for (int i = 0; i < 256; ++i) {
      red[size_t(i)] = UInt8(i * i / 255);
      green[size_t(i)] = UInt8(i);
      blue[size_t(i)] = UInt8(255 - (255 - i) * (255 - i) / 255);
    }
    std::vector<unsigned long> counts(256);
    // Gives a jagged floor between 20 and 109 with a block 200 higher over levels 101 to 139, so
    // the picture shows both small and tall bars.
    for (int i = 0; i < 256; ++i)
      counts[size_t(i)] = (unsigned long)(20 + (i * 37) % 90 + (i > 100 && i < 140 ? 200 : 0));
    t.View(0)->SetCurve(red.data(), green.data(), blue.data(), false);
    t.View(0)->SetActiveChannel(2);
    t.View(1)->SetCurve(short(0), red.data(), false);
    t.View(1)->SetHistogram(0, counts.data(), false);
    t.View(2)->SetHistogram(0, counts.data(), false);
    t.View(2)->SetThreshold(90, false);
    // The setters above pass false, so a single redraw here shows all their changes together in
    // the picture that is compared.
    t.Redraw();
    EXPECT_TRUE(t.s.MatchesGolden(t.w, std::string("core/tone/tests/golden/") + name));
  }
}

}  // namespace
