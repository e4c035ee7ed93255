/*
 * Drives the CBalloon that SetBalloonHelp attaches to the top commander and reads back the help
 * tag the session records. Tags puts the mouse over a pane, sends events through the commander's
 * attachments by hand and advances the clock tick by tick, so the 60-tick rest can be checked to
 * the tick. The usual order is MoveTo, one Pass to start the count at the new place, then Rest;
 * Rest advances the clock before its first event, so without that Pass the count would start a
 * tick late. The last test checks the tables against the string lists instead.
 */
#include <unistd.h>

#include <set>
#include <string>

#include "core/uikit/BalloonTables.h"
#include "core/uikit/CBalloon.h"
#include "core/uikit/tests/UIKitFixture.h"
#include "platform/events/Events.h"
#include "platform/events/Input.h"
#include "platform/process/Processes.h"
#include "platform/time/Ticks.h"
#include "platform/windowmgr/HelpTags.h"

namespace {

const SBalloonTip kTips[] = {
    {Fcc("PrvB"), 16100, 2}, {Fcc("Scan"), 16100, 3}, {Fcc("Cler"), 16100, 5},
    {Fcc("Grup"), 16101, 6}, {Fcc("Scan"), 16100, 6},  // the second "Scan" is never used
};

struct Tags : UIKitWindow {
  CBalloon* balloon;

  // The default count is the five rows of kTips; another table needs its own count with it. The
  // base is built first, so w exists when the balloon is attached.
  explicit Tags(CBalloonHandler* handler = nullptr, const SBalloonTip* tips = kTips,
                short count = 5)
      : UIKitWindow(2800), balloon(SetBalloonHelp(w, tips, count, handler)) {}
  // Runs before the base is destroyed, so the balloon is detached while the window still exists.
  ~Tags() { CloseBalloonHelp(balloon); }

