// The film scan progress dialog (window 210): the rows that apply to the
// scan and their texts, folding with the fold state kept in the settings
// file, the cut-down form without user interface, Cancel, and the
// controller's set-up of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/ColorModes.h"
#include "core/base/DriverFiles.h"
#include "core/base/MessageFormat.h"
#include "core/device/CScanner.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/Twain.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CScanDialog.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/URegistrar.h"
#include "platform/resources/Resources.h"
#include "platform/uitest/TestSession.h"

namespace fs = std::filesystem;

namespace {

// Ignores the film scan area, so the tests rely only on what the scanner stores, such as the
// correction settings and the scan error.
class TestScanner : public CScanner {
 public:
  void SetFilmScanArea(TRect<UInt32>&) override {}
};

// The controller of a film scan: its scan parameters are the test's.
class FilmController : public CIop {
 public:
  // The scanner is borrowed from the fixture, which declares it before the controller and so
  // destroys it afterwards.
  explicit FilmController(CScanner* scanner) { mScanner = scanner; }
  // Runs before the base destructor, which therefore finds no scanner and cannot act on one it
  // does not own.
  ~FilmController() override { mScanner = nullptr; }
  // Copies the test's values out on each call, so a test sets the fields of scanParam before the
  // dialog asks for its texts.
  void GetScanParam(SScanParam* param) override { *param = scanParam; }
  // Names the film dialog's window for each scan, whatever the light path; the last part of the
  // controller test relies on this for its reflective scan.
  SInt16 GetScanDlog() override { return CScanDialog::kLayoutID; }
  SScanParam scanParam;
};

// The capability must already exist in the store, so SetUp makes the capabilities first. The -1
// stands where other calls here give an item type such as TWTY_INT32.
void SetCap(TW_UINT32 id, UInt32 value) {
  CCapMgr::SetCapValue(id, static_cast<CapValue>(value), -1);
}

// XDG_CONFIG_HOME must be set before this is called, because a path cannot be built from a null
// pointer.
fs::path SettingsPath() {
  return fs::path(std::getenv("XDG_CONFIG_HOME")) / "Quillect 7100R" / "Quillect 7100R Prefs";
}

// The film type runs from 0 to 3 in these tests: 0 colour negative, 1 colour positive, 2
// monochrome negative, 3 monochrome positive. Types below 2 are thus the colour films.
struct Film {
  UInt32 type;
  SInt32 colorMode;
  UInt32 colorSetting;
};

class ScanDialog : public ::testing::Test {
 protected:
  // The order matters: classes are registered before a layout is built from them, and the store
  // gets its capabilities before SetCap changes them. Removing the settings file keeps a fold
  // state saved by one test from reaching the next.
  void SetUp() override {
    s.HoldClock();
    RegisterUIKitClasses();
    fs::remove(SettingsPath());
    store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
    // Light path 1 makes this a film scan, which the dialog fits its rows to; 0 is a reflective
    // scan.
    SetCap(ICAP_LIGHTPATH, 1);
    SetCap(kCapUIOffMode, 0);
    const long icons[] = {30100, 30200};
    iconDB.RegisterIcons(2, icons);
  }
  // Deletes the windows still listed in made, so a test that deletes a dialog itself must also
  // take it off the list, or it would be deleted twice.
  void TearDown() override {
    for (LWindow* w : made) delete w;
  }

