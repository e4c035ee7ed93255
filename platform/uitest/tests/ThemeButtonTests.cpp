// Theme buttons and popup arrows: shapes, colours and goldens.

#include <gtest/gtest.h>

#include "platform/appearance/ThemeButtons.h"
#include "platform/classlib/LGWorld.h"
#include "platform/events/KitErrors.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/uitest/TestSession.h"

namespace {

const RGBColor kBackground{0xDDDD, 0xDDDD, 0xDDDD};

struct Canvas {
  LGWorld world;
  Canvas(SInt16 width, SInt16 height)
      : world(Rect{0, 0, height, width}, 32, 0, nullptr, nullptr, &kBackground) {
    SetGWorld(world.GetMacGWorld(), nullptr);
    Rect all{0, 0, height, width};
    ClipRect(&all);
    RGBBackColor(&kBackground);
    EraseRect(&all);
  }
  int Grey(int h, int v) { return world.GetPixelAddr(h, v)[1]; }
};

}  // namespace

TEST(ThemeButtons, TheSmallBevelButtonsFaceAndFrameFollowStateValueAndAdornment) {
  kit::TestSession s;
  struct Case {
    ThemeButtonDrawInfo info;
    int frame, face, topLeft, bottomRight;
  } cases[] = {
      {{kThemeStateActive, kThemeButtonOff, kThemeAdornmentNone}, 0x77, 0xDD, 0xFF, 0xAA},
      {{kThemeStatePressed, kThemeButtonOff, kThemeAdornmentNone}, 0x77, 0x77, 0x55, 0x99},
      {{kThemeStateInactive, kThemeButtonOff, kThemeAdornmentNone}, 0xAA, 0xEE, 0xEE, 0xEE},
      {{kThemeStateActive, kThemeButtonOn, kThemeAdornmentNone}, 0x77, 0x77, 0x55, 0x99},
      {{kThemeStateInactive, kThemeButtonOn, kThemeAdornmentNone}, 0xAA, 0xCC, 0xCC, 0xCC},
      {{kThemeStateActive, kThemeButtonOff, kThemeAdornmentDefault}, 0x22, 0xDD, 0xFF, 0xAA},
      {{kThemeStateInactive, kThemeButtonOff, kThemeAdornmentDefault}, 0xAA, 0xEE, 0xEE, 0xEE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.info.state << "/" << c.info.value << "/" << c.info.adornment);
    Canvas canvas(20, 20);
    Rect r{2, 2, 18, 18};
    ASSERT_EQ(DrawThemeButton(&r, kThemeSmallBevelButton, &c.info, nullptr, nullptr, nullptr, 0),
              noErr);
    EXPECT_EQ(canvas.Grey(1, 1), 0xDD) << "nothing outside the rectangle";
    EXPECT_EQ(canvas.Grey(2, 2), c.frame);
    EXPECT_EQ(canvas.Grey(17, 17), c.frame) << "the frame stays inside";
    EXPECT_EQ(canvas.Grey(3, 3), c.topLeft);
    EXPECT_EQ(canvas.Grey(16, 16), c.bottomRight);
    EXPECT_EQ(canvas.Grey(10, 10), c.face);
  }
  ThemeButtonDrawInfo info{kThemeStateActive, kThemeButtonOff, kThemeAdornmentNone};
  Rect r{0, 0, 10, 10};
  EXPECT_THROW(DrawThemeButton(&r, 0, &info, nullptr, nullptr, nullptr, 0), kit::Unsupported);
  info.state = 3;
  EXPECT_EQ(DrawThemeButton(&r, kThemeSmallBevelButton, &info, nullptr, nullptr, nullptr, 0),
            paramErr);
  EXPECT_EQ(DrawThemeButton(nullptr, kThemeSmallBevelButton, &info, nullptr, nullptr, nullptr, 0),
            paramErr);
}

TEST(ThemeButtons, ALabelProcedureDrawsInsideTheFace) {
  kit::TestSession s;
  Canvas canvas(20, 20);
  static Rect seen;
  auto label = [](const Rect* bounds, ThemeButtonKind, const ThemeButtonDrawInfo*, UInt32, SInt16,
                  Boolean) { seen = *bounds; };
  ThemeButtonDrawInfo info{kThemeStateActive, kThemeButtonOff, kThemeAdornmentNone};
  Rect r{2, 3, 18, 17};
  ASSERT_EQ(DrawThemeButton(&r, kThemeSmallBevelButton, &info, nullptr, nullptr, label, 0), noErr);
  EXPECT_EQ(seen.top, 4);
  EXPECT_EQ(seen.left, 5);
  EXPECT_EQ(seen.bottom, 16);
  EXPECT_EQ(seen.right, 15);
}

