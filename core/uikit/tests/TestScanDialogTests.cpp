// The scanner test dialog against the emulated scanner, through the
// controller's scanner object: passes, a failure, and the clicks made while
// the test runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/BundleResources.h"
#include "core/base/MessageFormat.h"
#include "core/device/CScanner.h"
#include "core/device/CVX100.h"
#include "core/twain/CIop.h"
#include "core/uikit/CTestScanDlog.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/tests/OnTheEmulator.h"
#include "emulator/tests/EmulatorAccess.h"
#include "platform/classlib/ClassLibTypes.h"
#include "platform/resources/Resources.h"
#include "platform/uitest/TestSession.h"

namespace {

// Open hands ownership to the test: it deletes the dialog itself, unless a click on Clos or a
// close command has already closed it.
class TestScanDialog : public OnTheEmulator {
 protected:
  CTestScanDlog* Open() {
    auto* d =
        dynamic_cast<CTestScanDlog*>(LWindow::CreateWindow(CTestScanDlog::kLayoutID, s.Top()));
    // An ASSERT cannot be used in a function that returns a value. The failure is recorded here,
    // and the null return lets the caller's ASSERT_NE end the test.
    EXPECT_NE(d, nullptr);
    if (!d) return nullptr;
    d->SetUpTestScanDlg();
    d->Show();
    return d;
  }
  bool Enabled(LWindow* d, const char* pane) {
    // The pane is not checked for null, so the ID must be one the layout contains.
    return d->FindPaneByID(kit::PaneID(pane))->IsEnabled();
  }
};

TEST_F(TestScanDialog, TheTitleNamesTheModelThroughItsOneConversion) {
  CTestScanDlog* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(s.Caption(d, "TsTl"), "Test the " + Item(16050, 1) + " scanner.");
  delete d;
}

TEST_F(TestScanDialog, TwoPassingTestsInARowBothReportAPassAndLeaveBothButtonsOn) {
  CTestScanDlog* d = Open();
  ASSERT_NE(d, nullptr);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(s.Click(d, "Star")) << round;
    s.Pump(2);
    EXPECT_EQ(s.Caption(d, "dMes"), Item(17004, 2)) << round;
    EXPECT_TRUE(Enabled(d, "Star")) << round;
    EXPECT_TRUE(Enabled(d, "Clos")) << round;
  }
  EXPECT_TRUE(s.Alerts().empty());
  EXPECT_TRUE(s.MatchesGolden(d, "core/uikit/tests/golden/scanner-test-passed"));
  // The click itself closes the dialog, so d is not deleted here and must not be used after the
  // pump.
  ASSERT_TRUE(s.Click(d, "Clos"));
  s.Pump(2);
  EXPECT_FALSE(CIop::GetExitDriverFlag()) << "a passed test closes only the dialog";
}

TEST_F(TestScanDialog, ClicksMadeWhileTheTestRunsStartNoSecondTest) {
  CTestScanDlog* d = Open();
  ASSERT_NE(d, nullptr);
  // Three clicks wait in the queue: the first runs the test, which holds
  // the main thread; the others arrived meanwhile.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.Click(d, "Star"));
  // The recorder goes on after the clicks are queued but before they are handled in the pump, so
  // it hears whatever they cause. Three clicks must give one Star message.
  kit::Recorder heard(*d);
  s.Pump(10);
  EXPECT_EQ(heard.Messages(), std::vector<MessageT>{Fcc("Star")});
  EXPECT_EQ(s.Caption(d, "dMes"), Item(17004, 2));
  delete d;
}

TEST_F(TestScanDialog, AFailedTestIsReportedInTheDialogAndOnlyItsCloseButtonEndsTheDriver) {
  // The settings are made before Star is clicked, so the run meets the disconnect. They stay in
  // force for the second dialog below.
  emu->Configure("clock=virtual disconnect=1");
  CTestScanDlog* d = Open();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(s.Click(d, "Star"));
  s.Pump(2);
  // The failure text is not pinned to one wording. It must be present and must differ from items 1
  // and 2 of list 17004, item 2 being the pass message. It is kept to compare with the second
  // dialog's.
  const std::string shown = s.Caption(d, "dMes");
  EXPECT_FALSE(shown.empty());
  EXPECT_NE(shown, Item(17004, 1));
  EXPECT_NE(shown, Item(17004, 2));
  EXPECT_TRUE(s.Alerts().empty()) << "the failure shows in the dialog, not in an alert";
  EXPECT_FALSE(Enabled(d, "Star")) << "a failed test cannot be repeated";
  EXPECT_TRUE(Enabled(d, "Clos"));
  EXPECT_TRUE(s.MatchesGolden(d, "core/uikit/tests/golden/scanner-test-failed"));

  // A close command (Command-W) after the failure only closes.
  d->ProcessCommand(cmd_Close, nullptr);
  s.Pump(2);
  EXPECT_FALSE(CIop::GetExitDriverFlag());

  // The exit flag is still false here, so the true value at the end can come only from this second
  // dialog. It must fail with the same text before Clos is clicked.
  d = Open();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(s.Click(d, "Star"));
  s.Pump(2);
  EXPECT_EQ(s.Caption(d, "dMes"), shown);
  ASSERT_TRUE(s.Click(d, "Clos"));
  s.Pump(2);
  EXPECT_TRUE(CIop::GetExitDriverFlag());
}

}  // namespace