  // Call this before Open, because the dialog chooses and fits its rows while it is being created.
  void SetFilm(const Film& film) {
    SetCap(kCapFilmType, film.type);
    SetCap(kCapColorMode, static_cast<UInt32>(film.colorMode));
    SetCap(kCapColorSetting, film.colorSetting);
  }
  // Returns null, and lists nothing in made, when the window is missing or of another class.
  // Callers therefore assert on the result before using it.
  CScanDialog* Open() {
    auto* d = dynamic_cast<CScanDialog*>(LWindow::CreateWindow(CScanDialog::kLayoutID, s.Top()));
    if (d) {
      made.push_back(d);
      d->Show();
    }
    return d;
  }
  // The dialog as its layout draws it, before any fitting.
  CScanDialog* OpenAsLaidOut() {
    // With the light path at 0 the dialog skips fitting, which gives the tests a full-height
    // window to measure against. The film path is put back at once, so the next Open fits its rows
    // again.
    SetCap(ICAP_LIGHTPATH, 0);
    CScanDialog* d = Open();
    SetCap(ICAP_LIGHTPATH, 1);
    return d;
  }
  static SInt16 Height(LPane* pane) {
    SDimension16 size;
    pane->GetFrameSize(size);
    return size.height;
  }
  // The pane is used without a null check, so the name must be one that the layout contains. The
  // result is in port coordinates, which lets two windows of the same layout be compared directly.
  static Rect Frame(LWindow* w, const char* pane) {
    Rect r{0, 0, 0, 0};
    w->FindPaneByID(kit::PaneID(pane))->CalcPortFrameRect(r);
    return r;
  }
  static bool Shown(LWindow* w, const char* pane) {
    return w->FindPaneByID(kit::PaneID(pane))->IsVisible();
  }
  // A click of its own, not the second of a double click.
  void ClickExpander(LWindow* w) {
    s.PumpTicks(60);
    // A failed assertion returns from this helper only; the calling test carries on with its next
    // line.
    ASSERT_TRUE(s.Click(w, "vExp"));
    s.Pump(1);
  }
  // The expander keeps its state in its user constant: 0 is folded, 1 is unfolded.
  static SInt32 Expander(LWindow* w) { return w->FindPaneByID(kit::PaneID("vExp"))->GetUserCon(); }

  // Members are built in this order and destroyed in reverse. The icon database reads CurResFile()
  // while being built, so the session and the framework resources come before it, and the
  // controller goes before the scanner it points to.
  kit::TestSession s{"uikit_tests.rsrc"};
  StBundleRes framework{kFrameworkBundleID};
  CCapMgr store;
  TestScanner scanner;
  FilmController iop{&scanner};
  CIconDB iconDB{Fcc("UIof"), CurResFile()};
  std::vector<LWindow*> made;
};

// Listed from top to bottom as they stand in the window; the check for gaps walks them in this
// order.
const char* const kRows[] = {"Mimv", "Mclv", "Mrev", "Musv", "Mmuv", "Mgcv", "Mggv"};

}  // namespace

TEST_F(ScanDialog, OnlyTheRowsThatApplyStayAndTheRowsBelowCloseUp) {
  struct Case {
    const char* name;
    Film film;
    bool dust, restoration;
    // Height lost against the unfitted layout. The dust row accounts for 41, the restoration row
    // for 23 and the second film-type line for 18. A monochrome negative in grey loses both rows,
    // 41 + 23 = 64; a colour negative with colour setting 1 loses 18 + 23 = 41.
    SInt16 shorter;
    // The grain row lies below everything that can be removed, so it rises by the full height
    // lost.
    SInt16 grainUp;
  };
  const Case cases[] = {
      {"monochrome negative in grey", {2, kColorModeGray8, 0}, false, false, 64, 64},
      {"colour negative, colour setting 1", {0, kColorModeColor8, 1}, true, false, 41, 41},
      {"colour positive, automatic tone", {1, kColorModeColor16, 0}, true, true, 18, 18},
      {"monochrome positive in colour", {3, kColorModeColor8, 0}, false, true, 41, 41},
  };
  // Stays open as the yardstick for all cases. It is the first entry in made, so the pop_back at
  // the end of each case removes only that case's dialog.
  CScanDialog* laidOut = OpenAsLaidOut();
  ASSERT_NE(laidOut, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFilm(c.film);
    CScanDialog* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Height(laidOut) - Height(d), c.shorter);
    EXPECT_EQ(Shown(d, "Mmuv"), c.dust);
    EXPECT_EQ(Shown(d, "Mgcv"), c.restoration);
    EXPECT_EQ(Frame(laidOut, "Mggv").top - Frame(d, "Mggv").top, c.grainUp);
    bool colourFilm = c.film.type < 2;
    // Colour film names take one line of the film-type row.
    EXPECT_EQ(Height(laidOut->FindPaneByID(kit::PaneID("Mimg"))) -
                  Height(d->FindPaneByID(kit::PaneID("Mimg"))),
              colourFilm ? 18 : 0);
    EXPECT_EQ(Frame(laidOut, "Mclv").top - Frame(d, "Mclv").top, colourFilm ? 18 : 0);
    // The rows left stand one below the other without gaps.
    SInt16 bottom = Frame(d, "Mimv").top;
    for (const char* row : kRows) {
      // A hidden row leaves bottom unchanged, so the next visible row must begin where the last
      // visible one ended.
      if (!Shown(d, row)) continue;
      EXPECT_EQ(Frame(d, row).top, bottom) << row;
      bottom = Frame(d, row).bottom;
    }
    delete d;
    made.pop_back();
  }
}

