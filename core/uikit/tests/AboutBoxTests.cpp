// The about box against the emulated scanner: the scanner's name, the
// device library's version after the layout's prefix (or the pane hidden),
// and closing by its button through the box's own event loop.
#include <gtest/gtest.h>

#include <string>

#include "core/device/DeviceLibraryBinding.h"
#include "core/uikit/AboutDlg.h"
#include "core/uikit/tests/OnTheEmulator.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/UEnvironment.h"
#include "platform/events/Events.h"

namespace {

// The trailing space counts: the tests append the version straight after it and compare the whole
// caption, as in "Device library version 1.06".
constexpr char kPrefix[] = "Device library version ";

class AboutBox : public OnTheEmulator {
 protected:
  // Finds the window by its layout ID after creating it, so a box that failed to open comes back
  // as null; callers assert on that before touching panes.
  LWindow* Open() {
    AboutDlg::CreateAboutDialog(&box);
    return LWindow::FindWindowByID(AboutDlg::kLayoutID);
  }
  LPane* Pane(LWindow* w, const char* id) { return w->FindPaneByID(kit::PaneID(id)); }

  AboutDlg box;
};

TEST_F(AboutBox, ShowsTheScannerAndTheLibraryVersionAfterThePrefix) {
  EXPECT_EQ(LCommander::GetTopCommander(), &box);
  EXPECT_TRUE(UEnvironment::HasFeature(env_HasAppearance));
  LWindow* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(GetWindowKind(w->GetMacWindow()), AboutDlg::kWindowKind);
  EXPECT_TRUE(w->IsVisible());
  EXPECT_EQ(s.Caption(w, "devN"), Item(16050, 4));
  EXPECT_EQ(s.Caption(w, "vLLD"), std::string(kPrefix) + "1.06");
  EXPECT_TRUE(Pane(w, "vLLD")->IsVisible());
  s.Pump(1);
  EXPECT_TRUE(s.MatchesGolden(w, "core/uikit/tests/golden/about-box"));
  AboutDlg::DeleteAboutDialog();
}

TEST_F(AboutBox, ReadsTheVersionInACycleOfItsOwnWhenTheLibraryIsNotBound) {
  // With the driver closed no library interface is bound, so the version shown below can only come
  // from a binding made while the box opens.
  scanner.CloseDriver();
  ASSERT_EQ(GetDeviceLibraryInterface(), nullptr);
  LWindow* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(s.Caption(w, "vLLD"), std::string(kPrefix) + "1.06");
  EXPECT_EQ(GetDeviceLibraryInterface(), nullptr) << "the library is let go again";
  AboutDlg::DeleteAboutDialog();
}

TEST_F(AboutBox, HidesTheVersionWhenItCannotBeRead) {
  struct Case {
    const char* what;
    bool controller;  // whether the controller holds a scanner
    const char* emulator;
  } cases[] = {
      {"the scanner is gone", true, "clock=virtual disconnect=1"},
      {"no scanner object", false, "clock=virtual"},
  };
  scanner.CloseDriver();  // the library's cycle reaches the device
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emu->Configure(c.emulator);
    // The second case leaves the emulated device connected and takes the scanner from the
    // controller instead, so each row has a single cause for the hidden pane.
    controller.Hold(c.controller ? &scanner : nullptr);
    LWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(Pane(w, "vLLD")->IsVisible());
    // The name is expected in both cases: it must not depend on reaching the device, unlike the
    // version.
    EXPECT_EQ(s.Caption(w, "devN"), Item(16050, 4));
    EXPECT_EQ(GetDeviceLibraryInterface(), nullptr);
    AboutDlg::DeleteAboutDialog();
    s.Pump(1);
  }
}

TEST_F(AboutBox, ItsButtonClosesItThroughTheBoxsOwnLoop) {
  box.Initialize();
  EXPECT_TRUE(box.IsTarget());
  LWindow* w = Open();
  ASSERT_NE(w, nullptr);
  s.Pump(1);
  ASSERT_TRUE(s.Click(w, "OK  "));
  EventRecord event{};
  for (int turn = 0; turn < 4; ++turn) {
    // When no event is waiting the record is cleared, so a turn never hands the box the previous
    // turn's event again; the box still gets its turn.
    if (!GetNextEvent(everyEvent, &event)) event = EventRecord{};
    box.ProcessNextEvent(event);
  }
  EXPECT_EQ(LWindow::FindWindowByID(AboutDlg::kLayoutID), nullptr);
}

TEST_F(AboutBox, OtherCommandsGoUpAndAMissingBoxIsNoFault) {
  AboutDlg::DeleteAboutDialog();  // none open
  LWindow* w = Open();
  ASSERT_NE(w, nullptr);
  // A command number the box does not handle must return false and leave the window open, while
  // its own close command returns true.
  EXPECT_FALSE(box.ObeyCommand(cmd_Close + 1000, nullptr));
  EXPECT_NE(LWindow::FindWindowByID(AboutDlg::kLayoutID), nullptr);
  EXPECT_TRUE(box.ObeyCommand(AboutDlg::kCmdCloseAbout, nullptr));
  s.Pump(1);
  EXPECT_EQ(LWindow::FindWindowByID(AboutDlg::kLayoutID), nullptr);
}

}  // namespace
