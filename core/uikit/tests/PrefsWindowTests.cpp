// The preferences window: the lamp-off field and arrows, the colour tools
// and profile popups, closing with and without "APre", the keys, the test
// button and the temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/MessageFormat.h"
#include "core/base/MessageQueue.h"
#include "core/device/CScanner.h"
#include "core/dialogs/CommandKeyAttachment.h"
#include "core/image/ColorMatching.h"
#include "core/image/tests/ProfileTestSupport.h"
#include "core/uikit/CPrefsWindow.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/LTabsControl.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/files/FullPath.h"
#include "platform/files/Volumes.h"
#include "platform/folders/Folders.h"
#include "platform/quickdraw/Text.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"

namespace {

namespace fs = std::filesystem;
using kit::PaneID;

// What the advanced panel would hear: the record of the one "APre".
class Applied : public LListener {
 public:
  void ListenToMessage(MessageT message, void* ioParam) override {
    // Other messages from the window are ignored, so the count is the number of accepted records.
    if (message != CPrefsWindow::kMsgApply) return;
    ++count;
    // Copied, because the tests read the record after the window has closed.
    record = *static_cast<SPrefsData*>(ioParam);
  }
  int count = 0;
  SPrefsData record{};
};

FSSpec FolderSpec(const std::string& path) {
  FSSpec record{};
  // A failed conversion is reported, but the helper still returns, since a function with a result
  // cannot use the fatal assertions.
  EXPECT_EQ(vx::FSSpecFromPath(path, &record), noErr) << path;
  return record;
}

std::string PathOf(const FSSpec& record) { return vx::PathFromFSSpec(record); }

// A colour scan on the glass with standard colour and the lamp-off time
// settable.
SPrefsData Record() {
  SPrefsData d{};
  d.colorMode = kColorModeColor8;
  d.colorSetting = kColorSettingAutoTone;
  d.previewType = 1;
  // A multiple of 4 between 4 and 56, so OK accepts it without a correction or an alert.
  d.lampOffCount = 12;
  d.lampOffSettable = true;
  d.silentModeSettable = true;
  d.highBitSettable = true;
  d.thumbnailSizeType = 1;
  // Has to be a folder that exists, as the window replaces one that is gone.
  d.tempFolder = FolderSpec(vx::UserTemporaryPath());
  return d;
}

class PrefsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    s.HoldClock();
    RegisterUIKitClasses();
    // Must exist before a window opens: the colour tab posts the filling of its popups to this
    // queue.
    sender = new CMessageSender;  // the controller's message queue
  }
  void TearDown() override {
    // A window closed by PressOK has deleted itself, and only the flag tells, since the pointer is
    // left as it was. Tests that close a window in another way set the pointer to null instead.
    if (w && !closed) delete w;
    // Lets pending events run out while the message queue still exists.
    s.Pump(2);
    delete sender;
  }

  // The creator's steps: the window under the top commander, its kind, the
  // Command-W attachment, a listener, the record, shown.
  CPrefsWindow* Open(const SPrefsData& d) {
    // The fixture remembers only the latest window, so a test that opens several has to dispose of
    // each before the next.
    w = dynamic_cast<CPrefsWindow*>(LWindow::CreateWindow(CPrefsWindow::kLayoutID, s.Top()));
    EXPECT_NE(w, nullptr);
    SetWindowKind(w->GetMacWindow(), kVXWindowKind);
    w->AddAttachment(new CDefaultCommandKeyAttachment(msg_KeyPress));
    // The listener is added before the window can be used, so no broadcast is missed.
    w->AddListener(&applied);
    w->Setup(d);
    w->Show();
    w->Select();
    return w;
  }
  void Tab(SInt32 tab) {
    auto* tabs = dynamic_cast<LTabsControl*>(w->FindPaneByID(4000));
    ASSERT_NE(tabs, nullptr);
    // Tabs count from 1: general, preview, colour and scanner. Setting the value makes the control
    // send its message as a click would.
    tabs->SetValue(tab);
  }
  std::string LampOff() {
    Str255 text;
    w->FindPaneByID(PaneID("OfEd"))->GetDescriptor(text);
    return vx::TextOfPString(text);
  }
  void SetLampOff(const std::string& text) {
    Str255 p;
    vx::SetPString(text, p);
    // Replaces the whole text without key presses, so even texts such as "-5" reach the check made
    // by OK.
    w->FindPaneByID(PaneID("OfEd"))->SetDescriptor(p);
  }
  LCommander* Field() { return dynamic_cast<LCommander*>(w->FindPaneByID(PaneID("OfEd"))); }
  static int Windows() {
    int n = 0;
    // Counts every window in the list, other tests' helpers included, so it is only useful as a
    // comparison before and after.
    for (WindowRef r = GetWindowList(); r; r = GetNextWindow(r)) ++n;
    return n;
  }
  bool Enabled(const char* id) { return w->FindPaneByID(PaneID(id))->IsEnabled(); }
  // Closes through OK; true when the window went.
  bool PressOK() {
    const int before = applied.count;
    s.Click(w, "pfOK");
    s.Pump(3);  // an alert before leaves an activation ahead of the click
    // Success is read from the broadcast and not from the window, which no longer exists once OK
    // has gone through. The flag stays set after that.
    closed = closed || applied.count > before;
    return applied.count > before;
  }
  size_t LampOffAlerts() {
    size_t n = 0;
    for (const auto& a : s.Alerts())
      if (a.message.find("lamp-off") != std::string::npos) ++n;
    return n;
  }

  kit::TestSession s{"uikit_tests.rsrc"};
  CMessageSender* sender = nullptr;
  CPrefsWindow* w = nullptr;
  bool closed = false;
  Applied applied;
};