TEST_F(ScanDialog, TheJapaneseLayoutTakesWholeRowsOnly) {
  // Has to be open before either window is created, since both are built from its layout.
  SInt16 japanese = vx::OpenResourceFile(UIKIT_JAPANESE, false);
  ASSERT_NE(japanese, -1);
  SetFilm({0, kColorModeColor8, 1});
  CScanDialog* laidOut = OpenAsLaidOut();
  CScanDialog* d = Open();
  ASSERT_NE(d, nullptr);
  // Only the restoration row's 23 goes. The film-type row keeps its full height here, so the 18
  // that colour film saves in the other layout is not taken and the colour row stays put.
  EXPECT_EQ(Height(laidOut) - Height(d), 23);
  EXPECT_FALSE(Shown(d, "Mgcv"));
  EXPECT_EQ(Frame(laidOut, "Mggv").top - Frame(d, "Mggv").top, 23);
  EXPECT_EQ(Frame(laidOut, "Mclv").top, Frame(d, "Mclv").top);
  EXPECT_EQ(d->GetSeparatlocation(), 170 - 23);
  CloseResFile(japanese);
}

TEST_F(ScanDialog, FoldingRoundTripsThroughTheSettingsFile) {
  SetFilm({2, kColorModeGray8, 0});  // two rows go: 64 of the 218 below the separator
  CScanDialog* d = Open();
  ASSERT_NE(d, nullptr);
  const SInt16 unfolded = Height(d);
  const Rect grain = Frame(d, "Mggv");
  // Reads the saved state as a big-endian 32-bit number, or "none" if the file or the resource
  // cannot be read. The bytes start as 9 so that a read that filled in nothing could not pass for
  // a saved 0.
  auto saved = [] {
    FSSpec file;
    UInt8 bytes[4] = {9, 9, 9, 9};
    if (GetPrefFileSpec(&file, false) != noErr ||
        !GetResource(file, Fcc("Info"), 210, bytes, sizeof bytes))
      return std::string("none");
    return std::to_string(UInt32(bytes[0]) << 24 | UInt32(bytes[1]) << 16 | UInt32(bytes[2]) << 8 |
                          bytes[3]);
  };

  // Nothing saved yet: folded, and saved as folded.
  d->InitialProgressForm();
  EXPECT_EQ(Expander(d), 0);
  // Of the 218 below the separator, 64 went in fitting, so folding takes off the remaining 154.
  EXPECT_EQ(Height(d), unfolded - (218 - 64)) << "the window ends at the separator";
  EXPECT_EQ(saved(), "0");

  ClickExpander(d);
  EXPECT_EQ(Expander(d), 1);
  EXPECT_EQ(Height(d), unfolded);
  EXPECT_EQ(saved(), "1");
  ClickExpander(d);
  EXPECT_EQ(Height(d), unfolded - (218 - 64));
  EXPECT_EQ(saved(), "0");
  ClickExpander(d);
  EXPECT_EQ(Height(d), unfolded);
  Rect again = Frame(d, "Mggv");
  EXPECT_EQ(again.top, grain.top);
  EXPECT_EQ(again.bottom, grain.bottom);
  EXPECT_FALSE(Shown(d, "Mmuv")) << "the rows stay as fitted";

  // The next scan's dialog opens as the user left it.
  CScanDialog* next = Open();
  // The last click saved 1, so this dialog has to come up unfolded at full height.
  next->InitialProgressForm();
  EXPECT_EQ(Expander(next), 1);
  EXPECT_EQ(Height(next), unfolded);
}

