// The multi-crop trackers' class-wide search, cursor and unfocusing over
// the list, with focusable trackers standing in for the real ones; and the
// clear error of what multi-crop scanning will bring.
#include <gtest/gtest.h>

#include "core/multicrop/CMultiRectTracker.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LView.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Events.h"
#include "platform/events/Input.h"
#include "platform/quickdraw/Cursors.h"
#include "platform/uitest/TestSession.h"

namespace {

Rect R(SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  return Rect{top, left, bottom, right};
}

// A tracker on the class-wide list that keeps its focus.
class FocusTracker : public CRectTracker {
 public:
  FocusTracker(LView* view, Rect sel) : CRectTracker(view) {
    SetSelRect(&sel, false);
    CMultiRectTracker::AddToTrackerList(this);
  }
  ~FocusTracker() override { CMultiRectTracker::RemoveFromTrackerList(this); }
  bool IsFocus() override { return focus; }
  void SetFocus(bool on) override { focus = on; }
  bool focus = true;
};

struct TwoViews {
  kit::TestSession s{"multicrop_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(2921, s.Top());
  LView* a = dynamic_cast<LView*>(w->FindPaneByID(kit::PaneID("VwA ")));
  LView* b = dynamic_cast<LView*>(w->FindPaneByID(kit::PaneID("VwB ")));

  TwoViews() { w->Show(); }
  ~TwoViews() { delete w; }

  static Point Port(LView* view, SInt16 h, SInt16 v) {
    Point p{v, h};
    view->LocalToPortPoint(p);
    return p;
  }
};

}  // namespace

TEST(MultiCropTrackers, MakingOneOrCheckingCropsFailsWithItsOwnError) {
  TwoViews k;
  auto code = [](auto&& make) {
    try {
      make();
    } catch (const LException& e) {
      return e.GetErrorCode();
    }
    return ExceptionCode{0};
  };
  EXPECT_EQ(code([&] { delete new CMultiRectTracker(k.a, nullptr); }), -20083);
  EXPECT_EQ(code([&] { delete new CMultiPolyTracker(k.a, nullptr); }), -20083);
  TArray<Rect> crops;
  crops.AddItem(R(0, 0, 10, 10));
  EXPECT_EQ(code([&] { CMultiRectTracker::IsValidCrop(crops, 1); }), -20083);
  // Nothing joined the list on the way.
  EXPECT_EQ(CMultiRectTracker::FindTracker(k.a, TwoViews::Port(k.a, 5, 5)), nullptr);
}

TEST(MultiCropTrackers, FindTrackerPrefersHandlesThenTheFirstSelectionOfThatView) {
  TwoViews k;
  EXPECT_EQ(CMultiRectTracker::FindTracker(k.a, TwoViews::Port(k.a, 60, 50)), nullptr);

  FocusTracker left(k.a, R(20, 20, 100, 80));
  FocusTracker right(k.a, R(100, 20, 180, 80));  // shares the edge h = 100
  FocusTracker inner(k.a, R(30, 30, 90, 70));    // inside the first
  FocusTracker other(k.b, R(0, 0, 200, 100));    // the other view's
  struct Row {
    SInt16 h, v;
    CRectTracker* found;
  };
  const Row rows[] = {
      {101, 50, &right},  // both edge handles: the later one, inside its selection
      {99, 50, &left},    // both edge handles, outside the later one's selection
      {60, 50, &left},    // inside two selections, on no handle: the first listed
      {30, 50, &inner},   // the inner one's edge handle beats the outer's inside
      {195, 95, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.h << "," << row.v);
    EXPECT_EQ(CMultiRectTracker::FindTracker(k.a, TwoViews::Port(k.a, row.h, row.v)), row.found);
  }
  EXPECT_EQ(CMultiRectTracker::FindTracker(k.b, TwoViews::Port(k.b, 60, 50)), &other);
}

TEST(MultiCropTrackers, AdjustCursorAllHitTestsTheFoundTrackerOrShowsTheArrow) {
  TwoViews k;
  FocusTracker crop(k.a, R(20, 20, 100, 80));
  SetThemeCursor(kThemeCrossCursor);
  CMultiRectTracker::AdjustCursorAll(k.a, TwoViews::Port(k.a, 60, 50));
  EXPECT_TRUE(crop.IsSelected());  // its own hit test ran: inside, moving
  CMultiRectTracker::AdjustCursorAll(k.a, TwoViews::Port(k.a, 150, 50));
  EXPECT_EQ(k.s.Cursor(), 0);
}

TEST(MultiCropTrackers, UnfocusAllLeavesTheFocusWhileShiftIsDown) {
  TwoViews k;
  FocusTracker one(k.a, R(20, 20, 100, 80)), two(k.b, R(20, 20, 100, 80));
  kit::Input::Samples({{Point{0, 0}, false, shiftKey, {}}});
  Button();  // the shift key is read from the current sample
  CMultiRectTracker::UnfocusAll();
  EXPECT_TRUE(one.focus && two.focus);
  kit::Input::Samples({{Point{0, 0}, false, 0, {}}});
  Button();
  CMultiRectTracker::UnfocusAll();
  EXPECT_FALSE(one.focus || two.focus);
}