TEST_F(PrefsWindow, OKCorrectsALampOffTimeOffTheStepOnceThenCloses) {
  Open(Record());
  Tab(4);
  // 13 is within the range but not a multiple of 4. The first OK only corrects it to 12 and keeps
  // the window open, so the user sees the new value; the second finds 12 and closes.
  SetLampOff("13");
  EXPECT_FALSE(PressOK());
  EXPECT_EQ(LampOff(), "12");
  EXPECT_EQ(LampOffAlerts(), 0u) << "a correction is no range error";
  ASSERT_TRUE(PressOK());
  EXPECT_EQ(applied.count, 1);
  EXPECT_EQ(applied.record.lampOffCount, 12u);
  EXPECT_EQ(applied.record.changedMask, kPrefsAcceptedWithOK);
}

TEST_F(PrefsWindow, LampOffTimesOutsideTheRangeAreReportedAndClamped) {
  Open(Record());
  Tab(4);
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {{"60", "56"}, {"2", "4"}, {"-5", "4"}, {"", "4"}};
  for (const auto& c : cases) {
    SetLampOff(c.typed);
    // The answer must be waiting before OK is pressed, because the alert is run while the click is
    // handled.
    s.Answer(1);
    const size_t before = LampOffAlerts();
    EXPECT_FALSE(PressOK()) << c.typed;
    EXPECT_EQ(LampOffAlerts(), before + 1) << c.typed;
    EXPECT_EQ(LampOff(), c.shown) << c.typed;
    // The field gets the keyboard back, so the corrected time can be typed over at once.
    EXPECT_EQ(LCommander::GetTarget(), Field()) << c.typed;
  }
}