// The fold state is whatever the settings file holds: anything not 0 is
// unfolded with the expander at 1, and what cannot be read is folded and
// written again as such.
TEST_F(ScanDialog, ASavedStateReadsAsFoldedOrUnfolded) {
  struct Case {
    const char* name;
    std::vector<UInt8> saved;
    SInt32 expander;
    const char* after;  // the state the settings file then holds
  };
  // The short entry has a non-zero byte, so taking its two bytes as a state would wrongly unfold
  // the dialog. The last entry is 0x80000100: it counts as unfolded, and the file keeps that value
  // instead of having it rewritten as 1.
  const Case cases[] = {
      {"cut short", {0, 1}, 0, "0"},
      {"folded", {0, 0, 0, 0}, 0, "0"},
      {"unfolded", {0, 0, 0, 1}, 1, "1"},
      {"another non-zero value", {0x80, 0, 1, 0}, 1, "80000100"},
  };
  SetFilm({0, kColorModeColor8, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FSSpec file;
    ASSERT_EQ(GetPrefFileSpec(&file, true), noErr);
    ASSERT_TRUE(SetResource(file, Fcc("Info"), 210, c.saved.data(), Size(c.saved.size())));
    CScanDialog* d = Open();
    ASSERT_NE(d, nullptr);
    // Measured before InitialProgressForm, which may fold the window.
    const SInt16 unfolded = Height(d);
    d->InitialProgressForm();
    EXPECT_EQ(Expander(d), c.expander);
    // This film keeps both optional rows and loses only the 18 of the film-type line, so folding
    // removes 218 - 18 = 200.
    EXPECT_EQ(Height(d), c.expander ? unfolded : unfolded - (218 - 18));
    UInt8 bytes[4] = {};
    ASSERT_TRUE(GetResource(file, Fcc("Info"), 210, bytes, sizeof bytes));
    // Room for eight hex digits and the terminating null. The format does not pad, so a state of 1
    // reads "1".
    char held[9];
    std::snprintf(
        held, sizeof held, "%X",
        UInt32(bytes[0]) << 24 | UInt32(bytes[1]) << 16 | UInt32(bytes[2]) << 8 | bytes[3]);
    EXPECT_STREQ(held, c.after);
    // The expander then folds it as from any unfolded state.
    if (c.expander) {
      d->OnTransformProgDialog();
      EXPECT_EQ(Expander(d), 0);
      EXPECT_EQ(Height(d), unfolded - (218 - 18));
    }
    delete d;
    made.pop_back();
  }
}

TEST_F(ScanDialog, ASettingsFileThatCannotBeFoundStartsFoldedAndOnlyASaveFails) {
  SetFilm({0, kColorModeColor8, 0});
  CScanDialog* d = Open();
  ASSERT_NE(d, nullptr);
  const SInt16 unfolded = Height(d);
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  std::string home = std::getenv("XDG_CONFIG_HOME");
  setenv("XDG_CONFIG_HOME", "/dev/null", 1);  // no folder can be made there
  EXPECT_NO_THROW(d->InitialProgressForm());
  EXPECT_EQ(Expander(d), 0);
  EXPECT_EQ(Height(d), unfolded - (218 - 18));
  // Unfolding changes the window first and saves afterwards, so the failed save throws with the
  // new height already in place.
  EXPECT_ANY_THROW(d->OnTransformProgDialog());
  EXPECT_EQ(Height(d), unfolded) << "the fold itself has happened";
  // The environment belongs to the whole process, so later tests need the old folder back. The
  // checks above are EXPECTs, which do not leave the test early and skip this.
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
}

namespace {
// Takes expected wording from the string lists themselves, so the tests check which entry is shown
// and not its text. Indexes count from 1.
std::string Item(ResIDT list, SInt16 index) {
  Str255 text;
  GetIndString(text, list, index);
  return vx::TextOfPString(text);
}
}  // namespace

TEST_F(ScanDialog, TheRowsShowTheScansSettings) {
  struct Case {
    const char* name;
    Film film;
    UInt8 advanced;
    SInt16 unsharp;
    SInt32 dust;
    bool restorationBlock;
    UInt32 restoration;
    EGercG grain;
    std::vector<std::string> texts;  // "Mimg" to "Mgeg"
  };
  // In simple mode the film name is entry type + 1 of list 17022, so type 3 gives entry 4. The
  // dust text is likewise entry dust + 1 of list 17010. Without a work area the restoration level
  // is ignored: the third case sets level 3 and still expects entry 4, the same text as grain
  // correction off.
  const Case cases[] = {
      {"colour negative, advanced mode",
       {0, kColorModeColor16, 0},
       1,
       1,
       0,
       true,
       1,
       kGercGHigh,
       {Item(17015, 1), Item(17021, 4), "2400 " + Item(17008, 1), Item(17012, 1), Item(17010, 1),
        Item(17010, 3), Item(17010, 1)}},
      {"monochrome positive, simple mode, corrections off",
       {3, kColorModeGray16, 0},
       0,
       0,
       3,
       true,
       2,
       kGercGOff,
       {Item(17022, 4), Item(17021, 2), "2400 " + Item(17008, 1), Item(17012, 2), Item(17010, 4),
        Item(17010, 4), Item(17010, 4)}},
      {"restoration without its work area",
       {1, kColorModeColor8, 0},
       0,
       0,
       1,
       false,
       3,
       kGercGLow,
       {Item(17022, 2), Item(17021, 3), "2400 " + Item(17008, 1), Item(17012, 2), Item(17010, 2),
        Item(17010, 4), Item(17010, 3)}},
  };
  // In the same order as the texts of each case, which are matched by index.
  const char* const values[] = {"Mimg", "Mclr", "Mres", "Musm", "Mmur", "Mgec", "Mgeg"};
  CCapMgr::SetCapValue(ICAP_XRESOLUTION, 2400, TWTY_INT32);
  // The cases differ only in whether the scanner is given this block or null; its contents are not
  // set.
  UInt8 workArea[16] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFilm(c.film);
    SetCap(kCapGercC, c.restoration);
    iop.scanParam.unsharpMask = c.unsharp;
    iop.scanParam.removeDust = c.dust;
    scanner.SetGercC(c.restorationBlock ? workArea : nullptr);
    scanner.SetGercG(c.grain);
    CScanDialog* d = Open();
    ASSERT_NE(d, nullptr);
    d->SetAdvancedMode(c.advanced);
    d->InitialProgressText();
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(s.Caption(d, values[i]), c.texts[i]) << values[i];
    Str255 text;
    EXPECT_FALSE(d->GetFScanprogInfo(Fcc("Prog"), text));
    delete d;
    made.pop_back();
  }
  // The block is local to this test while the scanner lives on in the fixture, so the scanner must
  // let go of it first.
  scanner.SetGercC(nullptr);
}

