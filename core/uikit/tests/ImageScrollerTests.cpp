// The preview pane's scroller: its bars hidden and shown around the pane,
// the arrow pairs that stand in for short bars, stepping by holding an
// arrow, and its corner.

#include <utility>
#include <vector>

#include "UIKitFixture.h"
#include "core/uikit/CImageScroller.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/events/Input.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

// A window of one scroller layout, with the clock held.
struct ScrollerWindow : UIKitWindow {
  CImageScroller* scroller = dynamic_cast<CImageScroller*>(Pane("ImgS"));
  LView* view = dynamic_cast<LView*>(Pane("ImgV"));

  explicit ScrollerWindow(ResIDT layout) : UIKitWindow(layout, RegisterUIKitClasses) {}

  std::pair<int, int> ViewSize() const {
    SDimension16 size;
    view->GetFrameSize(size);
    return {size.width, size.height};
  }
  // The arrow pair lying over a bar: the scroller's visible or hidden pane
  // with the bar's frame that is not the bar.
  LPane* ArrowsOver(LScrollBar* bar) const {
    Rect barFrame;
    bar->CalcPortFrameRect(barFrame);
    TArray<LPane*>& panes = scroller->GetSubPanes();
    for (ArrayIndexT i = 1; i <= panes.GetCount(); ++i) {
      LPane* p = panes[i];
      Rect r;
      p->CalcPortFrameRect(r);
      if (p != bar && dynamic_cast<CScrollButton*>(p) && r.top == barFrame.top &&
          r.left == barFrame.left && r.bottom == barFrame.bottom && r.right == barFrame.right)
        return p;
    }
    return nullptr;
  }
  // A pixel at port coordinates, whichever pane drew last.
  RGBColor PortPixel(SInt16 h, SInt16 v) const {
    GrafPtr saved;
    GetPort(&saved);
    SetPortWindowPort(w->GetMacWindow());
    Rect bounds;
    GetPortBounds(w->GetMacPort(), &bounds);
    SetOrigin(0, 0);
    RGBColor c;
    GetCPixel(h, v, &c);
    SetOrigin(bounds.left, bounds.top);
    SetPort(saved);
    return c;
  }
};

}  // namespace

// Hiding twice grows the pane once; showing twice shrinks it once; hidden
// bars take their arrow pairs with them. A scroller without a horizontal
// bar does the same without it.
TEST(ImageScroller, HidingAndShowingTheBarsMovesThePaneByTheirWidthOnce) {
  for (ResIDT layout : {2905, 2906}) {
    SCOPED_TRACE(layout);
    ScrollerWindow f(layout);
    ASSERT_NE(f.scroller, nullptr);
    LScrollBar* vbar = f.scroller->GetVScrollbar();
    const auto [width, height] = f.ViewSize();
    const struct {
      void (CImageScroller::*call)();
      int grown;
      bool barsVisible;
    } steps[] = {
        {&CImageScroller::HideScrollBars, 15, false},
        {&CImageScroller::HideScrollBars, 15, false},
        {&CImageScroller::ShowScrollBars, 0, true},
        {&CImageScroller::ShowScrollBars, 0, true},
    };
    for (const auto& step : steps) {
      (f.scroller->*step.call)();
      EXPECT_EQ(f.ViewSize(), std::make_pair(width + step.grown, height + step.grown));
      EXPECT_EQ(vbar->IsVisible(), step.barsVisible);
      if (LScrollBar* hbar = f.scroller->GetHScrollbar()) {
        EXPECT_EQ(hbar->IsVisible(), step.barsVisible);
      }
      EXPECT_FALSE(f.ArrowsOver(vbar)->IsVisible()) << "the bar is long enough";
    }
  }
}