TEST_F(PrefsWindow, LampOffArrowsStepByFourAfterAWait) {
  Open(Record());
  Tab(4);
  auto* arrows = dynamic_cast<LControl*>(w->FindPaneByID(PaneID("OfSp")));
  ASSERT_NE(arrows, nullptr);
  // A step goes to the next multiple of 4 in its direction: 13 goes up to 16 or down to 12, and 57
  // goes down to 56. Stepping on from 56 or 4 quietly stays there. An alert comes only when a
  // value already outside is stepped further out, as with 57 up or 2 down.
  const struct {
    const char* from;
    SInt32 step;
    const char* to;
    bool reported;
  } cases[] = {
      {"56", 1, "56", false},  {"4", -1, "4", false},  {"57", -1, "56", false},
      {"57", 1, "56", true},   {"12", 1, "16", false}, {"13", 1, "16", false},
      {"13", -1, "12", false}, {"2", -1, "4", true},   {"2", 1, "4", false},
  };
  for (const auto& c : cases) {
    SetLampOff(c.from);
    const size_t alerts = LampOffAlerts();
    if (c.reported) s.Answer(1);
    const UInt32 start = TickCount();
    // The arrows' value is the direction, 1 or -1. The handler sets it back to 0, so that the same
    // arrow is a change of value the next time.
    arrows->SetValue(c.step);
    // Twenty ticks are a third of a second, the least time between steps while an arrow is held.
    EXPECT_GE(TickCount() - start, 20u) << c.from;
    EXPECT_EQ(LampOff(), c.to) << c.from << " by " << c.step;
    EXPECT_EQ(LampOffAlerts() - alerts, c.reported ? 1u : 0u) << c.from << " by " << c.step;
    EXPECT_EQ(arrows->GetValue(), 0) << "the arrows go back to rest";
  }
}

TEST_F(PrefsWindow, WithoutTheLampOffSettingOKStillChecksTheDisabledField) {
  SPrefsData d = Record();
  d.lampOffSettable = false;
  // Differs from the layout's 12, so the test can tell whether OK returned the stored count or
  // read the field.
  d.lampOffCount = 40;
  Open(d);
  EXPECT_FALSE(Enabled("OfEd"));
  EXPECT_EQ(LampOff(), "12") << "the layout's text, which the check accepts";
  SetLampOff("70");
  s.Answer(1);
  EXPECT_FALSE(PressOK());
  // The clamping works on the disabled field too, and the window closes only at the second OK. The
  // record still keeps its own count.
  EXPECT_EQ(LampOff(), "56");
  ASSERT_TRUE(PressOK());
  EXPECT_EQ(applied.record.lampOffCount, 40u) << "not read from a field that cannot be set";
}

TEST_F(PrefsWindow, CancelAndItsKeysBroadcastNothing) {
  const struct {
    const char* how;
    char key;
    EventModifiers modifiers;
    UInt8 keyCode;
  } cases[] = {{"Cancel", 0, 0, 0},
               {"Escape", 0x1B, 0, 0x35},
               {"Command-period", '.', cmdKey, 0x2F},
               {"Command-W", 'w', cmdKey, 0x0D}};
  for (const auto& c : cases) {
    // Taken before the window opens, so an equal count afterwards means that the window has gone.
    const int before = Windows();
    Open(Record());
    // Changes two settings first, so that cancelling has something to throw away.
    UUI::SetValue(w, PaneID("Whit"), 1);
    UUI::SetValue(w, PaneID("FinS"), 1);  // the sound pane's choice goes too
    if (c.key) {
      // The key code goes along with the character. 0x0D as a key code is the W key, while as a
      // character it is Return.
      s.Key(c.key, c.keyCode, c.modifiers);
    } else {
      s.Click(w, "pfCL");
    }
    s.Pump(2);
    EXPECT_EQ(applied.count, 0) << c.how;
    EXPECT_EQ(Windows(), before) << c.how << " closes the window";
    // Removes a window that failed to close, so that it cannot upset the next case.
    if (Windows() != before) delete w;
    w = nullptr;
  }
}

TEST_F(PrefsWindow, ReturnAndEnterPressOKOnlyWhileTheWindowIsInFront) {
  // 0x0D is Return and 0x03 is Enter.
  for (char key : {char(0x0D), char(0x03)}) {
    Open(Record());
    s.Key(key);
    s.Pump(2);
    EXPECT_EQ(applied.count, 1) << int(key);
    EXPECT_EQ(applied.record.changedMask, kPrefsAcceptedWithOK);
    applied.count = 0;
    // The key closed the window without PressOK, so the closed flag is not set and the pointer has
    // to be cleared by hand.
    w = nullptr;
  }
  Open(Record());
  LWindow* other = LWindow::CreateWindow(CPrefsWindow::kLayoutID, s.Top());
  other->Show();
  other->Select();
  EventRecord key{};
  key.what = keyDown;
  key.message = 0x0D;
  // Handed straight to the rear window, since a normal key press would go to the one in front. The
  // window must check that it is in front before it presses OK.
  w->HandleKeyPress(key);
  s.Pump(1);
  EXPECT_EQ(applied.count, 0) << "another window is in front";
  delete other;
}