TEST(ThemeButtons, PopupArrowsAreCentredTrianglesInEachOrientationAndSize) {
  kit::TestSession s;
  // Dark pixels per row (left and right arrows: per column) in a 9 x 9 box.
  struct Case {
    ThemeArrowOrientation orientation;
    ThemePopupArrowSize size;
    std::vector<int> counts;
  } cases[] = {
      {kThemeArrowDown, kThemeArrow7pt, {0, 0, 7, 5, 3, 1, 0, 0, 0}},
      {kThemeArrowUp, kThemeArrow7pt, {0, 0, 1, 3, 5, 7, 0, 0, 0}},
      {kThemeArrowRight, kThemeArrow7pt, {0, 0, 7, 5, 3, 1, 0, 0, 0}},
      {kThemeArrowLeft, kThemeArrow7pt, {0, 0, 1, 3, 5, 7, 0, 0, 0}},
      {kThemeArrowDown, kThemeArrow5pt, {0, 0, 0, 5, 3, 1, 0, 0, 0}},
      {kThemeArrowDown, kThemeArrow9pt, {0, 0, 9, 7, 5, 3, 1, 0, 0}},
      {kThemeArrowDown, kThemeArrow3pt, {0, 0, 0, 3, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.orientation << "/" << c.size);
    Canvas canvas(9, 9);
    Rect r{0, 0, 9, 9};
    ASSERT_EQ(DrawThemePopupArrow(&r, c.orientation, c.size, kThemeStateActive, nullptr, 0), noErr);
    bool columns = c.orientation == kThemeArrowLeft || c.orientation == kThemeArrowRight;
    std::vector<int> counts(9, 0);
    for (int v = 0; v < 9; ++v)
      for (int h = 0; h < 9; ++h)
        if (canvas.Grey(h, v) == 0) ++counts[columns ? h : v];
    EXPECT_EQ(counts, c.counts);
  }
  Canvas canvas(9, 9);
  Rect r{0, 0, 9, 9};
  EXPECT_EQ(DrawThemePopupArrow(&r, 4, kThemeArrow7pt, kThemeStateActive, nullptr, 0), paramErr);
  EXPECT_EQ(DrawThemePopupArrow(&r, kThemeArrowUp, 4, kThemeStateActive, nullptr, 0), paramErr);
  EXPECT_EQ(DrawThemePopupArrow(&r, kThemeArrowUp, kThemeArrow7pt, 3, nullptr, 0), paramErr);
}

// The small bevel button in its three states with the default adornment, as
// a pair of scroll arrows draws it, and the 7-point arrow in its four
// orientations and three states on the button's face.
TEST(ThemeButtons, Goldens) {
  kit::TestSession s;
  {
    Canvas canvas(70, 24);
    ThemeDrawState states[] = {kThemeStateInactive, kThemeStateActive, kThemeStatePressed};
    for (int i = 0; i < 3; ++i) {
      Rect r{4, SInt16(4 + i * 22), 20, SInt16(4 + i * 22 + 18)};
      ThemeButtonDrawInfo info{states[i], kThemeButtonOff, kThemeAdornmentDefault};
      ASSERT_EQ(DrawThemeButton(&r, kThemeSmallBevelButton, &info, nullptr, nullptr, nullptr, 0),
                noErr);
    }
    EXPECT_TRUE(s.MatchesGolden(canvas.world.GetMacGWorld(), "theme-small-bevel-button"));
  }
  {
    Canvas canvas(48, 40);
    for (int state = 0; state < 3; ++state)
      for (int o = 0; o < 4; ++o) {
        Rect r{SInt16(3 + state * 12), SInt16(3 + o * 11), SInt16(3 + state * 12 + 9),
               SInt16(3 + o * 11 + 9)};
        if (state == kThemeStatePressed) {
          RGBColor face{0x7777, 0x7777, 0x7777};
          RGBForeColor(&face);
          PaintRect(&r);
        }
        InsetRect(&r, 1, 1);
        ASSERT_EQ(DrawThemePopupArrow(&r, ThemeArrowOrientation(o), kThemeArrow7pt,
                                      ThemeDrawState(state), nullptr, 0),
                  noErr);
      }
    EXPECT_TRUE(s.MatchesGolden(canvas.world.GetMacGWorld(), "theme-popup-arrows"));
  }
}
