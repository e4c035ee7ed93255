// The preferences window opened by the advanced panel on a private Xvfb: a
// person's click and Return reach it, and the panel takes the change.
#include <gtest/gtest.h>

#include "core/advanced/CPageAdvanced.h"
#include "core/advanced/tests/PreferencesTestSupport.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/OnDisplay.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CPrefsWindow.h"
#include "platform/display/tests/KitOnDisplay.h"
#include "platform/windowmgr/Windows.h"

namespace {

// Any preferences window a test leaves open is deleted before the base fixture is torn down. The
// loop looks the window up afresh each time and ends once the lookup finds none.
class PreferencesOnDisplay : public OnDisplay<MainWindowTest> {
 protected:
  void TearDown() override {
    while (LWindow* prefs = LWindow::FindWindowByID(CPrefsWindow::kLayoutID)) delete prefs;
    OnDisplay<MainWindowTest>::TearDown();
  }
};

TEST_F(PreferencesOnDisplay, PrefOpensTheWindowWhereAClickAndReturnChangeAPreference) {
  CVellumixUI* ui = Build();
  ASSERT_NE(ui, nullptr);
  CPageAdvanced* page = ui->GetPageAdvanced();
  ASSERT_TRUE(prefstest::WithPrefButton(page, ui));
  // Starting from 0 makes the 1 read at the end proof that the edited record reached the store.
  SetCap(kCapAutoQuit, 0);
  ui->Show();
  vx::xtest::WindowsOnServer screen(*server_);
  ASSERT_NE(screen.Shown(ui), 0u);

  CPrefsWindow* prefs = prefstest::ClickPref(page);
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(GetWindowKind(prefs->GetMacWindow()), 19999);
  ASSERT_NE(screen.Shown(prefs), 0u);

  LPane* box = prefs->FindPaneByID(Fcc("aAuQ"));
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->GetValue(), 0);
  // The click travels through the display server, so its effect has to be pumped for rather than
  // read straight after the call.
  screen.ClickPane(prefs, "aAuQ");
  ASSERT_TRUE(screen.PumpUntil([&] { return box->GetValue() == 1; }));
  server_->Key("Return");
  EXPECT_TRUE(
      screen.PumpUntil([] { return LWindow::FindWindowByID(CPrefsWindow::kLayoutID) == nullptr; }));
  // The window is gone by now and box with it, so the outcome is read from the store.
  EXPECT_EQ(CCapMgr::GetCapValue(kCapAutoQuit, -1), 1u) << "the panel applied the record";
}

}  // namespace