TEST_F(PrefsWindow, OKAfterNoChangeHandsBackTheRecordWithItsSettingsTidied) {
  SPrefsData d = Record();
  // Old bits in the mask must not come back: the record returns with the OK mark alone.
  d.changedMask = 0xFF;
  // This and the next three are values the window does not offer. Each falls back to its default:
  // auto tone, 1, 0 and 1. The valid flags after them come back unchanged.
  d.colorSetting = EColorSetting(7);
  d.previewType = 9;
  d.previewCropType = 3;
  d.thumbnailSizeType = 5;
  d.whiteFrame = true;
  d.silentMode = true;
  Open(d);
  EXPECT_EQ(s.Value(w, "aCSR"), 1);
  ASSERT_TRUE(PressOK());
  EXPECT_EQ(applied.count, 1);
  EXPECT_EQ(applied.record.changedMask, kPrefsAcceptedWithOK);
  EXPECT_EQ(applied.record.colorSetting, kColorSettingAutoTone);
  EXPECT_EQ(applied.record.previewType, 1u);
  EXPECT_EQ(applied.record.previewCropType, 0u);
  EXPECT_EQ(applied.record.thumbnailSizeType, 1u);
  EXPECT_TRUE(applied.record.whiteFrame);
  EXPECT_TRUE(applied.record.silentMode);
  EXPECT_EQ(PathOf(applied.record.tempFolder), vx::UserTemporaryPath());
}

TEST_F(PrefsWindow, TheFourthTabTakesTheLampOffFieldAndTheTestButtonOpensTheDialog) {
  Open(Record());
  Tab(4);
  // Showing the tab is enough to give the field the keyboard; no click is needed.
  EXPECT_EQ(LCommander::GetTarget(), Field());
  LWindow* dialog = nullptr;
  // Registered before the click, so that the dialog is caught when it opens. The test deletes the
  // dialog itself at the end.
  s.When(205, [&](LWindow* d) { dialog = d; });
  s.Click(w, "Test");
  s.Pump(1);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetWindowKind(dialog->GetMacWindow()), kVXWindowKind);
  delete dialog;
}

