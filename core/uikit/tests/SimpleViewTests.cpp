// The titled group view: its tab measured from the bold title, its shadow,
// a title cut to fit, and its looks enabled and disabled.
#include <gtest/gtest.h>

#include "core/uikit/CSimpleView.h"
#include "core/uikit/tests/UIKitFixture.h"
#include "platform/classlib/URegistrar.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"

namespace {

// Neither the driver nor the controller registers the view.
void RegisterSimpleView() { RegisterClass_(CSimpleView); }

class GroupView : public ::testing::Test {
 protected:
  void SetUp() override { ui.s.Pump(1); }

  CSimpleView* View(const char* id) { return dynamic_cast<CSimpleView*>(ui.Pane(id)); }
  // A pixel of a view, in its local coordinates (its frame's top left at 0, 0).
  RGBColor At(const char* id, SInt16 h, SInt16 v) {
    Rect frame{};
    View(id)->CalcPortFrameRect(frame);
    ui.w->FocusDraw();  // port coordinates again, whichever pane drew last
    return kit::PixelAt(ui.w->GetMacPort(), SInt16(frame.left + h), SInt16(frame.top + v));
  }
  // The raster's blend of an 8-bit channel by a weight's high byte.
  static UInt8 Blend(UInt8 from, UInt8 to, UInt16 weight) {
    return UInt8(from + (int(to) - from) * (weight >> 8) / 255);
  }

  UIKitWindow ui{2870, RegisterSimpleView};
};

UInt8 High(UInt16 channel) { return UInt8(channel >> 8); }

TEST_F(GroupView, TheTabIsTheBoldTitlePlusSixtyWithTheShadowBesideIt) {
  CSimpleView* view = View("Grp1");
  ASSERT_NE(view, nullptr);
  SetPort(ui.w->GetMacPort());
  StTextState saved;
  TextFont(systemFont);
  TextSize(0);
  TextFace(bold);
  const Str255 title = {7, 'S', 'c', 'a', 'n', 'n', 'e', 'r'};
  const SInt16 titleWidth = StringWidth(title);
  Rect tab;
  view->CalcTitleTab(tab);
  EXPECT_EQ(tab.right - tab.left, titleWidth + 60);

  // Below the tab's rounded corner: band colour up to its edge, then the
  // shadow's two blends, then the window's white.
  const SInt16 v = 12, edge = tab.right;
  EXPECT_EQ(High(At("Grp1", SInt16(edge - 1), v).blue), 0xAA);
  EXPECT_EQ(High(At("Grp1", edge, v).red), Blend(Blend(0xFF, 0, 0x2222), 0, 0x4444));
  EXPECT_EQ(High(At("Grp1", SInt16(edge + 1), v).red), Blend(0xFF, 0, 0x2222));
  EXPECT_EQ(High(At("Grp1", SInt16(edge + 2), v).red), 0xFF);
  // The content is white, the top-left corner of the tab rounded away.
  EXPECT_EQ(High(At("Grp1", 20, 40).green), 0xFF);
  EXPECT_EQ(High(At("Grp1", 0, 0).blue), 0xFF);
  EXPECT_EQ(High(At("Grp1", 0, 12).blue), 0xAA);
}

TEST_F(GroupView, ATitleTooLongStaysBetweenTheTabsMargins) {
  CSimpleView* view = View("Grp2");
  ASSERT_NE(view, nullptr);
  Rect frame, tab;
  view->CalcDrawFrame(frame);
  view->CalcTitleTab(tab);
  EXPECT_EQ(tab.right, frame.right) << "the tab stops at the frame";
  // The white title is drawn only between 30-pixel margins (rows below the
  // tab's rounded corners, where the window shows through).
  bool inked = false;
  for (SInt16 v = 10; v < 18; ++v) {
    for (SInt16 h = 0; h < frame.right; ++h) {
      if (At("Grp2", h, v).green < 0xC000) continue;
      inked = true;
      EXPECT_GE(h, tab.left + 30) << h << "," << v;
      EXPECT_LT(h, tab.right - 30) << h << "," << v;
    }
  }
  EXPECT_TRUE(inked) << "the cut title is drawn";
}

TEST_F(GroupView, EnabledAndDisabledLooks) {
  EXPECT_TRUE(ui.s.MatchesGolden(ui.w, "core/uikit/tests/golden/group-views-enabled"));
  View("Grp1")->Disable();
  View("Grp2")->Disable();
  ui.s.Pump(1);
  // Greyed over, without the shadow.
  EXPECT_EQ(High(At("Grp1", 20, 40).red), Blend(0xFF, 0xEE, 0x8888));
  Rect tab;
  View("Grp1")->CalcTitleTab(tab);
  EXPECT_EQ(High(At("Grp1", SInt16(tab.right + 1), 12).red), 0xFF);
  EXPECT_TRUE(ui.s.MatchesGolden(ui.w, "core/uikit/tests/golden/group-views-disabled"));

  // Deactivated while disabled: the look stays; enabled while inactive too.
  ui.w->Deactivate();
  View("Grp1")->Enable();
  ui.s.Pump(1);
  EXPECT_EQ(High(At("Grp1", 20, 40).red), Blend(0xFF, 0xEE, 0x8888));
  ui.w->Activate();
  ui.s.Pump(1);
  EXPECT_EQ(High(At("Grp1", 20, 40).red), 0xFF);
}

}  // namespace