// A bar shorter than 54 gives way to its arrows, a longer one comes back,
// and at exactly 54 whichever shows stays; with the bars hidden a resize
// shows neither.
TEST(ImageScroller, AShortBarGivesWayToItsArrowsAndComesBackWhenLonger) {
  ScrollerWindow f(2905);
  LScrollBar* vbar = f.scroller->GetVScrollbar();
  LScrollBar* hbar = f.scroller->GetHScrollbar();
  LPane* varrows = f.ArrowsOver(vbar);
  LPane* harrows = f.ArrowsOver(hbar);
  ASSERT_NE(varrows, nullptr);
  ASSERT_NE(harrows, nullptr);
  auto resizeTo = [&](int barLength, bool vertical) {
    SDimension16 size;
    (vertical ? static_cast<LPane*>(vbar) : hbar)->GetFrameSize(size);
    int now = vertical ? size.height : size.width;
    f.w->ResizeWindowBy(static_cast<SInt16>(vertical ? 0 : barLength - now),
                        static_cast<SInt16>(vertical ? barLength - now : 0));
  };
  const struct {
    int length;
    bool arrows;
  } cases[] = {{50, true}, {54, true}, {60, false}, {54, false}, {53, true}, {55, false}};
  for (bool vertical : {true, false}) {
    LScrollBar* bar = vertical ? vbar : hbar;
    LPane* arrows = vertical ? varrows : harrows;
    for (const auto& c : cases) {
      resizeTo(c.length, vertical);
      EXPECT_EQ(arrows->IsVisible(), c.arrows) << (vertical ? "v " : "h ") << c.length;
      EXPECT_EQ(bar->IsVisible(), !c.arrows) << (vertical ? "v " : "h ") << c.length;
      Rect a, b;
      arrows->CalcPortFrameRect(a);
      bar->CalcPortFrameRect(b);
      EXPECT_TRUE(a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right)
          << "the pair lies exactly over its bar";
    }
  }
  f.scroller->HideScrollBars();
  resizeTo(50, true);
  resizeTo(60, true);
  EXPECT_FALSE(vbar->IsVisible());
  EXPECT_FALSE(varrows->IsVisible());
  resizeTo(50, true);
  f.scroller->ShowScrollBars();
  EXPECT_TRUE(varrows->IsVisible()) << "showing a short bar shows its arrows";
  EXPECT_FALSE(vbar->IsVisible());
}

namespace {

// What one 205 of the vertical bar carried, where the mouse was, and
// whether the second arrow was drawn pressed at that moment.
struct Step {
  SInt16 part;
  SInt32 value;
  SInt16 mouseV;
  bool secondPressed;
};

class StepRecorder : public LListener {
 public:
  StepRecorder(ScrollerWindow& f, Point secondFace) : f_(f), face_(secondFace) {}
  std::vector<Step> steps;
  void ListenToMessage(MessageT message, void* ioParam) override {
    if (message != msg_ScrollAction) return;
    const auto* m = static_cast<const SScrollMessage*>(ioParam);
    // The pressed face is the ramp's 0x7777.
    bool pressed = f_.PortPixel(face_.h, face_.v).red == 0x7777;
    steps.push_back({m->hotSpot, m->value, kit::CurrentMouse().where.v, pressed});
  }

 private:
  ScrollerWindow& f_;
  Point face_;
};

}  // namespace