TEST_F(PrefsWindow, ColourToolsFollowTheModeTheLightPathAndTheLock) {
  // A locked record disables everything, whatever the mode. Otherwise standard colour is always
  // offered, ColorSync only in the two colour modes, and no colour everywhere but in black and
  // white and 16-bit grey film. Auto tone needs a mode other than black and white and the auto
  // tone setting. The profile popups need ColorSync both stored and offered, so grey with
  // ColorSync stored leaves them off.
  const struct {
    EColorMode mode;
    bool film;
    bool locked;
    EColorSetting setting;
    bool standard, colorSync, noColor, autoTone, profiles;
  } cases[] = {
      {kColorModeBlackWhite, false, false, kColorSettingAutoTone, true, false, false, false, false},
      {kColorModeGray8, false, false, kColorSettingAutoTone, true, false, true, true, false},
      {kColorModeGray16, true, false, kColorSettingAutoTone, true, false, false, true, false},
      {kColorModeColor8, false, false, kColorSettingAutoTone, true, true, true, true, false},
      {kColorModeColor16, true, false, kColorSettingColorSync, true, true, true, false, true},
      {kColorModeGray8, false, false, kColorSettingColorSync, true, false, true, false, false},
      {kColorModeColor8, false, true, kColorSettingColorSync, false, false, false, false, false},
      {kColorModeBlackWhite, false, true, kColorSettingAutoTone, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SPrefsData d = Record();
    d.colorMode = c.mode;
    d.isFilm = c.film;
    d.colorLocked = c.locked;
    d.colorSetting = c.setting;
    Open(d);
    const std::string at = std::to_string(int(c.mode)) + (c.film ? " film" : "") +
                           (c.locked ? " locked" : "") + " setting " +
                           std::to_string(int(c.setting));
    EXPECT_EQ(Enabled("aCSR"), c.standard) << at;
    EXPECT_EQ(Enabled("aCSC"), c.colorSync) << at;
    EXPECT_EQ(Enabled("NoCl"), c.noColor) << at;
    EXPECT_EQ(Enabled("aATA"), c.autoTone) << at;
    for (const char* id : {"SouT", "TarT", "aMni"}) EXPECT_EQ(Enabled(id), c.profiles) << at << id;
    // Each case needs a fresh window, because the record is read by Setup.
    delete w;
    w = nullptr;
  }
}

TEST_F(PrefsWindow, EachTabLooksAsDesigned) {
  const char* const names[4] = {"general", "preview", "color", "scanner"};
  SPrefsData d = Record();
  // A fixed folder, so that the path drawn on the preview tab is the same wherever the test runs.
  d.tempFolder = FolderSpec("/tmp");
  Open(d);
  for (SInt32 tab = 1; tab <= 4; ++tab) {
    Tab(tab);
    s.Pump(1);
    EXPECT_TRUE(s.MatchesGolden(w, std::string("core/uikit/tests/golden/prefs-") + names[tab - 1]))
        << names[tab - 1];
  }
}

TEST_F(PrefsWindow, HelpTagsOfTheScannersSettingsDependOnItsKind) {
  Open(Record());
  // The expectations are worked out from the same device fields, so the test holds for whichever
  // kind of scanner is set. The help tag of "aCoD" is ignored exactly when those of the lamp-off
  // panes are not.
  const bool lampOffKind = CScanner::GetDeviceType(kDeviceField2) != 0;
  const bool highBitKind = CScanner::GetDeviceType(kDeviceField4) != 0;
  const struct {
    const char* pane;
    bool ignored;
  } cases[] = {{"SiCk", lampOffKind},  {"OfEd", lampOffKind}, {"OfSp", lampOffKind},
               {"aCoD", !lampOffKind}, {"pBit", highBitKind}, {"Whit", true}};
  for (const auto& c : cases)
    EXPECT_EQ(w->GetIgnoreBalloonByPaneID(PaneID(c.pane)), c.ignored) << c.pane;
}

TEST_F(PrefsWindow, SilentModeAndHighBitFollowWhatTheScannerCanSet) {
  SPrefsData d = Record();
  d.silentModeSettable = false;
  d.silentMode = true;
  d.highBitSettable = false;
  d.applyHighBit = true;
  Open(d);
  EXPECT_FALSE(Enabled("SiCk"));
  // A silent mode that cannot be set is shown as off although the record has it on.
  EXPECT_EQ(s.Value(w, "SiCk"), 0);
  EXPECT_FALSE(Enabled("pBit"));
  // High bit differs from silent mode: the box is disabled but still shows the stored choice.
  EXPECT_EQ(s.Value(w, "pBit"), 1);
}

// Profiles installed in the local domain for the colour tab.
class PrefsProfiles : public PrefsWindow {
 protected:
  void SetUp() override {
    PrefsWindow::SetUp();
    // The variable must be set, since a string cannot be built from null. It is kept so that
    // TearDown can put it back.
    savedDomain_ = std::getenv("VELLUMIX_LOCAL_DOMAIN");
    const fs::path root = std::getenv("VELLUMIX_TEST_ROOT");
    local_ = root / "prefs-local";
    fs::remove_all(local_);
    profiles_ = local_ / "Library/ColorSync/Profiles";
    fs::create_directories(profiles_);
    // Removes the user's own profiles as well, because the tests count the menu items exactly.
    fs::remove_all(fs::path(std::getenv("XDG_DATA_HOME")) / "icc");
    setenv("VELLUMIX_LOCAL_DOMAIN", local_.c_str(), 1);
    // The three scanner profiles go to the source popup in this order as items 1 to 3. The monitor
    // profile is of the display class and belongs to the target popup.
    Install("a.icc", {.description = "Scanner A"});
    Install("b.icc", {.description = "Scanner B", .gamma = 1.8});
    Install("c.icc", {.description = "Scanner C", .gamma = 2.2});
    Install("m.icc", {.cls = cmsSigDisplayClass, .description = "Monitor"});
  }
  void TearDown() override {
    PrefsWindow::TearDown();
    // Restored only after the base has closed its window, so the window sees the same domain for
    // its whole life.
    setenv("VELLUMIX_LOCAL_DOMAIN", savedDomain_.c_str(), 1);
  }
  void Install(const std::string& name, const imagetest::SProfileSpec& profile) {
    const auto bytes = imagetest::MakeProfile(profile);
    std::ofstream(profiles_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  SCMMProfInfo Describe(const std::string& name) {
    SCMMProfInfo info{};
    // Only the file name is filled in; the rest is read from the installed file. The profile must
    // therefore be installed first.
    imagetest::SetName(info, name);
    EXPECT_EQ(GetProfileNameAndHeader(&info, 0), noErr) << name;
    return info;
  }
  SPrefsData ColorSync() {
    SPrefsData d = Record();
    d.colorSetting = kColorSettingColorSync;
    // The second of the three, so that finding it cannot be mistaken for falling back to the first
    // item.
    d.sourceProfile = Describe("b.icc");
    return d;
  }
  LPopupButton* Popup(const char* id) {
    return dynamic_cast<LPopupButton*>(w->FindPaneByID(PaneID(id)));
  }
  UInt16 Items(const char* id) { return CountMenuItems(Popup(id)->GetMacMenuH()); }

  std::string savedDomain_;
  fs::path local_, profiles_;
};

TEST_F(PrefsProfiles, TheColourTabFillsThePopupsOnceThroughTheQueue) {
  Open(ColorSync());
  EXPECT_EQ(Items("aSou"), 0) << "not filled before the colour tab shows";
  Tab(3);
  EXPECT_EQ(Items("aSou"), 0) << "filled at idle time, not during the tab's message";
  // Tab only queues the filling; this call carries it out.
  sender->DispatchMessage();
  EXPECT_EQ(Items("aSou"), 3);
  EXPECT_EQ(Items("aTar"), 2) << "the monitor profile and the system profile";
  EXPECT_EQ(Popup("aSou")->GetCurrentMenuItem(), 2) << "the stored profile";

  // A profile installed now shows only in a new window.
  Install("d.icc", {.description = "Scanner D", .gamma = 1.5});
  Tab(1);
  Tab(3);
  sender->DispatchMessage();
  EXPECT_EQ(Items("aSou"), 3);

  s.Click(w, "aCSR");
  s.Pump(3);
  // Standard colour empties both popups. Returning to ColorSync fills them from the list already
  // read, so there are 3 items again and not 4, although a fourth profile is installed by now.
  EXPECT_EQ(Items("aSou"), 0);
  EXPECT_EQ(Items("aTar"), 0);
  EXPECT_FALSE(Enabled("SouT"));
  s.Click(w, "aCSC");
  s.Pump(3);
  EXPECT_EQ(Items("aSou"), 3);
  EXPECT_EQ(Popup("aSou")->GetCurrentMenuItem(), 2) << "the same selection";
  EXPECT_TRUE(Enabled("SouT"));

  Popup("aSou")->SetCurrentMenuItem(3);
  ASSERT_TRUE(PressOK());
  EXPECT_EQ(applied.record.colorSetting, kColorSettingColorSync);
  const SCMMProfInfo c = Describe("c.icc");
  EXPECT_TRUE(EqualProfile(&applied.record.sourceProfile, &c));
}

TEST_F(PrefsProfiles, AStoredProfileIsFoundExactlyElseByFileNameElseTheFirst) {
  SCMMProfInfo byName = Describe("c.icc");
  // Flips one bit of the description, so the exact comparison fails while the file name still
  // matches.
  byName.description[1] ^= 1;  // the file was replaced by another profile
  SCMMProfInfo none = byName;
  imagetest::SetName(none, "gone.icc");
  const struct {
    SCMMProfInfo stored;
    SInt16 item;
  } cases[] = {{Describe("b.icc"), 2}, {byName, 3}, {none, 1}};
  for (const auto& c : cases) {
    SPrefsData d = ColorSync();
    d.sourceProfile = c.stored;
    Open(d);
    Tab(3);
    sender->DispatchMessage();
    EXPECT_EQ(Popup("aSou")->GetCurrentMenuItem(), c.item);
    delete w;
    w = nullptr;
  }
}

// The temporary folder.

class PrefsTempFolder : public PrefsWindow {
 protected:
  std::string Scratch(const std::string& name) {
    const std::string path = std::string(std::getenv("VELLUMIX_TEST_ROOT")) + "/" + name;
    // Clears what an earlier run left, so each test starts with an empty folder.
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
  }
};

TEST_F(PrefsTempFolder, AccessTestLeavesNoScratchFileAndReportsTheFirstError) {
  const std::string folder = Scratch("writable");
  // The check's own file name is already taken, which must neither fail the check nor leave the
  // old file behind.
  std::ofstream(folder + "/~VXCheck.tmp") << "left from a crash";
  EXPECT_EQ(CPrefsWindow::CheckFolderAccess(FolderSpec(folder)), noErr);
  EXPECT_FALSE(fs::exists(folder + "/~VXCheck.tmp"));

  for (OSErr fault : {OSErr(permErr), OSErr(dskFulErr)}) {
    // Makes just the next create or open fail. The check has to hand that error back unchanged.
    vx::files::FailNextCreateOrOpen(fault);
    EXPECT_EQ(CPrefsWindow::CheckFolderAccess(FolderSpec(folder)), fault);
    EXPECT_FALSE(fs::exists(folder + "/~VXCheck.tmp"));
  }
  // A real folder that refuses new files, so the check is also tried without an injected fault.
  EXPECT_NE(CPrefsWindow::CheckFolderAccess(FolderSpec("/proc/self")), noErr);
}

TEST_F(PrefsTempFolder, AChosenFolderIsShownOnlyWhenItCanTakeFiles) {
  const std::string good = Scratch("good folder");
  const std::string other = Scratch("other folder");
  Open(Record());
  Tab(2);
  // The folder is set before the click, because the chooser runs while the button's click is
  // handled.
  s.ChooseFile(good);
  s.Click(w, "TmpB");
  s.Pump(3);
  const std::string shown = s.Caption(w, "TmpF");
  EXPECT_NE(shown.find("good folder"), std::string::npos) << shown;

  // A full disk has its own wording, while the permission error is shown by its number.
  const struct {
    OSErr fault;
    const char* code;
  } cases[] = {{permErr, "(error -54)"}, {dskFulErr, "is full"}};
  for (const auto& c : cases) {
    vx::files::FailNextCreateOrOpen(c.fault);
    s.ChooseFile(other);
    s.Answer(1);
    const size_t alerts = s.Alerts().size();
    s.Click(w, "TmpB");
    s.Pump(3);
    ASSERT_EQ(s.Alerts().size(), alerts + 1);
    EXPECT_NE(s.Alerts().back().message.find(c.code), std::string::npos)
        << s.Alerts().back().message;
    // A refused folder leaves the caption alone. OK then returns the first folder, which shows
    // that the record was not changed either.
    EXPECT_EQ(s.Caption(w, "TmpF"), shown);
  }
  ASSERT_TRUE(PressOK());
  EXPECT_EQ(PathOf(applied.record.tempFolder), good);
}

TEST_F(PrefsTempFolder, ThePathIsCutInTheMiddleToThePaneLessTenPixels) {
  std::string deep = Scratch("a-long-folder-name-to-cut");
  // Each pass adds 27 characters, 162 in all: too wide for the pane.
  for (int i = 0; i < 6; ++i) deep += "/another-long-folder-name-" + std::to_string(i);
  fs::create_directories(deep);
  SPrefsData d = Record();
  d.tempFolder = FolderSpec(deep);
  Open(d);
  Tab(2);
  LPane* text = w->FindPaneByID(PaneID("TmpF"));
  const std::string shown = s.Caption(w, "TmpF");
  EXPECT_NE(shown, deep);
  EXPECT_EQ(shown.rfind("/", 0), 0u) << "the start stays: " << shown;
  EXPECT_NE(shown.find("-5"), std::string::npos) << "and the end: " << shown;
  SDimension16 size;
  text->GetFrameSize(size);
  Str255 p;
  vx::SetPString(shown, p);
  // Makes the pane's port current and then sets its text traits, since StringWidth measures with
  // whatever the current port holds.
  text->FocusDraw();
  UTextTraits::SetPortTextTraits(16010);
  EXPECT_LE(StringWidth(p), size.width - 10);
}

TEST_F(PrefsTempFolder, APathLongerThanATextStillShowsItsLastName) {
  std::string deep = Scratch("a-long-folder-name-to-cut");
  // The names add 326 characters, ten of 27 and two of 28, so the path exceeds the 255 that a
  // Str255 can hold. Cutting it off at 255 before shortening would lose the last name, "-11".
  for (int i = 0; i < 12; ++i) deep += "/another-long-folder-name-" + std::to_string(i);
  fs::create_directories(deep);
  ASSERT_GT(deep.size(), 255u);
  SPrefsData d = Record();
  d.tempFolder = FolderSpec(deep);
  Open(d);
  Tab(2);
  const std::string shown = s.Caption(w, "TmpF");
  EXPECT_EQ(shown.rfind("/", 0), 0u) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 3), "-11") << shown;
}

TEST_F(PrefsTempFolder, AFolderThatIsGoneShowsThePerUserTemporaryFolder) {
  const std::string gone = Scratch("gone");
  SPrefsData d = Record();
  // Taken while the folder still exists, because FolderSpec expects the conversion to succeed. The
  // record then points to a folder that is removed.
  d.tempFolder = FolderSpec(gone);
  fs::remove_all(gone);
  Open(d);
  ASSERT_TRUE(PressOK());
  EXPECT_EQ(PathOf(applied.record.tempFolder), vx::UserTemporaryPath());
}

TEST(PrefsTempFolderFilter, TheChooserHidesRootsOfRemovableOrReadOnlyVolumesAndServerFolders) {
  const std::string root = std::getenv("VELLUMIX_TEST_ROOT");
  fs::create_directories(root + "/mnt/sub");
  struct Case {
    const char* what;
    std::string path;
    // In the cases below the facts give the mount point second, followed by flags for server,
    // removable and read-only volumes.
    vx::files::VolumeFacts facts;
    bool writeable;
    NavFilterModes mode;
    bool shown;
  };
  const std::string mnt = root + "/mnt";
  // A root is a folder whose path equals the mount point. On the same removable volume "/mnt" is
  // hidden while "/mnt/sub" is shown. A server folder is hidden in mode 1 but shown in mode 4, the
  // popup.
  const Case cases[] = {
      {"plain folder", mnt + "/sub", {true, "/", false, false, false}, true, 0, true},
      {"removable root", mnt, {true, mnt, false, true, false}, true, 0, false},
      {"folder on removable", mnt + "/sub", {true, mnt, false, true, false}, true, 0, true},
      {"read-only root", mnt, {true, mnt, false, false, true}, true, 0, false},
      {"unwritable root", mnt, {true, mnt, false, false, false}, false, 0, false},
      {"server folder", mnt + "/sub", {true, mnt, true, false, false}, true, 1, false},
      {"server folder in the popup", mnt + "/sub", {true, mnt, true, false, false}, true, 4, true},
  };
  for (const Case& c : cases) {
    // The query is shared by the whole program. It refers to the current case, so it is replaced
    // on each pass and cleared after the loop, before the cases go out of scope.
    vx::files::SetVolumeQuery([&c](const std::string&) { return c.facts; });
    AEDesc item = kit::nav::MakeFSSDesc(FolderSpec(c.path));
    NavFileOrFolderInfo info{};
    info.isFolder = true;
    info.fileAndFolder.folderInfo.writeable = c.writeable;
    EXPECT_EQ(CPrefsWindow::TempFileFilter(&item, &info, nullptr, c.mode), c.shown) << c.what;
    // Each pass makes a new descriptor and has to release it.
    AEDisposeDesc(&item);
  }
  vx::files::SetVolumeQuery({});
}

}  // namespace
