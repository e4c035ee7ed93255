// The handle strip of the levels window on a 270-pixel test window: the
// gaps a drag keeps, the midtone following the outer handles, what is
// heard, overlapping handles and the looks.
#include <gtest/gtest.h>

#include <cmath>

#include "core/tone/CHistControl.h"
#include "core/tone/tests/TonePaneFixture.h"
#include "platform/testsupport/ThrownCode.h"

namespace {

using tonetest::Heard;
using tonetest::PaneWindow;

constexpr MessageT kShadow = CHistControl::msg_ShadowChanged;
constexpr MessageT kMidtone = CHistControl::msg_MidtoneChanged;
constexpr MessageT kHighlight = CHistControl::msg_HighlightChanged;
constexpr MessageT kEnded = CHistControl::msg_DragEnded;

// Member order matters: pane is found first, because heard is built from it.
struct Handles : PaneWindow {
  CHistControl* pane;
  Rect f;
  Heard<UInt8> heard;
  Handles()
      : PaneWindow(3915), pane(Find<CHistControl>("Hist")), f(PortFrame("Hist")), heard(pane) {}
  // The port point of a level's position; on a handle one pixel right of it.
  Point At(int level) const { return Point{SInt16(f.top + 8), SInt16(f.left + level + 7)}; }
  // One pixel right of At, so a drop here reads as level + 1. The drags grab here and mostly drop
  // at At.
  Point On(int level) const { return Point{SInt16(f.top + 8), SInt16(f.left + level + 8)}; }
  // The midtone is set last because setting an outer handle moves it along. The messages are
  // cleared so that a test hears just its own drag.
  void Levels(UInt8 shadow, UInt8 midtone, UInt8 highlight) {
    pane->SetShadow(shadow, 0);
    pane->SetHighlight(highlight, 0);
    pane->SetMidtone(midtone, 1);
    heard.got.clear();
  }
  std::vector<int> Now() const {
    return {pane->GetShadow(), pane->GetMidtone(), pane->GetHighlight()};
  }
};

using Got = std::vector<Heard<UInt8>::Message>;

// A level lies 7 pixels right of the frame's left edge per its own value, so 0 to 255 take offsets
// 7 to 262 of 270.
TEST(HistogramPane, LevelAndPositionMapOneToOne) {
  Handles t;
  Rect local;
  t.pane->CalcLocalFrameRect(local);
  for (int v : {0, 1, 100, 254, 255}) {
    SCOPED_TRACE(v);
    // The argument type picks the direction: DPtoLP turns a UInt8 level into a position and an
    // SInt16 position into a level. Without the cast the wrong one could be called.
    EXPECT_EQ(t.pane->DPtoLP(UInt8(v)) - local.left, v + 7);
    EXPECT_EQ(t.pane->DPtoLP(SInt16(local.left + v + 7)), v);
  }
  // Positions outside the strip are held at the end levels.
  EXPECT_EQ(t.pane->DPtoLP(SInt16(local.left - 40)), 0);
  EXPECT_EQ(t.pane->DPtoLP(SInt16(local.right + 40)), 255);
}

TEST(HistogramPane, TheMidtoneFollowsADraggedHighlight) {
  Handles t;
  EXPECT_DOUBLE_EQ(t.pane->GetMidtoneRatio(), 255.0 / 128.0);
  t.Drag(t.On(255), t.At(200));
  // The midtone keeps its share of the range: with shadow 0 the ratio is 255 / 128 = 1.992, and
  // 200 / 1.992 = 100.4 gives 100. It is announced before the highlight that caused it, and the
  // end of the drag carries no level, shown as -1.
  EXPECT_EQ(t.heard.got, (Got{{kMidtone, 100}, {kHighlight, 200}, {kEnded, -1}}));
  EXPECT_EQ(t.Now(), (std::vector<int>{0, 100, 200}));
}

// The smallest gap is 5 between neighbours, so 10 between the outer handles. A highlight dragged
// far left stops at 20 + 10 = 30 with the midtone at 25, and a shadow dragged far right stops at
// 200 - 10 = 190 with the midtone at 195.
TEST(HistogramPane, DragsKeepTheGapsBetweenHandles) {
  struct Case {
    const char* name;
    int from;  // level of the handle grabbed
    int to;    // port offset from the frame's left
    std::vector<int> levels;
  };
  const Case cases[] = {
      {"highlight left of the shadow", 200, -30, {20, 25, 30}},
      {"shadow right of the highlight", 20, 400, {190, 195, 200}},
      {"midtone far left", 110, -30, {20, 25, 200}},
      {"midtone far right", 110, 400, {20, 195, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handles t;
    t.Levels(20, 110, 200);
    t.Drag(t.On(c.from), Point{SInt16(t.f.top + 8), SInt16(t.f.left + c.to)}, 4);
    EXPECT_EQ(t.Now(), c.levels);
    // A drag held back by a gap still ends with the end message, after the level changes.
    EXPECT_EQ(t.heard.got.back().message, kEnded);
  }
}

// When handles lie on each other the grab goes to the highlight first, then the midtone. The
// shadow is last, so a stack at one level can be pulled apart to the right.
TEST(HistogramPane, OverlappingHandlesTakeTheHighlightThenTheMidtone) {
  struct Case {
    const char* name;
    UInt8 shadow, midtone, highlight;
    int at;
    MessageT moved;
  };
  for (const Case& c : {Case{"all three", 100, 100, 100, 100, kHighlight},
                        Case{"midtone over shadow", 60, 60, 255, 60, kMidtone}}) {
    SCOPED_TRACE(c.name);
    Handles t;
    t.Levels(c.shadow, c.midtone, c.highlight);
    t.Drag(t.On(c.at), t.On(c.at + 3));
    ASSERT_FALSE(t.heard.got.empty());
    // Looks for the wanted message among the others, since a moving highlight may also announce
    // the midtone. What must not appear is a shadow message.
    bool movedShadow = false, moved = false;
    for (const auto& m : t.heard.got) {
      movedShadow |= m.message == kShadow;
      moved |= m.message == c.moved;
    }
    EXPECT_TRUE(moved);
    EXPECT_FALSE(movedShadow);
  }
}

// Feeds the mouse samples by hand, because the paths here return to the start or move straight up.
TEST(HistogramPane, OnlyHorizontalMovementIsHeard) {
  struct Case {
    const char* name;
    std::vector<int> path;  // levels after the grab at 128; -1: straight up
    Got heard;
    int midtone;
  };
  // The level follows the pointer and not the distance moved. Coming back to the grab point, which
  // is one pixel right of level 128, therefore leaves 129.
  const Case cases[] = {
      {"a click", {}, {}, 128},
      {"up only", {-1}, {}, 128},
      // Out and back: the steps, but no end of drag.
      {"out and back", {150, 128}, {{kMidtone, 150}, {kMidtone, 129}}, 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handles t;
    const Point grab = t.Global(t.On(128));
    std::vector<kit::MouseSample> samples = {tonetest::Sample(grab, true)};
    for (int level : c.path) {
      // The upward step keeps the grab's horizontal position and changes the vertical one alone,
      // so no level message may come of it.
      const Point port = level < 0      ? Point{SInt16(t.f.top + 2), t.On(128).h}
                         : level == 128 ? t.On(128)
                                        : t.At(level);
      samples.push_back(tonetest::Sample(t.Global(port), true));
    }
    // The button is released where the last sample was, so the release itself adds no movement.
    samples.push_back(tonetest::Sample(samples.back().where, false));
    // The press and all samples are queued before the pump, which then runs the whole drag.
    kit::Input::MouseDown(grab);
    kit::Input::Samples(samples);
    t.s.Pump(1);
    EXPECT_EQ(t.heard.got, c.heard);
    EXPECT_EQ(t.pane->GetMidtone(), c.midtone);
  }
}

TEST(HistogramPane, EqualOuterLevelsKeepTheLastRatioAndADragStaysInTheGaps) {
  Handles t;
  // With shadow and highlight equal the range is zero and the midtone has no share of it. The
  // ratio must stay a usable number, or the next drag would compute the midtone from infinity or
  // zero.
  t.Levels(40, 40, 40);
  EXPECT_TRUE(std::isfinite(t.pane->GetMidtoneRatio()));
  EXPECT_NE(t.pane->GetMidtoneRatio(), 0);
  t.Drag(t.On(40), t.At(120), 3);
  EXPECT_EQ(t.pane->GetShadow(), 40);
  EXPECT_EQ(t.pane->GetHighlight(), 120);
  // The bounds are the outer levels 40 and 120 moved in by the gap of 5.
  EXPECT_GE(t.pane->GetMidtone(), 45);
  EXPECT_LE(t.pane->GetMidtone(), 115);
  // Set without a drag, the kept midtone still lands in the gaps.
  t.pane->SetShadow(250, 1);
  // Shadow 250 now lies above highlight 120, so both gaps cannot hold. The one above the shadow
  // wins: 250 + 5 = 255, and lowering the highlight to 3 does not change that.
  EXPECT_EQ(t.pane->GetMidtone(), 255);
  t.pane->SetHighlight(3, 1);
  EXPECT_EQ(t.pane->GetMidtone(), 255);
}

TEST(HistogramPane, HandlesLookDisabledWhenDisabledOrInactive) {
  Handles t;
  // Near the midtone handle's top left corner.
  const Point on{SInt16(t.f.top + 1), SInt16(t.f.left + 128 + 1)};
  // Read while the pane is enabled and the window active, as the base that the dimmed colour is
  // worked out from.
  const RGBColor normal = t.Pixel(on.h, on.v);
  EXPECT_TRUE(t.s.MatchesGolden(t.w, "core/tone/tests/golden/levels-0-128-255"));
  auto dimmed = [&] {
    const RGBColor now = t.Pixel(on.h, on.v);
    // The disabled look is halfway to white, so a channel of 0x40 becomes (64 + 255) / 2 = 159.
    return (now.red >> 8) == ((normal.red >> 8) + 255) / 2 &&
           (now.green >> 8) == ((normal.green >> 8) + 255) / 2;
  };
  t.pane->Disable();
  t.s.Pump(1);
  EXPECT_TRUE(dimmed());
  t.pane->Enable();
  t.s.Pump(1);
  EXPECT_FALSE(dimmed());
  // The pane itself is enabled here, so the dimmed look comes from the inactive window alone.
  t.w->Deactivate();
  t.s.Pump(1);
  EXPECT_TRUE(dimmed());
  t.w->Activate();
  t.Levels(40, 100, 200);
  t.s.Pump(1);
  EXPECT_TRUE(t.s.MatchesGolden(t.w, "core/tone/tests/golden/levels-40-100-200"));
}

}  // namespace

namespace {

TEST(HistogramPane, WithoutOneOfItsIconsThePaneIsNotBuilt) {
  tonetest::PaneWindow t(0, tonetest::Icons::missing);
  // Must outlive the attempt to build the window, so that the pane finds the two registered icons
  // and fails for want of the remaining one.
  CIconDB icons(Fcc("Orve"), t.framework);
  const long onlyTheThumb[] = {20108, 20110};
  icons.RegisterIcons(2, onlyTheThumb);
  // If the window were built after all, delete would free it and the expectation would fail
  // without leaving it behind.
  EXPECT_EQ(vx::ThrownCode([&] { delete LWindow::CreateWindow(3915, t.s.Top()); }), memFullErr);
}

}  // namespace
