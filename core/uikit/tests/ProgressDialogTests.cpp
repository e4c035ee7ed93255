// The preview progress dialog (window 209): the bar and its percentage as
// its owners hand it counts, what is drawn, and the pause at a full bar.
#include <gtest/gtest.h>

#include <string>

#include "core/uikit/CPreProgDialog.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LControl.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"
#include "platform/windowmgr/Ports.h"

namespace {

struct PreviewProgress {
  kit::TestSession s{"uikit_tests.rsrc"};
  CPreProgDialog* d = nullptr;

  PreviewProgress() {
    s.HoldClock();
    RegisterUIKitClasses();
    d = dynamic_cast<CPreProgDialog*>(LWindow::CreateWindow(CPreProgDialog::kLayoutID, s.Top()));
    if (d) {
      d->Show();
      d->UpdatePort();
    }
  }
  ~PreviewProgress() { delete d; }

  int Draws() const { return kit::GetPortCounts(d->GetMacPort()).updates; }
  LControl* Bar() const { return dynamic_cast<LControl*>(d->FindPaneByID(kit::PaneID("pPrg"))); }
};

struct Step {
  long value;
  unsigned long maximum;
  UInt8 percent;
  SInt32 bar, barMax;
  const char* text;
  bool drawn;
  UInt32 waited;
};

}  // namespace

TEST(PreviewProgressDialog, ShowsCountsAsItsOwnersHandThemOn) {
  PreviewProgress p;
  ASSERT_NE(p.d, nullptr);
  EXPECT_EQ(p.Bar()->GetMaxValue(), 100);
  EXPECT_EQ(p.Bar()->GetValue(), 0);

  const Step steps[] = {
      {50, 200, 1, 25, 100, "25%", true, 0},
      {51, 200, 1, 25, 100, "25%", false, 0},  // the same value: nothing drawn
      {30, 0, 0, 30, 100, "30%", true, 0},     // a count without a total keeps the maximum
      {5, 0, 1, 0, 100, "0%", true, 0},        // no total to divide by: an empty bar
      {3, 8, 0, 3, 8, "3%", true, 0},          // a thumbnail count: the total becomes the bar's
      {0, 100, 0, 0, 100, "0%", true, 0},      // the owner's reset
      {60000000, 120000000, 1, 50, 100, "50%", true, 0},  // long counts do not overflow
      {100, 100, 1, 100, 100, "100%", true, 30},          // the full bar stays in view
      {100, 100, 1, 100, 100, "100%", false, 0},          // and only once
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("(" + std::to_string(step.value) + ", " + std::to_string(step.maximum) + ", " +
                 std::to_string(step.percent) + ")");
    int draws = p.Draws();
    UInt32 before = vx::PeekTickCount();
    p.d->SetProgress(step.value, step.maximum, step.percent);
    EXPECT_EQ(p.Bar()->GetValue(), step.bar);
    EXPECT_EQ(p.Bar()->GetMaxValue(), step.barMax);
    EXPECT_EQ(p.s.Caption(p.d, "pPrc"), step.text);
    EXPECT_EQ(p.Draws() - draws, step.drawn ? 1 : 0);
    EXPECT_EQ(vx::PeekTickCount() - before, step.waited);
  }
}

TEST(PreviewProgressDialog, AnyDialogObjectWritesWindow209) {
  PreviewProgress p;
  ASSERT_NE(p.d, nullptr);
  // A second dialog object of the class, as an owner that keeps its own.
  auto* other =
      dynamic_cast<CPreProgDialog*>(LWindow::CreateWindow(CPreProgDialog::kLayoutID, p.s.Top()));
  ASSERT_NE(other, nullptr);
  other->SetPaneID(0);
  other->SetProgress(1, 4, 1);
  EXPECT_EQ(p.s.Caption(p.d, "pPrc"), "25%");
  EXPECT_EQ(p.Bar()->GetValue(), 25);
  EXPECT_TRUE(p.s.MatchesGolden(p.d, "core/uikit/tests/golden/preview-progress-25"));
  delete other;
}
