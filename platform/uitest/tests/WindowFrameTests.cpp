// How a window is grown, zoomed and placed: live resize within the minimum
// size, the zoom box's standard bounds, title-bar presses, centring.

#include <gtest/gtest.h>

#include "platform/bytes/ByteOrder.h"
#include "platform/classlib/LStream.h"
#include "platform/classlib/URegistrar.h"
#include "platform/classlib/UWindows.h"
#include "platform/events/Input.h"
#include "platform/uitest/TestSession.h"
#include "platform/uitest/tests/KitTestSupport.h"
#include "platform/windowmgr/MenuBar.h"

namespace {

TestGrowWindow* MakeGrowWindow(kit::TestSession& s) {
  RegisterClassID_(TestGrowWindow, Fcc("Tgro"));
  auto* w = dynamic_cast<TestGrowWindow*>(LWindow::CreateWindow(1008, s.Top()));
  w->Show();
  s.Pump(1);
  w->drawn.clear();
  return w;
}

Rect Bounds(LWindow* w) {
  Rect r;
  w->GetGlobalBounds(r);
  return r;
}

::testing::AssertionResult SameRect(const Rect& a, const Rect& b) {
  if (a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "{" << a.top << ", " << a.left << ", " << a.bottom << ", " << a.right << "} is not {"
         << b.top << ", " << b.left << ", " << b.bottom << ", " << b.right << "}";
}

Point Middle(const Rect& r) {
  return {static_cast<SInt16>((r.top + r.bottom) / 2), static_cast<SInt16>((r.left + r.right) / 2)};
}

}  // namespace

// Each step of the drag resizes the window and draws the new size before
// the next, and no drag leaves it smaller than the layout's minimum size.
TEST(WindowFrame, AGrowFollowsTheMouseLiveWithinTheMinimumSize) {
  kit::TestSession s{"kit_tests.rsrc"};
  TestGrowWindow* w = MakeGrowWindow(s);
  Rect sizes;
  w->GetMinMaxSize(sizes);
  EXPECT_TRUE(SameRect(sizes, {150, 250, 32767, 32767})) << "min-size 250 150";

  s.Drag(w, {195, 295}, {245, 395}, 3);
  s.Pump(2);  // the press with its drag, and the mouse-up
  using Sizes = std::vector<std::pair<int, int>>;
  const Sizes steps{{325, 212}, {350, 225}, {375, 237}, {400, 250}};
  EXPECT_EQ(w->resized, steps);
  EXPECT_EQ(w->drawn, steps) << "every step is drawn as it happens";
  EXPECT_TRUE(SameRect(Bounds(w), {200, 200, 450, 600})) << "the top left stays";

  w->resized.clear();
  s.Drag(w, {245, 395}, {10, 10}, 1);
  s.Pump(2);
  ASSERT_FALSE(w->resized.empty());
  EXPECT_EQ(w->resized.back(), (std::pair<int, int>{250, 150}));

  // A press elsewhere in the content is no grow.
  w->resized.clear();
  EXPECT_TRUE(s.Click(w, "corn"));
  s.Pump(2);
  EXPECT_TRUE(w->resized.empty());
}

// A layout's minimum size is held to what a content can be: never below
// zero, never beyond the largest coordinate.
TEST(WindowFrame, AMinimumSizeOutOfRangeIsHeldToZeroAndTheLargest) {
  kit::TestSession s{"kit_tests.rsrc"};
  std::vector<UInt8> bytes;
  auto put = [&bytes](UInt32 v, int size) {
    UInt8 b[4];
    vx::StoreBe32(b, v);
    bytes.insert(bytes.end(), b + 4 - size, b + 4);
  };
  put(0, 4);                                                   // pane id
  put(6, 2);                                                   // document class
  put(0, 4);                                                   // attributes
  bytes.push_back(0);                                          // no title
  for (UInt32 field : {0, 100, 100, 200, 100}) put(field, 2);  // placement, bounds
  bytes.push_back(0);                                          // not visible
  put(0, 4);                                                   // user constant
  put(static_cast<UInt32>(-40), 4);                            // minimum width
  put(70000, 4);                                               // minimum height
  LDataStream in(static_cast<const void*>(bytes.data()), static_cast<StreamSize>(bytes.size()));
  auto* w = new LWindow(&in);
  Rect sizes;
  w->GetMinMaxSize(sizes);
  EXPECT_TRUE(SameRect(sizes, {32767, 0, 32767, 32767}));
}

// A press in the title bar reaches ClickInTitleBar, which drags by default;
// a press in the zoom box does not.
TEST(WindowFrame, TitleBarPressesGoThroughClickInTitleBar) {
  kit::TestSession s{"kit_tests.rsrc"};
  TestGrowWindow* w = MakeGrowWindow(s);
  kit::Input::Drag({190, 400}, {210, 430}, 2);
  s.Pump(2);
  EXPECT_EQ(w->titleBarParts, std::vector<SInt16>{inDrag});
  EXPECT_TRUE(SameRect(Bounds(w), {220, 230, 420, 530}));
  kit::Input::Click(Middle(kit::ZoomBoxBounds(w->GetMacWindow())));
  s.Pump(2);
  EXPECT_EQ(w->titleBarParts.size(), 1u);
}

// The zoom box toggles between the standard bounds (the screen below the
// menu and title bars, within the maximum size) and the bounds before.
TEST(WindowFrame, TheZoomBoxTogglesBetweenStandardAndFormerBounds) {
  kit::TestSession s{"kit_tests.rsrc"};
  TestGrowWindow* w = MakeGrowWindow(s);
  Rect standard;
  w->CalcStandardBoundsForScreen({22, 0, 900, 1440}, standard);
  EXPECT_TRUE(SameRect(standard, {44, 0, 900, 1440}));

  w->SetMinMaxSize({150, 250, 600, 800});
  const Rect before = Bounds(w);
  EXPECT_FALSE(w->CalcStandardBounds(standard));
  EXPECT_TRUE(SameRect(standard, {44, 0, 644, 800}));

  // Released outside the box: nothing.
  Point box = Middle(kit::ZoomBoxBounds(w->GetMacWindow()));
  kit::Input::Drag(box, {static_cast<SInt16>(box.v + 40), box.h}, 1);
  s.Pump(2);
  EXPECT_TRUE(SameRect(Bounds(w), before));

  kit::Input::Click(box);
  s.Pump(2);
  EXPECT_TRUE(SameRect(Bounds(w), {44, 0, 644, 800}));
  EXPECT_TRUE(w->CalcStandardBounds(standard));
  EXPECT_EQ(w->resized.back(), (std::pair<int, int>{800, 600}));

  kit::Input::Click(Middle(kit::ZoomBoxBounds(w->GetMacWindow())));
  s.Pump(2);
  EXPECT_TRUE(SameRect(Bounds(w), before));
}

TEST(WindowFrame, CenterBoundsOnRectKeepsTheSizeAndTruncatesTheHalves) {
  const struct {
    Rect on, bounds, expected;
  } cases[] = {
      {{22, 0, 900, 1440}, {0, 0, 100, 200}, {411, 620, 511, 820}},
      {{0, 0, 11, 11}, {5, 5, 8, 9}, {4, 3, 7, 7}},                    // odd room
      {{10, 10, 20, 20}, {0, 0, 15, 13}, {8, 9, 23, 22}},              // larger than the rectangle
      {{-100, -50, 100, 50}, {300, 300, 310, 320}, {-5, -10, 5, 10}},  // negative origin
  };
  for (const auto& c : cases) {
    Rect r = c.bounds;
    UWindows::CenterBoundsOnRect(c.on, r);
    EXPECT_TRUE(SameRect(r, c.expected));
  }
}

TEST(WindowFrame, PositionBoundsOnScreenMovesTheLeastAndKeepsTheSize) {
  const Rect screen{0, 0, 900, 1440};
  const struct {
    const char* what;
    Rect bounds, expected;
  } cases[] = {
      {"inside stays", {100, 100, 300, 400}, {100, 100, 300, 400}},
      {"past the right and bottom", {800, 1400, 1000, 1700}, {700, 1140, 900, 1440}},
      {"above and left of it", {-50, -80, 150, 120}, {0, 0, 200, 200}},
      {"a screen no longer there", {2000, 3000, 2500, 3800}, {400, 640, 900, 1440}},
      {"larger than the screen", {-10, -10, 1000, 1500}, {0, 0, 1010, 1510}},
  };
  for (const auto& c : cases) {
    Rect r = c.bounds;
    UWindows::PositionBoundsOnScreen(screen, r);
    EXPECT_TRUE(SameRect(r, c.expected)) << c.what;
  }
  EXPECT_EQ(GetMBarHeight(), kit::kMenuBarHeight);
}