  void MoveTo(const char* pane) {
    Rect r = GlobalFrame(pane);
    // Point takes v first: a frame of top 20, bottom 40, left 10, right 70 gives v 30, h 40.
    MoveTo(Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
  }
  void MoveTo(Point global) {
    kit::Input::Samples({{global, false, 0, {}}});
    Button();  // steps the timeline onto the sample
  }
  // One event through the top commander's attachments, as the idle timer sends.
  void Pass(EventKind what = nullEvent) {
    EventRecord e{};
    e.what = what;
    GetMouse(&e.where);
    e.when = TickCount();
    s.Top()->ExecuteAttachments(msg_Event, &e);
  }
  // A tick then an event, n times.
  void Rest(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      vx::AdvanceClock(1);
      Pass();
    }
  }
  kit::HelpTagRecord Tag() const { return s.HelpTag(); }
};

TEST(HelpTags, ARestOfSixtyTicksShowsTheItemOverTheButton) {
  Tags t;
  t.MoveTo("PrvB");
  t.Pass();
  // The Pass above starts the count at tick T, so this ends at T+59 and the next Rest(1) lands on
  // T+60.
  t.Rest(59);
  EXPECT_FALSE(t.Tag().shown);
  t.Rest(1);
  kit::HelpTagRecord tag = t.Tag();
  ASSERT_TRUE(tag.shown);
  EXPECT_EQ(tag.listID, 16100);
  EXPECT_EQ(tag.index, 2);
  Rect frame = t.GlobalFrame("PrvB");
  EXPECT_EQ(tag.hotRect.top, frame.top);
  EXPECT_EQ(tag.hotRect.left, frame.left);
  EXPECT_EQ(tag.hotRect.bottom, frame.bottom);
  EXPECT_EQ(tag.hotRect.right, frame.right);
  EXPECT_EQ(tag.side, kHMDefaultSide);

  // Resting on in the same place shows it once.
  UInt32 serial = tag.serial;
  t.Rest(120);
  EXPECT_EQ(t.Tag().serial, serial);
}

TEST(HelpTags, AnotherButtonRestartsTheCountAndTheFirstRowOfAnIdWins) {
  Tags t;
  t.MoveTo("PrvB");
  t.Pass();
  // If these 40 ticks were carried over, "Scan" would show its tag after 20 more, well inside the
  // 59 below.
  t.Rest(40);
  t.MoveTo("Scan");
  t.Pass();
  t.Rest(59);
  EXPECT_FALSE(t.Tag().shown);
  t.Rest(1);
  ASSERT_TRUE(t.Tag().shown);
  EXPECT_EQ(t.Tag().index, 3);
}

TEST(HelpTags, APaneWithoutARowShowsTheTagOfTheViewAroundIt) {
  Tags t;
  t.MoveTo("Inne");
  t.Pass();
  t.Rest(60);
  kit::HelpTagRecord tag = t.Tag();
  ASSERT_TRUE(tag.shown);
  EXPECT_EQ(tag.listID, 16101);
  EXPECT_EQ(tag.index, 6);
  Rect view = t.GlobalFrame("Grup");
  EXPECT_EQ(tag.hotRect.top, view.top);
  EXPECT_EQ(tag.hotRect.left, view.left);
  EXPECT_EQ(tag.hotRect.bottom, view.bottom);
  EXPECT_EQ(tag.hotRect.right, view.right);

  // An untagged pane closes it.
  t.MoveTo("Bare");
  t.Pass();
  // One pass with no tick between is enough to close; the next check is that this was not done by
  // switching tags off.
  EXPECT_FALSE(t.Tag().shown);
  EXPECT_TRUE(HMAreHelpTagsDisplayed());
}

TEST(HelpTags, ADisabledControlShowsNoneAndClosesOne) {
  Tags t;
  t.MoveTo("Cler");
  t.Pass();
  // This pane has a row, 16100/5, so the silence comes from its being disabled.
  t.Rest(120);
  EXPECT_FALSE(t.Tag().shown);
  t.MoveTo("PrvB");
  t.Pass();
  t.Rest(60);
  ASSERT_TRUE(t.Tag().shown);
  t.MoveTo("Cler");
  t.Pass();
  EXPECT_FALSE(t.Tag().shown);
}

TEST(HelpTags, AMouseDownClosesTheTagAndTheNextNeedsANewRest) {
  Tags t;
  t.MoveTo("PrvB");
  t.Pass();
  t.Rest(60);
  ASSERT_TRUE(t.Tag().shown);
  t.Pass(mouseDown);
  EXPECT_FALSE(t.Tag().shown);
  // The mouse has not moved since, yet a full 60 ticks are needed again from here.
  t.Pass();
  t.Rest(59);
  EXPECT_FALSE(t.Tag().shown);
  t.Rest(1);
  EXPECT_TRUE(t.Tag().shown);
}

TEST(HelpTags, WithTagsOffNothingIsShownOrClosed) {
  Tags t;
  HMSetHelpTagsDisplayed(false);
  t.MoveTo("PrvB");
  t.Pass();
  t.Rest(120);
  EXPECT_FALSE(t.Tag().shown);
  EXPECT_FALSE(HMAreHelpTagsDisplayed());

  // The rest counts only from when tags are on.
  HMSetHelpTagsDisplayed(true);
  t.Pass();
  t.Rest(59);
  EXPECT_FALSE(t.Tag().shown);
  t.Rest(1);
  EXPECT_TRUE(t.Tag().shown);
}

TEST(HelpTags, NothingWhenTheDriverIsNotInFrontAndATagClosesWhenNoTaggedWindowIsActive) {
  Tags t;
  // The parent serves as a process other than this one to put in front.
  ProcessSerialNumber parent = vx::ProcessSerialNumberOf(getppid());
  vx::SetFrontProcess(&parent);
  t.MoveTo("PrvB");
  t.Pass();
  t.Rest(120);
  EXPECT_FALSE(t.Tag().shown);
  vx::SetFrontProcess(nullptr);
  t.Pass();
  t.Rest(60);
  ASSERT_TRUE(t.Tag().shown);

  // The mouse still lies over the tagged button, so the close comes from the window's state.
  t.w->Deactivate();
  t.Pass();
  EXPECT_FALSE(t.Tag().shown);
  EXPECT_TRUE(HMAreHelpTagsDisplayed());
}

TEST(HelpTags, ThePreferencesTableUsesOnlyItsFirstEditRow) {
  Tags t(nullptr, sBalloonPref, kBalloonPrefCount);
  t.MoveTo("OfEd");
  t.Pass();
  t.Rest(60);
  ASSERT_TRUE(t.Tag().shown);
  EXPECT_EQ(t.Tag().listID, 16107);
  EXPECT_EQ(t.Tag().index, 13);
}

// Answers the zoom button's other text once asked to.
struct ZoomText : CBalloonHandler {
  bool zoomed = false;
  int confirms = 0;
  // True leaves the table's text in use, here 16100/2; false means the tip filled in here,
  // 16100/7, is the one to show.
  Boolean GetBalloonStrByPaneID(SBalloonTip* ioTip, LPane* inPane) override {
    EXPECT_EQ(ioTip->strListID, 0);
    EXPECT_EQ(inPane->GetPaneID(), PaneIDT(ioTip->paneID));
    if (!zoomed) return true;
    ioTip->strListID = 16100;
    ioTip->strIndex = 7;
    return false;
  }
  Boolean GetBalloonConfirmStrByPaneID(SBalloonTip* inTip) override {
    ++confirms;
    // Once zoomed, the old index 2 is refused and 7 accepted, so the new text holds after it is
    // shown.
    return !zoomed || inTip->strIndex == 7;
  }
};

TEST(HelpTags, AHandlerThatNoLongerConfirmsGetsItsNewTextAfterAnotherRest) {
  // Declared before t so that it outlives the balloon that calls it.
  ZoomText handler;
  Tags t(&handler);
  t.MoveTo("PrvB");
  t.Pass();
  t.Rest(60);
  ASSERT_TRUE(t.Tag().shown);
  EXPECT_EQ(t.Tag().index, 2);
  t.Rest(5);
  EXPECT_GT(handler.confirms, 0);

  handler.zoomed = true;
  t.Pass();
  t.Rest(59);
  EXPECT_EQ(t.Tag().index, 2);
  t.Rest(1);
  ASSERT_TRUE(t.Tag().shown);
  EXPECT_EQ(t.Tag().listID, 16100);
  EXPECT_EQ(t.Tag().index, 7);
}

TEST(HelpTags, TheWindowsTaggedAreThoseWithABalloon) {
  UIKitWindow a(2800);
  EXPECT_EQ(CBalloon::sTargetWindows.GetCount(), 0);
  CBalloon* b = SetBalloonHelp(a.w, kTips, 2, nullptr);
  ASSERT_EQ(CBalloon::sTargetWindows.GetCount(), 1);
  EXPECT_EQ(CBalloon::sTargetWindows[1], a.w);
  EXPECT_TRUE(a.s.Top()->GetAttachmentsList().ContainsItem(b));
  CloseBalloonHelp(b);
  EXPECT_EQ(CBalloon::sTargetWindows.GetCount(), 0);
  EXPECT_EQ(a.s.Top()->GetAttachmentsList().GetCount(), 0);
  CloseBalloonHelp(nullptr);
}

TEST(HelpTags, EveryRowOfEveryTableNamesAnItemOfTheFrameworkLists) {
  kit::TestSession s{"uikit_tests.rsrc"};
  for (const SBalloonTable& table : kBalloonTables) {
    std::set<PaneIDT> seen;
    for (short i = 0; i < table.count; ++i) {
      const SBalloonTip& row = table.rows[i];
      Str255 text{};
      GetIndString(text, row.strListID, row.strIndex);
      // Byte 0 is the length; GetIndString leaves it 0 when the list or index does not exist.
      EXPECT_GT(text[0], 0) << table.name << " row " << i + 1 << " names " << row.strListID << "/"
                            << row.strIndex;
      EXPECT_GE(row.strListID, 16100) << table.name;
      EXPECT_LE(row.strListID, 16110) << table.name;
      seen.insert(PaneIDT(row.paneID));
    }
    // Only the preferences repeat an id ("OfEd").
    EXPECT_EQ(long(seen.size()), table.count - (table.rows == sBalloonPref ? 1 : 0)) << table.name;
  }
}

}  // namespace
