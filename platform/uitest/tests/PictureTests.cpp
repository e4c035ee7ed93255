// Icons, patterns and pictures from resources.

#include <gtest/gtest.h>

#include "platform/classlib/LGWorld.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/UQDGlobals.h"
#include "platform/events/KitErrors.h"
#include "platform/quickdraw/Icons.h"
#include "platform/quickdraw/Pictures.h"
#include "platform/resources/Resources.h"
#include "platform/uitest/TestSession.h"

namespace {

const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// An 8 x 8 world made the current port, so calls that name no port, such as PlotIconRef and
// FillRect, draw into it. The loops make a new one for each case, so that no case sees the pixels
// of the one before.
struct Canvas {
  LGWorld world{Rect{0, 0, 8, 8}, 32, 0, nullptr, nullptr, &kWhite};
  Canvas() {
    SetGWorld(world.GetMacGWorld(), nullptr);
    Rect all{0, 0, 8, 8};
    ClipRect(&all);
  }
  // Takes h before v, the reverse of Point's fields; both must lie in 0 to 7. The first of the
  // pixel's four bytes is skipped and the other three come back as red, green and blue.
  std::vector<int> Px(int h, int v) {
    const UInt8* p = world.GetPixelAddr(h, v);
    return {p[1], p[2], p[3]};
  }
};

TEST(Icons, MaskAtAlpha128AndTheThreeLooks) {
  kit::TestSession s{"kit_tests.rsrc"};
  IconRef icon = nullptr;
  ASSERT_EQ(RegisterIconRefFromResource('VXtk', 1100, nullptr, 1100, &icon), noErr);
  IconRef again = nullptr;
  EXPECT_EQ(GetIconRef(0, 'VXtk', 1100, &again), noErr);
  EXPECT_EQ(again, icon);
  // The expected colours follow from the icon's red of 200, 40, 40. Disabled is halfway to white,
  // rounded down: (200 + 255) / 2 is 227 and (40 + 255) / 2 is 147. Selected is half of each
  // component.
  struct Case {
    IconTransformType transform;
    std::vector<int> red;
  } cases[] = {{kTransformNone, {200, 40, 40}},
               {kTransformDisabled, {227, 147, 147}},
               {kTransformSelected, {100, 20, 20}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transform);
    Canvas canvas;
    Rect r{0, 0, 8, 8};  // twice the icon's size
    ASSERT_EQ(PlotIconRef(&r, 0, c.transform, 0, icon), noErr);
    // At double size each icon pixel covers 2 x 2 canvas pixels, so (1, 5) shows icon pixel (0,
    // 2), (6, 5) shows (3, 2), (4, 0) shows (2, 0) and (6, 0) shows (3, 0).
    EXPECT_EQ(canvas.Px(1, 5), c.red);
    EXPECT_EQ(canvas.Px(6, 5), (std::vector<int>{255, 255, 255})) << "clear pixels keep the port";
    EXPECT_NE(canvas.Px(4, 0), (std::vector<int>{255, 255, 255})) << "alpha 128 is inside";
    EXPECT_EQ(canvas.Px(6, 0), (std::vector<int>{255, 255, 255})) << "alpha 127 is outside";
  }
  Rect r{0, 0, 8, 8};
  EXPECT_THROW(PlotIconRef(&r, 0, 2, 0, icon), kit::Unsupported);
  EXPECT_EQ(PlotIconRef(&r, 0, kTransformNone, 0, nullptr), noErr);
  EXPECT_EQ(UnregisterIconRef('VXtk', 1100), noErr);
  // One unregister ends the registration even though GetIconRef handed out the same icon a second
  // time.
  EXPECT_EQ(UnregisterIconRef('VXtk', 1100), noSuchIconErr);
  EXPECT_EQ(RegisterIconRefFromResource('VXtk', 1, nullptr, 999, &icon), resNotFound);
  // The variable still held the earlier icon, so null here proves that a failed registration
  // clears it.
  EXPECT_EQ(icon, nullptr);
}

// The 4 x 4 test icon: columns 0 and 1 red, pixel (2, 0) at alpha 128, the
// rest clear. With an alignment it keeps its size, or shrinks to the room.
TEST(Icons, AColourIconPlottedWithAnAlignmentAndATransform) {
  kit::TestSession s{"kit_tests.rsrc"};
  CIconHandle icon = GetCIcon(1220);
  ASSERT_NE(icon, nullptr);
  const std::vector<int> red{200, 40, 40}, dimmedRed{227, 147, 147}, white{255, 255, 255};
  // Rect lists top, left, bottom, right, so {0, 0, 2, 8} is two high and eight wide: the icon
  // shrinks to 2 x 2 and its left is 8 - 2 = 6. Centring in {1, 1, 8, 8} leaves 7 - 4 = 3 spare;
  // half of that, rounded down, plus 1 gives 2.
  const struct {
    const char* what;
    Rect rect;
    IconAlignmentType align;
    IconTransformType transform;
    SInt16 left, top, size;  // where the icon lands
  } cases[] = {
      {"bottom right", {0, 0, 8, 8}, kAlignBottomRight, kTransformNone, 4, 4, 4},
      {"bottom right, dimmed", {0, 0, 8, 8}, kAlignBottomRight, kTransformDisabled, 4, 4, 4},
      {"top left", {0, 0, 8, 8}, kAlignTopLeft, kTransformNone, 0, 0, 4},
      {"centre", {1, 1, 8, 8}, kAlignAbsoluteCenter, kTransformNone, 2, 2, 4},
      {"centre bottom", {0, 0, 8, 8}, kAlignCenterBottom, kTransformNone, 2, 4, 4},
      {"none fills the rectangle", {0, 0, 8, 8}, kAlignNone, kTransformNone, 0, 0, 8},
      {"shrunk into a low rectangle", {0, 0, 2, 8}, kAlignBottomRight, kTransformNone, 6, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas canvas;
    ASSERT_EQ(PlotCIconHandle(&c.rect, c.align, c.transform, icon), noErr);
    for (int v = 0; v < 8; ++v)
      for (int h = 0; h < 8; ++h) {
        int x = h - c.left, y = v - c.top;
        bool inside = x >= 0 && y >= 0 && x < c.size && y < c.size;
        // Maps a canvas pixel back to the icon pixel it samples. At size 8, x = 5 gives 5 * 4 / 8
        // = 2; at size 2, x = 1 also gives 2. Outside the icon both are -1, which leads to the
        // white branch below.
        int ix = inside ? x * 4 / c.size : -1, iy = inside ? y * 4 / c.size : -1;
        std::vector<int> px = canvas.Px(h, v);
        if (ix == 0 || ix == 1) {
          EXPECT_EQ(px, c.transform == kTransformNone ? red : dimmedRed) << h << "," << v;
        } else if (ix == 2 && iy == 0) {
          EXPECT_NE(px, white) << h << "," << v;
        } else {
          EXPECT_EQ(px, white) << h << "," << v;
        }
      }
  }
  Rect r{0, 0, 8, 8};
  EXPECT_THROW(PlotCIconHandle(&r, kAlignNone, 2, icon), kit::Unsupported);
  // Unlike PlotIconRef, which accepts a null icon with noErr, this call reports it.
  EXPECT_EQ(PlotCIconHandle(&r, kAlignNone, kTransformNone, nullptr), paramErr);
  DisposeCIcon(icon);
}

TEST(Pictures, PatternsAndMissingPictures) {
  kit::TestSession s{"kit_tests.rsrc"};
  PatHandle stripes = GetPattern(1100);
  ASSERT_NE(stripes, nullptr);
  Canvas canvas;
  Rect r{0, 0, 4, 4};
  FillRect(&r, *stripes);
  EXPECT_EQ(canvas.Px(1, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(canvas.Px(1, 1), (std::vector<int>{255, 255, 255}));
  // Comes after the last use of the pattern, which FillRect reads through the handle.
  ReleaseResource(reinterpret_cast<Handle>(stripes));
  Pattern grey;
  UQDGlobals::GetGrayPat(&grey);
  EXPECT_EQ(grey.pat[0], 0xAA);
  EXPECT_EQ(grey.pat[1], 0x55);
  EXPECT_EQ(GetPicture(4242), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
}

}  // namespace

namespace {

TEST(Icons, APointHitsTheIconWhereItsMaskIsAsPlotted) {
  kit::TestSession s{"kit_tests.rsrc"};
  IconRef icon = nullptr;
  ASSERT_EQ(RegisterIconRefFromResource('VXtk', 1100, nullptr, 1100, &icon), noErr);
  const Rect r{10, 20, 18, 28};  // twice the icon's size, away from the origin
  struct Case {
    const char* name;
    SInt16 h, v;
    bool hit;
  };
  // The icon pixel is ((h - 20) / 2, (v - 10) / 2): (24, 10) gives (2, 0) and (26, 10) gives (3,
  // 0). h = 28 is the rectangle's right edge, which is already outside.
  for (const Case& c :
       {Case{"opaque", 21, 15, true}, Case{"clear", 26, 15, false}, Case{"alpha 128", 24, 10, true},
        Case{"alpha 127", 26, 10, false}, Case{"right of the rectangle", 28, 15, false},
        Case{"above it", 21, 9, false}}) {
    SCOPED_TRACE(c.name);
    const Point p{c.v, c.h};
    // kAlignTop does not keep the icon at its own size here: (21, 15) is expected to hit, yet a 4
    // x 4 icon at the top would end before v = 14.
    EXPECT_EQ(bool(PtInIconRef(&p, &r, kAlignTop, 0, icon)), c.hit);
  }
  const Point inside{15, 21};
  const Rect empty{10, 20, 10, 28};
  EXPECT_FALSE(PtInIconRef(&inside, &r, kAlignNone, 0, nullptr));
  EXPECT_FALSE(PtInIconRef(&inside, &empty, kAlignNone, 0, icon));
  EXPECT_EQ(UnregisterIconRef('VXtk', 1100), noErr);
}

}  // namespace