// Holding the down arrow steps the bar once a pass with part 21; off the
// arrow the steps stop and back on it they resume; the view scrolls with
// them; released over neither arrow the pair is drawn unpressed.
TEST(ImageScroller, HoldingAnArrowStepsTheBarOncePerPassWhileOnIt) {
  ScrollerWindow f(2907);
  f.scroller->HideScrollBars();
  f.scroller->ShowScrollBars();
  LScrollBar* vbar = f.scroller->GetVScrollbar();
  LPane* arrows = f.ArrowsOver(vbar);
  ASSERT_TRUE(arrows->IsVisible());
  f.s.Pump(1);
  Rect pair;
  arrows->CalcPortFrameRect(pair);  // 15 x 33: up is 16 high, down 17
  const SInt16 middle = static_cast<SInt16>(pair.top + (pair.bottom - pair.top) / 2);
  Point face{static_cast<SInt16>(middle + 2), static_cast<SInt16>(pair.left + 2)};
  StepRecorder heard(f, face);
  vbar->AddListener(&heard);

  auto at = [&](SInt16 portV, SInt16 portH) {
    Point p{portV, portH};
    f.w->PortToGlobalPoint(p);
    return p;
  };
  const SInt16 h = static_cast<SInt16>(pair.left + 7);
  const SInt16 down = static_cast<SInt16>(middle + 4);
  std::vector<kit::MouseSample> samples;
  for (SInt16 v : {0, 1, 2}) samples.push_back({at(down + v, h), true, 0, {}});
  for (SInt16 v : {0, 1}) samples.push_back({at(5 + v, 5), true, 0, {}});  // off the pair
  for (SInt16 v : {3, 4}) samples.push_back({at(down + v, h), true, 0, {}});
  samples.push_back({at(6, 5), false, 0, {}});  // released over neither arrow
  kit::Input::MouseDown(at(down, h));
  kit::Input::Samples(samples);
  f.s.Pump(2);

  ASSERT_EQ(heard.steps.size(), 5u);
  for (size_t i = 0; i < heard.steps.size(); ++i) {
    const Step& st = heard.steps[i];
    EXPECT_EQ(st.part, kControlDownButtonPart);
    EXPECT_EQ(st.value, SInt32(i + 1));
    EXPECT_EQ(st.mouseV, at(SInt16(down + i), h).v) << "one step on each pass over the arrow";
    EXPECT_TRUE(st.secondPressed) << "the arrow under the mouse is drawn pressed";
  }
  SPoint32 pos;
  f.view->GetScrollPosition(pos);
  EXPECT_EQ(pos.v, 5) << "the scroller follows its bar";
  f.w->UpdatePort();
  EXPECT_EQ(f.PortPixel(face.h, face.v).red, 0xDDDD) << "released: drawn unpressed";

  // The up arrow steps back with part 20.
  heard.steps.clear();
  kit::Input::Click(at(static_cast<SInt16>(pair.top + 5), h));
  f.s.Pump(2);
  ASSERT_EQ(heard.steps.size(), 1u);
  EXPECT_EQ(heard.steps[0].part, kControlUpButtonPart);
  EXPECT_EQ(heard.steps[0].value, 4);
  vbar->RemoveListener(&heard);
}

// With the bars shown the square where they meet, inside the frame line,
// is the ramp's 0xDDDD; the frame line around it is black.
TEST(ImageScroller, TheCornerWhereTheBarsMeetIsGrey) {
  ScrollerWindow f(2905);
  f.w->UpdatePort();
  Rect frame;
  f.scroller->CalcPortFrameRect(frame);
  for (SInt16 v = static_cast<SInt16>(frame.bottom - 16); v < frame.bottom - 1; ++v) {
    for (SInt16 h = static_cast<SInt16>(frame.right - 16); h < frame.right - 1; ++h) {
      RGBColor c = f.PortPixel(h, v);
      ASSERT_TRUE(c.red == 0xDDDD && c.green == 0xDDDD && c.blue == 0xDDDD) << h << "," << v;
    }
  }
  RGBColor line =
      f.PortPixel(static_cast<SInt16>(frame.right - 1), static_cast<SInt16>(frame.bottom - 1));
  EXPECT_EQ(line.red | line.green | line.blue, 0);
}

// The arrow pairs as a person sees them: active, one pressed, inactive.
TEST(ImageScroller, ArrowPairsLook) {
  ScrollerWindow f(2907);
  f.scroller->HideScrollBars();
  f.scroller->ShowScrollBars();
  f.w->UpdatePort();
  EXPECT_TRUE(f.s.MatchesGolden(f.w, "core/uikit/tests/golden/arrow-pairs"));

  // Pressed: looked at while the right arrow is held.
  LScrollBar* hbar = f.scroller->GetHScrollbar();
  Rect pair;
  f.ArrowsOver(hbar)->CalcPortFrameRect(pair);
  struct Look : LListener {
    ScrollerWindow* f;
    bool looked = false;
    void ListenToMessage(MessageT message, void*) override {
      if (message != msg_ScrollAction || looked) return;
      looked = true;
      EXPECT_TRUE(f->s.MatchesGolden(f->w, "core/uikit/tests/golden/arrow-pairs-right-pressed"));
    }
  } look;
  look.f = &f;
  hbar->AddListener(&look);
  Point right{static_cast<SInt16>(pair.top + 7), static_cast<SInt16>(pair.right - 5)};
  f.w->PortToGlobalPoint(right);
  kit::Input::Click(right);
  f.s.Pump(2);
  EXPECT_TRUE(look.looked);
  hbar->RemoveListener(&look);

  f.w->Deactivate();
  f.w->Refresh();
  f.w->UpdatePort();
  EXPECT_TRUE(f.s.MatchesGolden(f.w, "core/uikit/tests/golden/arrow-pairs-inactive"));
}