TEST_F(ScanDialog, WithoutUserInterfaceOnlyTheProgressPartStays) {
  // Set before Open, because the cut-down height is already checked straight after creation.
  SetCap(kCapUIOffMode, 1);
  SetFilm({0, kColorModeColor8, 0});
  CScanDialog* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Height(d), Frame(d, "MlnD").bottom + 2);
  d->InitialProgressForm();
  d->InitialProgressText();
  // The form step must not fold this window: it still ends 2 pixels below the line pane.
  EXPECT_EQ(Height(d), Frame(d, "MlnD").bottom + 2);
  EXPECT_EQ(s.Caption(d, "Mimg"), "") << "the rows are not filled";
  EXPECT_EQ(s.Caption(d, "Mres"), "");
}

TEST_F(ScanDialog, CancelRecordsAUserCancelOfTheScan) {
  SetFilm({0, kColorModeColor8, 0});
  CScanDialog* d = Open();
  ASSERT_NE(d, nullptr);
  d->InitialProgressForm();
  d->InitialProgressText();
  ASSERT_TRUE(s.Click(d, "SCaB"));
  s.Pump(1);
  // -128 is the classic Mac OS result code for a cancel by the user.
  EXPECT_EQ(scanner.GetScanError(), -128);
}

namespace {
// The film scan dialog, noting the controller's calls.
class NotingScanDialog : public CScanDialog {
 public:
  explicit NotingScanDialog(LStream* inStream) : CScanDialog(inStream) {}
  // Notes the call and then passes it to the real dialog, as the other overrides do, so the window
  // still behaves normally.
  void SetAdvancedMode(UInt8 inAdvanced) override {
    calls.push_back("SetAdvancedMode " + std::to_string(inAdvanced));
    CScanDialog::SetAdvancedMode(inAdvanced);
  }
  void InitialProgressForm() override {
    calls.push_back("InitialProgressForm");
    CScanDialog::InitialProgressForm();
  }
  void InitialProgressText() override {
    calls.push_back("InitialProgressText");
    CScanDialog::InitialProgressText();
  }
  // Static because the controller creates the window and the test never holds the instance. It
  // outlives each window, so the test clears it before each step.
  static std::vector<std::string> calls;
};
std::vector<std::string> NotingScanDialog::calls;
}  // namespace

