// The frame around the preview area: its bevel and line by state, the grey
// ground around the panes of the image area, and the image area's shadow.

#include <array>

#include "core/uikit/CPreviewFrame.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/tests/UIKitFixture.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

using Pixel = std::array<int, 3>;
constexpr Pixel kBevelDark{0x88, 0x88, 0x88}, kWhite{0xFF, 0xFF, 0xFF}, kCorner{0xBB, 0xBB, 0xBB},
    kBlack{0, 0, 0}, kDimLine{0x55, 0x55, 0x55}, kGround{0xAA, 0xAA, 0xAA},
    kShadow{0x88, 0x88, 0x88}, kMarker{0x12, 0x34, 0x56};

struct Frame : UIKitWindow {
  Frame() : UIKitWindow(2960, RegisterUIKitClasses) { s.Pump(1); }
  // The frame lies at the port's origin: its coordinates are the port's.
  Pixel At(SInt16 h, SInt16 v) const {
    w->FocusDraw();
    RGBColor c;
    GetCPixel(h, v, &c);
    return {c.red >> 8, c.green >> 8, c.blue >> 8};
  }
  // Paints the port in a marker and draws the frame alone over it.
  void DrawOverMarker() {
    w->FocusDraw();
    Rect all{0, 0, 300, 400};
    RGBColor marker{0x1212, 0x3434, 0x5656};
    RGBForeColor(&marker);
    PaintRect(&all);
    Pane("PFrm")->Draw(nullptr);
  }
};

TEST(PreviewFrame, BevelAndLineFollowTheActiveAndEnabledState) {
  Frame f;
  // Frame 360 x 250.
  struct Check {
    SInt16 h, v;
    Pixel on, off;
  } checks[] = {
      {0, 0, kBevelDark, kWhite},   {0, 247, kBevelDark, kWhite}, {357, 0, kBevelDark, kWhite},
      {359, 0, kCorner, kWhite},    {0, 249, kCorner, kWhite},    {1, 249, kWhite, kWhite},
      {359, 1, kWhite, kWhite},     {359, 248, kWhite, kWhite},   {1, 1, kBlack, kDimLine},
      {358, 248, kBlack, kDimLine}, {100, 1, kBlack, kDimLine},   {2, 2, kGround, kGround},
  };
  for (const Check& c : checks) EXPECT_EQ(f.At(c.h, c.v), c.on) << c.h << "," << c.v;
  f.w->Deactivate();
  f.s.Pump(1);
  for (const Check& c : checks)
    EXPECT_EQ(f.At(c.h, c.v), c.off) << "inactive " << c.h << "," << c.v;
  f.w->Activate();
  f.s.Pump(1);
  for (const Check& c : checks) EXPECT_EQ(f.At(c.h, c.v), c.on) << "again " << c.h << "," << c.v;
}

TEST(PreviewFrame, TheImageAreaIsFramedWithAShadowWhileThePreviewShows) {
  Frame f;
  for (SInt16 i = 19; i <= 320; ++i) {
    ASSERT_EQ(f.At(i, 19), kBlack) << i;
    ASSERT_EQ(f.At(i, 220), kBlack) << i;
  }
  for (SInt16 i = 19; i <= 220; ++i) ASSERT_EQ(f.At(320, i), kBlack) << i;
  // The shadow: rows 221 to 223 from column 22 to 323, and columns 321 to
  // 323 from row 22 to 223.
  for (SInt16 v = 221; v <= 223; ++v)
    for (SInt16 h = 22; h <= 323; ++h) ASSERT_EQ(f.At(h, v), kShadow) << h << "," << v;
  for (SInt16 h = 321; h <= 323; ++h)
    for (SInt16 v = 22; v <= 223; ++v) ASSERT_EQ(f.At(h, v), kShadow) << h << "," << v;
  EXPECT_EQ(f.At(21, 222), kGround) << "the shadow starts 3 in from the corner";
  EXPECT_EQ(f.At(322, 21), kGround);
  EXPECT_EQ(f.At(324, 224), kGround);
}

TEST(PreviewFrame, WithTheScrollerHiddenTheGroundGoesAroundTheVisiblePanes) {
  Frame f;
  f.Pane("ImgS")->Hide();
  f.Pane("Thmb")->Show();
  f.DrawOverMarker();
  EXPECT_EQ(f.At(19, 19), kGround) << "no frame around the image area";
  EXPECT_EQ(f.At(322, 222), kGround) << "no shadow";
  EXPECT_EQ(f.At(100, 100), kGround) << "inside the image area";
  EXPECT_EQ(f.At(35, 35), kMarker) << "under the visible pane";
  EXPECT_EQ(f.At(29, 29), kGround);
  EXPECT_EQ(f.At(30, 30), kMarker);
}

}  // namespace