TEST_F(ScanDialog, TheControllerSetsUpTheFilmDialogInOrder) {
  // Takes over the class ID that SetUp registered for the real dialog, so the window built from
  // the layout becomes the noting one. It must come before the controller creates the window.
  RegisterClassID_(NotingScanDialog, CScanDialog::class_ID);
  SetCap(CAP_INDICATORS, 1);
  SetFilm({0, kColorModeColor8, 0});
  NotingScanDialog::calls.clear();
  ASSERT_EQ(iop.CreateProgressWindow(1), noErr);
  EXPECT_EQ(NotingScanDialog::calls,
            (std::vector<std::string>{"SetAdvancedMode 0", "InitialProgressForm",
                                      "InitialProgressText"}));
  // Active while the rest of the desktop is not: its Cancel and its
  // expander take the person's clicks.
  EXPECT_TRUE(LWindow::FindWindowByID(CScanDialog::kLayoutID)->IsActive());
  // A second image of the scan: the texts only.
  NotingScanDialog::calls.clear();
  // The window from the first call is still open, so the controller sets neither the mode nor the
  // form again.
  ASSERT_EQ(iop.CreateProgressWindow(1), noErr);
  EXPECT_EQ(NotingScanDialog::calls, std::vector<std::string>{"InitialProgressText"});
  // Closed here so that the reflective case below starts without a window.
  iop.CloseProgressWindow();

  // A reflective scan's dialog is left as it is.
  SetCap(ICAP_LIGHTPATH, 0);
  NotingScanDialog::calls.clear();
  ASSERT_EQ(iop.CreateProgressWindow(1), noErr);
  EXPECT_TRUE(NotingScanDialog::calls.empty());
  iop.CloseProgressWindow();
}

TEST_F(ScanDialog, FoldedAndUnfoldedAsTheUserSeesThem) {
  SetFilm({2, kColorModeGray16, 0});
  CCapMgr::SetCapValue(ICAP_XRESOLUTION, 3200, TWTY_INT32);
  iop.scanParam.unsharpMask = 1;
  scanner.SetGercG(kGercGMiddle);
  CScanDialog* d = Open();
  ASSERT_NE(d, nullptr);
  d->SetAdvancedMode(1);
  d->InitialProgressForm();
  d->InitialProgressText();
  // Draws any pending changes now, so the picture compared is up to date.
  d->UpdatePort();
  EXPECT_TRUE(s.MatchesGolden(d, "core/uikit/tests/golden/film-scan-progress-folded"));
  ClickExpander(d);
  d->UpdatePort();
  EXPECT_TRUE(s.MatchesGolden(d, "core/uikit/tests/golden/film-scan-progress-unfolded"));
}
