// The window's records in the settings file: the window record and the
// simple page's record ("uInf" 0 and 1), the reserve words of the preview
// file, and the user's custom output sizes, written and read back through the
// real window on the emulated scanner.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/advanced/AdvItems.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/DriverFiles.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CCustomItemWindow.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/SettingsRecords.h"
#include "core/mainwindow/UserFiles.h"
#include "core/mainwindow/tests/FilesTestAccess.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/tone/CToneWindow.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CInfoWindow.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/URegistrar.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"
#include "platform/windowmgr/MenuBar.h"

namespace {

using Access = CVellumixUIFilesTestAccess;

// The scanner's view of its film unit, as an unplugged one would leave it.
class FilmUnitSwitch : public CScanner {
 public:
  // The member is named through the derived class, which gives access to it, but the resulting
  // pointer has type UInt8 CScanner::* and so works on a plain CScanner. No FilmUnitSwitch object
  // is needed.
  static void Set(CScanner* scanner, bool enabled) {
    UInt8 CScanner::*flag = &FilmUnitSwitch::mEnableFAU;
    scanner->*flag = enabled ? 1 : 0;
  }
};

constexpr ResType kUiInfo = Fcc("uInf");
constexpr ResIDT kBareWindowID = 9100;

// Reads one resource from the settings file alone, as Get1Resource looks only in the current
// resource file. A missing file, a missing resource and an empty resource all give an empty
// vector, so a caller cannot tell them apart.
std::vector<UInt8> SettingResource(ResType type, ResID id) {
  FSSpec location;
  std::vector<UInt8> bytes;
  if (GetPrefFileSpec(&location, false) != noErr) return bytes;
  // The current resource file is global state that the window's own code also depends on, so it is
  // noted here and put back after the close.
  const SInt16 current = CurResFile();
  const SInt16 ref = FSpOpenResFile(&location, fsRdPerm);
  if (ref == -1) return bytes;
  UseResFile(ref);
  if (Handle h = Get1Resource(type, id)) {
    if (GetHandleSize(h) > 0)
      bytes.assign(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
    ReleaseResource(h);
  }
  CloseResFile(ref);
  UseResFile(current);
  return bytes;
}

// Stores raw bytes just as given, so callers pass records already in file order. A failed ASSERT
// leaves only this helper; the calling test goes on.
void PutSettingResource(ResType type, ResID id, const std::vector<UInt8>& bytes) {
  FSSpec location;
  ASSERT_EQ(GetPrefFileSpec(&location, true), noErr);
  ASSERT_TRUE(SetResource(location, type, id, bytes.data(), Size(bytes.size())));
}

// Builds the real window for each test and keeps its advanced panel at hand. The tests set state
// through the access class, save or store a record, disturb the state, load again and compare.
class SettingsFile : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_NE(Build(), nullptr);
    advMain = w->GetPageAdvanced()->GetAdvMain();
    ASSERT_NE(advMain, nullptr);
    // Enabled without its window, the driver would save nothing.
    SetCap(kCapUIOffMode, 0);
  }

  // The window's own record in file order.
  std::vector<UInt8> WindowRecord() {
    // The handle starts empty and GetUIInfo gives it its size. The swap then works in place, so
    // the bytes are copied only after it. Nothing is written to the file, which lets a test alter
    // the record before storing it.
    Handle h = NewHandle(0);
    EXPECT_TRUE(w->GetUIInfo(h));
    w->GetUIInfoSwapHostToBig(h);
    std::vector<UInt8> bytes(reinterpret_cast<UInt8*>(*h),
                             reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
    DisposeHandle(h);
    return bytes;
  }

  // Tone windows from a bare layout, in the window's six places.
  void MakeToneWindows() {
    // Ties the tone window class to the class ID of the plain window, so the bare layout yields
    // CToneWindow objects and the cast below succeeds.
    RegisterClassID_(CToneWindow, CVXWindow::class_ID);
    for (int i = 0; i < 6; ++i) {
      auto* tone = dynamic_cast<CToneWindow*>(LWindow::CreateWindow(kBareWindowID, s->Top()));
      ASSERT_NE(tone, nullptr);
      // Widths run 100, 110 up to 150, so a position worked out from the wrong window's width
      // shows up in the cascade test.
      tone->ResizeWindowTo(SInt16(100 + 10 * i), 80);
      tones.emplace_back(tone);
      Access::ToneWindow(w, i) = tone;
    }
  }
  void TearDown() override {
    // The window holds plain pointers to tone windows that the vector owns. They are cleared
    // before the vector deletes the windows, and both happen before the base fixture takes the
    // main window down.
    for (int i = 0; i < 6; ++i)
      if (w) Access::ToneWindow(w, i) = nullptr;
    tones.clear();
    MainWindowTest::TearDown();
  }

  CAdvMain* advMain = nullptr;
  std::vector<std::unique_ptr<CToneWindow>> tones;
};

TEST_F(SettingsFile, SavingWritesTheWindowRecordInItsByteLayout) {
  // The second argument lands in the high half: 100 * 65536 + 150 = 6553750, the word expected at
  // byte 128.
  Access::SavedScale(w) = MakeUInt32_(150, 100);
  SetCap(kCapFilmType, 2);
  advMain->SetAdvPurposeItemID(0x1122334455667788ull);
  advMain->SetAdvOutPutItemID(0x0102030405060708ull);
  CInfoWindow* palette = w->GetInfoWindow();
  ASSERT_NE(palette, nullptr);
  palette->SetAlwaysOnTop(false);
  palette->MoveWindowTo(300, 200);
  w->SaveSettingUIFile(true);

  const std::vector<UInt8> r = SettingResource(kUiInfo, 0);
  ASSERT_EQ(r.size(), 732u);
  const UInt8* b = r.data();
  EXPECT_EQ(vx::LoadBe32(b), 162u);
  EXPECT_EQ(b[4], 1);  // an English interface
  EXPECT_EQ(vx::LoadBe32(b + 128), 6553750u);
  // Light path and film type are checked as little-endian words, unlike the big-endian words
  // around them. A reader of the record has to treat these two differently.
  EXPECT_EQ(vx::LoadLe32(b + 132), UInt32(CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1)));
  EXPECT_EQ(vx::LoadLe32(b + 136), 2u);
  // A 64-bit item ID is stored low word first, each word big-endian: 0x1122334455667788 gives
  // 0x55667788 at byte 192 and 0x11223344 at byte 196.
  EXPECT_EQ(vx::LoadBe32(b + 192), 0x55667788u);
  EXPECT_EQ(vx::LoadBe32(b + 196), 0x11223344u);
  EXPECT_EQ(vx::LoadBe32(b + 200), 0x05060708u);
  EXPECT_EQ(vx::LoadBe32(b + 204), 0x01020304u);
  Rect at;
  palette->GetGlobalBounds(at);
  // Byte 726 is the palette's always-on-top flag, cleared above. Its place follows as two signed
  // 16-bit values, left before top, the reverse of the order in a Rect.
  EXPECT_EQ(b[726], 0);
  EXPECT_EQ(SInt16(vx::LoadBe16(b + 728)), at.left);
  EXPECT_EQ(SInt16(vx::LoadBe16(b + 730)), at.top);
  // The simple page's record comes from the page, written beside it.
  const std::vector<UInt8> simple = SettingResource(kUiInfo, 1);
  ASSERT_EQ(simple.size(), sizeof(SSimpleUiInfo));
  EXPECT_EQ(vx::LoadBe32(simple.data()), kSimpleUiInfoVersion);
}

// Runs in three stages: set distinct values and save, overwrite them in memory, then load. A value
// that the load failed to restore would keep its overwritten state and fail the comparison.
TEST_F(SettingsFile, ReopeningRestoresWhatWasSaved) {
  Access::Advanced(w) = true;
  Access::SavedScale(w) = MakeUInt32_(150, 120);
  Access::Swap(w) = SSavedSwapMode{0x40000123, 1, {0, 0, 0}};
  advMain->SetAdvPurposeItemID(0x1122334455667788ull);
  advMain->SetAdvOutPutItemID(0x0102030405060708ull);
  // The slots get dust 1, 2, 3, then 2, 1, 0 and 0, 1, 0 for the other two memories, so slots that
  // are mixed up or shifted are noticed.
  for (unsigned long i = 0; i < 3; ++i) {
    advMain->SetReMoveDustItem(i, ERemoveDust(i + 1));
    advMain->SetGercCItem(i, EGercC(2 - i));
    advMain->SetGercGItem(i, EGercG(i % 2));
  }
  w->ResizeWindowTo(900, 700);
  w->MoveWindowTo(120, 90);
  Rect saved;
  w->GetGlobalBounds(saved);
  if (LPane* expander =
          w->FindPaneByID(Fcc("Vie4"))
              ? dynamic_cast<LView*>(w->FindPaneByID(Fcc("Vie4")))->FindPaneByID(Fcc("vExp"))
              : nullptr)
    expander->SetUserCon(1);
  // Gives null when the section or its expander is absent from the layout; the loops below skip
  // such a section instead of failing.
  auto expanderOf = [&](PaneIDT section) -> LPane* {
    auto* view = dynamic_cast<LView*>(w->FindPaneByID(section));
    return view ? view->FindPaneByID(Fcc("vExp")) : nullptr;
  };
  const PaneIDT sections[] = {Fcc("Vie3"), Fcc("Vie4"), Fcc("Vie5")};
  SInt32 expanded[3] = {};
  // The states are read back from the controls, not assumed, because only the middle section was
  // opened by the test.
  for (int i = 0; i < 3; ++i)
    if (LPane* expander = expanderOf(sections[i])) expanded[i] = expander->GetUserCon();
  w->SaveSettingUIFile(false);
  const std::vector<UInt8> written = SettingResource(kUiInfo, 0);
  ASSERT_EQ(written.size(), 732u);
  EXPECT_EQ(vx::LoadBe16(written.data() + 716), w->FindPaneByID(Fcc("Vie4")) ? 1 : 0);

  // Everything is reset to something else before the load. Where the saved value was already 0, as
  // in slot 2 of the second memory, the reset changes nothing, and the nonzero slots carry the
  // proof.
  Access::Advanced(w) = false;
  Access::SavedScale(w) = MakeUInt32_(100, 100);
  Access::Swap(w) = SSavedSwapMode{};
  advMain->SetAdvPurposeItemID(0);
  advMain->SetAdvOutPutItemID(0);
  for (unsigned long i = 0; i < 3; ++i) {
    advMain->SetReMoveDustItem(i, ERemoveDust(0));
    advMain->SetGercCItem(i, EGercC(0));
    advMain->SetGercGItem(i, EGercG(0));
  }
  // Each section is flipped to the opposite of its saved state, so both opening and closing must
  // come from the record.
  for (int i = 0; i < 3; ++i)
    if (LPane* expander = expanderOf(sections[i])) expander->SetUserCon(expanded[i] ? 0 : 1);
  w->MoveWindowTo(400, 300);
  w->LoadSettingFile();

  EXPECT_TRUE(w->IsAdvancedMode());
  EXPECT_EQ(Access::SavedScale(w), MakeUInt32_(150, 120));
  EXPECT_EQ(Access::Swap(w).itemID, 0x40000123u);
  EXPECT_EQ(Access::Swap(w).swap, 1);
  EXPECT_EQ(advMain->GetAdvPurposeItemID(), 0x1122334455667788ull);
  EXPECT_EQ(advMain->GetAdvOutPutItemID(), 0x0102030405060708ull);
  // The three correction memories go back to the panel slot by slot.
  for (unsigned long i = 0; i < 3; ++i) {
    EXPECT_EQ(advMain->GetReMoveDustItem(i), UInt32(i + 1)) << i;
    EXPECT_EQ(advMain->GetGercCItem(i), UInt32(2 - i)) << i;
    EXPECT_EQ(advMain->GetGercGItem(i), UInt32(i % 2)) << i;
  }
  Rect bounds;
  w->GetGlobalBounds(bounds);
  EXPECT_EQ(TRect<SInt16>(bounds), TRect<SInt16>(saved));
  // Each section is opened or closed as stored.
  for (int i = 0; i < 3; ++i)
    if (LPane* expander = expanderOf(sections[i]))
      EXPECT_EQ(expander->GetUserCon() != 0, expanded[i] != 0) << i;
}

TEST_F(SettingsFile, TheFrameDetectionAreaIsKeptOnFilmOnly) {
  // A Rect lists top, left, bottom, right. As four 32-bit words from byte 140 that puts the top,
  // 10, at 140 and the right edge, 400, at 152.
  const TRect<long> area(Rect{10, 20, 300, 400});
  for (SInt32 lightPath : {1, 0}) {
    SCOPED_TRACE(lightPath);
    SetCap(ICAP_LIGHTPATH, lightPath);
    Access::CapsArea(w) = area;
    // The record carries the area with either light path; the choice to take it or drop it is made
    // by the load.
    const std::vector<UInt8> record = WindowRecord();
    EXPECT_EQ(vx::LoadBe32(record.data() + 140), 10u);  // top first
    EXPECT_EQ(vx::LoadBe32(record.data() + 152), 400u);
    PutSettingResource(kUiInfo, 0, record);
    // Cleared first, so an area found after the load can only have come from the file.
    Access::CapsArea(w) = TRect<long>();
    w->LoadSettingFile();
    EXPECT_EQ(Access::CapsArea(w), lightPath == 1 ? area : TRect<long>());
  }
}

TEST_F(SettingsFile, TheRulerStateIsTakenOnlyWhenThePreviewStartsAtOnce) {
  for (SInt32 previewType : {1, 0, 2}) {
    SCOPED_TRACE(previewType);
    Access::Advanced(w) = false;
    Access::AdvancedRulers(w) = 1;
    w->SaveSettingUIFile(false);
    Access::AdvancedRulers(w) = 0;
    // The preview type is set after the save and just before the load. The saved ruler state is 1
    // in every pass, so the differing results come from the load alone.
    SetCap(kCapPreviewType, previewType);
    w->LoadSettingFile();
    EXPECT_EQ(Access::AdvancedRulers(w), previewType == 1 ? 1u : 0u);
  }
}

TEST_F(SettingsFile, AnUnusableRecordGivesTheDefaultsToTheWindowAndTheSimplePage) {
  // The good record is advanced with scale 150 by 100, both unlike the defaults, so applying it
  // can be told from falling back. The mode is put back afterwards, as the window is shared by all
  // the rows.
  const std::vector<UInt8> good = [&] {
    Access::Advanced(w) = true;
    Access::SavedScale(w) = MakeUInt32_(150, 100);
    std::vector<UInt8> r = WindowRecord();
    Access::Advanced(w) = false;
    return r;
  }();
  // The size has to match exactly: one byte less or one byte more than 732 makes the record
  // unusable, just as version 161 does.
  std::vector<UInt8> shorter(good.begin(), good.end() - 1);
  std::vector<UInt8> longer = good;
  longer.push_back(0);
  std::vector<UInt8> older = good;
  vx::StoreBe32(older.data(), 161);
  // The page's record as the file keeps it (big-endian), with a colour mode
  // of its own; what the page holds before each load is another one.
  constexpr UInt32 kSavedColorMode = 0x55;
  constexpr UInt32 kHeldColorMode = 0x77;
  std::vector<UInt8> simple(sizeof(SSimpleUiInfo), 1);
  vx::StoreBe32(simple.data() + offsetof(SSimpleUiInfo, version), kSimpleUiInfoVersion);
  vx::StoreBe32(simple.data() + offsetof(SSimpleUiInfo, colorMode), kSavedColorMode);
  vx::StoreBe32(simple.data() + offsetof(SSimpleUiInfo, sourceItemID), 0);
  CPageSimple* page = w->GetPageSimple();
  ASSERT_NE(page, nullptr);
  // Asks the page for its record to learn the colour mode it holds now. The window is put in
  // simple mode for the call and then returned to its former mode, so the probe does not disturb
  // the row being tested.
  auto pageColorMode = [&] {
    const Boolean advanced = Access::Advanced(w);
    Access::Advanced(w) = false;  // the page writes its colour mode in simple mode only
    Handle h = NewHandle(0);
    page->GetUIInfo(h);
    SSimpleUiInfo info;
    std::memcpy(&info, *h, sizeof info);
    DisposeHandle(h);
    Access::Advanced(w) = advanced;
    return info.colorMode;
  };
  struct Row {
    const char* name;
    const std::vector<UInt8>* window;
    size_t simpleSize;  // 0: none
    bool applied;
    // Zero means that the page is told nothing and keeps what it held. One means it was told
    // something, and the applied flag says whether that was its stored record or the defaults.
    int simpleTold;  // the page's record handed on, or its defaults
  };
  const Row rows[] = {
      {"731 bytes", &shorter, 72, false, 1},
      {"733 bytes", &longer, 72, false, 1},
      {"version 161", &older, 72, false, 1},
      {"good, no simple record", &good, 0, true, 0},
      {"good, simple record of 19 bytes", &good, 19, true, 0},
      {"good, simple record", &good, 72, true, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FSSpec location;
    ASSERT_EQ(GetPrefFileSpec(&location, true), noErr);
    // Each row starts from a deleted file. Otherwise the row with no simple record would find the
    // one stored by the row before it.
    FSpDelete(&location);
    PutSettingResource(kUiInfo, 0, *row.window);
    if (row.simpleSize)
      PutSettingResource(kUiInfo, 1,
                         std::vector<UInt8>(simple.begin(), simple.begin() + row.simpleSize));
    // This record goes straight to the page and not through the file, so it is filled in host
    // order and not swapped.
    SSimpleUiInfo held{};
    held.version = kSimpleUiInfoVersion;
    held.colorMode = kHeldColorMode;
    page->SetUIInfo(reinterpret_cast<char*>(&held));
    ASSERT_EQ(pageColorMode(), kHeldColorMode);
    Access::Advanced(w) = false;
    // A scale of 7 by 7 is neither the saved nor the default one, so a load that left the scale
    // alone would fail in every row.
    Access::SavedScale(w) = MakeUInt32_(7, 7);
    w->LoadSettingFile();
    EXPECT_EQ(w->IsAdvancedMode(), row.applied);
    EXPECT_EQ(Access::SavedScale(w), row.applied ? MakeUInt32_(150, 100) : MakeUInt32_(100, 100));
    // Told its record (read in host order), its defaults from the store, or nothing.
    const UInt32 defaults = UInt32(CCapMgr::GetCapValue(kCapColorMode, -1));
    // The saved, held and default colour modes must all differ, or the next check could not tell
    // the three outcomes apart.
    ASSERT_NE(defaults, kSavedColorMode);
    ASSERT_NE(defaults, kHeldColorMode);
    // In the first three rows the page's own record in the file is good, yet the page gets its
    // defaults: an unusable window record rules out both. A missing or short page record, by
    // contrast, leaves the page as it was.
    EXPECT_EQ(pageColorMode(), !row.simpleTold ? kHeldColorMode
                               : row.applied   ? kSavedColorMode
                                               : defaults);
  }
}

TEST_F(SettingsFile, OnlyTheSettingsFileItselfIsRead) {
  // The settings file holds other resources; the window record lies in
  // another file open on the chain, and is not the window's.
  PutSettingResource(kAlertCheckType, 1, {1});
  Access::Advanced(w) = true;
  const std::vector<UInt8> record = WindowRecord();
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  ASSERT_EQ(kFindPrefDriverFolder(&vRefNum, &dirID, false), noErr);
  FSSpec other;
  Str63 name;
  vx::ToPString("Chain", name, sizeof name);
  FSMakeFSSpec(vRefNum, dirID, name, &other);
  FSpCreateResFile(&other, Fcc("????"), Fcc("????"), smSystemScript);
  ASSERT_EQ(ResError(), noErr);
  const SInt16 ref = FSpOpenResFile(&other, fsRdWrPerm);
  ASSERT_NE(ref, -1);
  Handle h = nullptr;
  // AddResource hands the new handle over to the open file, so the test does not dispose of it;
  // closing the file releases it.
  ASSERT_EQ(PtrToHand(record.data(), &h, Size(record.size())), noErr);
  AddResource(h, kUiInfo, 0, reinterpret_cast<ConstStr255Param>(""));
  ASSERT_EQ(ResError(), noErr);
  // Proves the trap is set: a search of the whole chain does find the record. Code that used
  // GetResource in place of a search of one file would pick it up.
  ASSERT_NE(GetResource(kUiInfo, 0), nullptr);

  Handle copy = NewHandle(0);
  EXPECT_FALSE(w->LoadUiInfo(copy, 0, 732));
  DisposeHandle(copy);
  Access::Advanced(w) = false;
  // The record in the other file says advanced mode, so the window staying in simple mode shows
  // that it was not applied.
  w->LoadSettingFile();
  EXPECT_FALSE(w->IsAdvancedMode());
  CloseResFile(ref);
}

// Byte 4 is 1 for a record written under a non-Japanese interface. The tests run in English, so 1
// matches and leaves the flag down, while 0 marks a change of language and raises it.
TEST_F(SettingsFile, ARecordFromTheOtherLanguageAsksForTheSizesToBeLocalised) {
  for (UInt8 notJapanese : {UInt8(1), UInt8(0)}) {
    std::vector<UInt8> record = WindowRecord();
    record[4] = notJapanese;
    PutSettingResource(kUiInfo, 0, record);
    Access::LocalizeAdjust(w) = false;
    w->LoadSettingFile();
    EXPECT_EQ(Access::LocalizeAdjust(w), notJapanese == 0) << int(notJapanese);
  }
}

TEST_F(SettingsFile, ThePaletteAndTheWindowAreBroughtOntoTheScreen) {
  CInfoWindow* palette = w->GetInfoWindow();
  ASSERT_NE(palette, nullptr);
  Rect paletteBounds;
  palette->GetGlobalBounds(paletteBounds);
  // The width is taken once before the rows, since loading moves the palette without resizing it
  // and the right edge is worked out from the left.
  const SInt16 paletteWidth = SInt16(paletteBounds.right - paletteBounds.left);
  struct Row {
    const char* name;
    SInt16 paletteLeft, paletteTop;
    Rect window;
  };
  // Rects read top, left, bottom, right, so each window here is 1000 wide and 600 high and fits
  // the screen of 1440 by 900. Only its place needs correcting.
  const Row rows[] = {
      {"unplaced palette", -30000, -30000, Rect{100, 100, 700, 1100}},
      {"palette past the right edge", 5000, 300, Rect{100, 100, 700, 1100}},
      {"window on a screen no longer there", 50, 50, Rect{1200, 2000, 1800, 3000}},
      {"window under the menu bar", 50, 50, Rect{5, 100, 605, 1100}},
  };
  const Rect screen{0, 0, 900, 1440};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<UInt8> record = WindowRecord();
    vx::StoreBe16(record.data() + 728, UInt16(row.paletteLeft));
    vx::StoreBe16(record.data() + 730, UInt16(row.paletteTop));
    // Steps through the four adjacent 16-bit fields of the Rect, putting top, left, bottom and
    // right at bytes 16, 18, 20 and 22.
    for (int i = 0; i < 4; ++i)
      vx::StoreBe16(record.data() + 16 + 2 * i, UInt16((&row.window.top)[i]));
    PutSettingResource(kUiInfo, 0, record);
    w->LoadSettingFile();

    palette->GetGlobalBounds(paletteBounds);
    // The value -30000 marks a palette that has not been placed yet. It has to survive the load
    // unchanged instead of being pulled onto the screen like a real position.
    if (row.paletteLeft == -30000) {
      EXPECT_EQ(paletteBounds.left, -30000);
      EXPECT_EQ(paletteBounds.top, -30000);
    } else {
      EXPECT_LE(paletteBounds.left + paletteWidth, screen.right);
      EXPECT_GE(paletteBounds.left, 0);
    }
    Rect bounds;
    w->GetGlobalBounds(bounds);
    EXPECT_EQ(bounds.right - bounds.left, row.window.right - row.window.left);
    EXPECT_GE(bounds.top, GetMBarHeight());
    EXPECT_GE(bounds.left, 0);
    EXPECT_LE(bounds.right, screen.right);
    EXPECT_LE(bounds.bottom, screen.bottom);
    // A window whose top lies under the menu bar is centred, not just pushed down. The expected
    // place comes from the same function, which changes the Rect passed to it.
    if (row.window.top < GetMBarHeight()) {
      Rect centred = row.window;
      CVellumixUI::GetCenterOfMainScreen(w, centred);
      EXPECT_EQ(TRect<SInt16>(bounds), TRect<SInt16>(centred));
    }
  }
}

TEST_F(SettingsFile, TheDefaultRecordCascadesTheToneWindowsAndDropsThePreviewFiles) {
  MakeToneWindows();
  for (SInt16 name : {ui::kPreviewFile0Name, ui::kPreviewFile1Name}) {
    FSSpec location;
    // The lookup reports fnfErr but still fills in the location, which is then used to create the
    // file. It also confirms that neither file was there before.
    ASSERT_EQ(ui::UserFileLocation(name, &location), fnfErr);
    ASSERT_EQ(FSpCreate(&location, Fcc("????"), Fcc("????"), smSystemScript), noErr);
  }
  SUiInfo record{};
  w->SetDefaultUiInfo(&record);
  EXPECT_EQ(record.version, 162u);
  EXPECT_EQ(record.savedScale, MakeUInt32_(100, 100));
  EXPECT_EQ(record.infoLeft, -30000);
  EXPECT_EQ(record.infoTop, -30000);
  EXPECT_EQ(record.infoAlwaysOnTop, 1);
  EXPECT_EQ(std::vector<UInt32>(record.removeDust, record.removeDust + 3),
            (std::vector<UInt32>{3, 3, 0}));
  // Each tone window is set with its right edge at h, then h moves 16 left and v 16 down. With a
  // right edge of 1000 the lefts are 900, 874 and 848: 16 for the step and 10 for the growing
  // width.
  SInt32 h = record.bounds.right;
  SInt32 v = record.bounds.top;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(record.toneWindowPos[i][0], h - (100 + 10 * i));
    EXPECT_EQ(record.toneWindowPos[i][1], v);
    EXPECT_EQ(record.toneWindowShown[i], 0);
    h -= 16;
    v += 16;
  }
  // Filling in the default record also deletes both preview files, so SetDefaultUiInfo is more
  // than a plain initialiser and should not be called just to look at the defaults.
  EXPECT_FALSE(w->PreviewImageFileExists(0));
  EXPECT_FALSE(w->PreviewImageFileExists(1));
}

// Applies the default record directly, without the file, while the light path is film and the film
// unit is off. Both modes reset the same settings, but only advanced mode also moves the light
// path back to 0.
TEST_F(SettingsFile, TheDefaultRecordOnFilmWithoutTheFilmUnitResetsTheFilmSettings) {
  ASSERT_NE(Access::Scanner(w), nullptr);
  FilmUnitSwitch::Set(Access::Scanner(w), false);
  for (bool advanced : {false, true}) {
    SCOPED_TRACE(advanced);
    SetCap(ICAP_LIGHTPATH, 1);
    // Every starting value differs from the one expected afterwards, so a setting that the reset
    // misses is caught. They are set again in each pass because the pass before has already reset
    // them.
    const std::pair<TW_UINT32, SInt32> before[] = {
        {kCapFilterDescreen, 1}, {kCapFilterUnsharp, 0},   {kCapRemoveDust, 1},   {kCapAutoGain, 0},
        {kCapSavedAutoGain, 1},  {kCapHighQualityMode, 1}, {kCapLampOffCount, 5}, {kCapGercC, 2},
        {kCapGercG, 2},          {kCapCustomUnits, 5},     {kCapNegaPosi, 1},     {kCapMirror, 1},
        {ICAP_ORIENTATION, 1}};
    for (auto [id, value] : before) SetCap(id, value);
    SUiInfo record{};
    w->SetDefaultUiInfo(&record);
    // The defaults are filled in first and the mode changed after, as the record would otherwise
    // carry the default mode in both passes.
    record.advancedMode = advanced ? 1 : 0;
    ASSERT_TRUE(w->SetUIInfo(&record));
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1), advanced ? 0 : 1);
    const std::pair<TW_UINT32, SInt32> after[] = {{kCapFilterDescreen, 0},
                                                  {kCapFilterUnsharp, 1},
                                                  {kCapRemoveDust, 3},
                                                  {kCapAutoGain, 1},
                                                  {kCapSavedAutoGain, 0},
                                                  {kCapHighQualityMode, 0},
                                                  {kCapLampOffCount, 12},
                                                  {kCapGercC, 0},
                                                  {kCapGercG, 0},
                                                  {kCapCustomUnits, 0},
                                                  // the window-wide reset
                                                  {kCapNegaPosi, 0},
                                                  {kCapMirror, 0},
                                                  {ICAP_ORIENTATION, 0}};
    for (auto [id, value] : after)
      EXPECT_EQ(SInt32(CCapMgr::GetCapValue(id, -1)), value) << std::hex << id;
  }
}

TEST_F(SettingsFile, WithoutItsFullInterfaceTheDriverSavesNothing) {
  SetCap(kCapUIOffMode, 1);
  w->SaveSettingUIFile(true);
  EXPECT_TRUE(SettingResource(kUiInfo, 0).empty());
  EXPECT_FALSE(w->PreviewImageFileExists(0));
}

// The block is filled with 0xAB so that untouched bytes can be recognised. Off film, reading must
// leave all 256 bytes alone, and writing back must not take the pattern as the thumbnail check.
TEST_F(SettingsFile, TheReserveWordsAreKeptOnFilmOnly) {
  UInt8 block[256];
  std::memset(block, 0xAB, sizeof block);
  SetCap(ICAP_LIGHTPATH, 0);
  Access::ThumbnailCheck(w) = 0x15;
  Access::PartialFilm(w) = true;
  w->GetReserveData(block);
  for (UInt8 b : block) ASSERT_EQ(b, 0xAB);
  w->SetReserveData(block);
  EXPECT_EQ(Access::ThumbnailCheck(w), 0x15u);

  // Film, one frame at a time: the partial-film flag in byte 0, the rest of
  // word 0 and word 1 as they were.
  SetCap(ICAP_LIGHTPATH, 1);
  SetCap(kCapThumbnail, 0);
  w->GetReserveData(block);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[1], 0xAB);
  EXPECT_EQ(block[4], 0xAB);
  UInt32 word2;
  // GetReserveData leaves word 2 in host order. The file's order comes only from the separate
  // swap, which is undone below because SetReserveData expects host order again.
  std::memcpy(&word2, block + 8, 4);
  EXPECT_EQ(word2, 0x15u);
  CVellumixUI::ReserveSwapHostToBig(block);
  EXPECT_EQ(vx::LoadBe32(block + 8), 0x15u);
  CVellumixUI::ReserveSwapBigToHost(block);

  block[0] = 0;
  UInt32 check = 0x2A;
  std::memcpy(block + 8, &check, 4);
  w->SetReserveData(block);
  EXPECT_EQ(Access::ThumbnailCheck(w), 0x2Au);
  EXPECT_FALSE(Access::PartialFilm(w));
}

// This is not a plain 64-bit byte swap, which would begin with 0x11. On a little-endian host the
// low word already comes first in memory, and only the bytes within each word are reversed.
TEST_F(SettingsFile, ItemIdPairsKeepTheirWordOrderAndSwapEachWord) {
  UInt64 value = 0x1122334455667788ull;
  CVellumixUI::UInt64_SwapHostToBig(&value);
  UInt8 bytes[8];
  std::memcpy(bytes, &value, 8);
  const UInt8 expected[8] = {0x55, 0x66, 0x77, 0x88, 0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
  CVellumixUI::UInt64_SwapBigToHost(&value);
  EXPECT_EQ(value, 0x1122334455667788ull);
}

// ---- Custom output sizes ----

constexpr UInt32 kPrint = 0xA0000001;
// The pour type decides which resource a custom size goes to: the print kind to ID 0, the screen
// kind to ID 1.
constexpr UInt32 kScreen = 0xA3000002;

// The item ID joins the category, the custom bit and the number; the custom bit is what sets these
// apart from built-in sizes. The height is half the width and the units are 1. The caller owns the
// new item.
COutputSizeItem* CustomSize(UInt32 number, const char* name, double width, UInt32 pour) {
  Str63 pname;
  vx::ToPString(name, pname, sizeof pname);
  SSimItemDesc desc(kSimOutputSizeCategory | kSimCustomSizeBit | number, 0, pname, width, width / 2,
                    UInt32(1), 0);
  auto* item = new COutputSizeItem(desc);
  item->SetPourType(pour);
  return item;
}

// The low bits say which kinds of size the purpose takes: 0x1 print, 0x2 screen, 0x8 both, and 0x4
// neither.
CPurposeItem* Purpose(UInt32 bits) {
  Str63 name;
  vx::ToPString("P", name, sizeof name);
  SSimItemDesc desc(kSimPurposeCategory | bits, 0, name, UInt32(300), UInt32(0), UInt32(0), 0);
  return new CPurposeItem(desc);
}

// Lists the names in menu order. The list counts from 1, and a purpose without sub-items may
// return null, which gives an empty result.
std::vector<std::string> SubItemNames(CSimItem* parent) {
  std::vector<std::string> names;
  CSimItem::SubItemList* items = parent->GetSubItems();
  for (ArrayIndexT i = 1; items && i <= items->GetCount(); ++i) {
    Str255 name;
    (*items)[i]->GetItemName(name);
    names.push_back(vx::ToString(name));
  }
  return names;
}

TEST_F(SettingsFile, CustomSizesAreStoredByKindInTenSlotsEach) {
  CPurposeItem* purpose = Purpose(0x8);
  // The two kinds are interleaved on purpose: saving has to sort them while keeping the order
  // within each, so P1, P2, P3 and S1, S2 come out in separate resources.
  const std::pair<const char*, UInt32> sizes[] = {
      {"P1", kPrint}, {"S1", kScreen}, {"P2", kPrint}, {"P3", kPrint}, {"S2", kScreen}};
  UInt32 n = 1;
  for (auto [name, pour] : sizes) {
    purpose->AddSubItem(CustomSize(n, name, 1200.0 * (n + 1), pour));
    ++n;
  }
  // A built-in size of the purpose is not the user's.
  Str63 a4;
  vx::ToPString("A4", a4, sizeof a4);
  SSimItemDesc builtIn(kSimOutputSizeCategory | 3, 0, a4, 100.0, 100.0, UInt32(0), 0);
  purpose->AddSubItem(new COutputSizeItem(builtIn));
  w->OnSaveOutputSizeMenu(purpose);

  const std::vector<UInt8> print = SettingResource(Fcc("CstE"), 0);
  const std::vector<UInt8> screen = SettingResource(Fcc("CstE"), 1);
  // Ten slots of 104 bytes each, written in full however few are used; the loops below check that
  // the unused slots are zero.
  ASSERT_EQ(print.size(), 1040u);
  ASSERT_EQ(screen.size(), 1040u);
  auto name = [](const std::vector<UInt8>& r, int slot) {
    // The name is a Pascal string at byte 8 of the slot: the length byte there, and the text from
    // byte 9.
    return std::string(reinterpret_cast<const char*>(r.data() + 104 * slot + 9), r[104 * slot + 8]);
  };
  EXPECT_EQ(name(print, 0), "P1");
  EXPECT_EQ(name(print, 1), "P2");
  EXPECT_EQ(name(print, 2), "P3");
  EXPECT_EQ(vx::LoadBe32(print.data() + 100), kPrint);
  EXPECT_EQ(vx::LoadBe32(print.data() + 88), 1u);
  EXPECT_EQ(vx::LoadBe32(print.data() + 4), 0u);   // name index as stored
  EXPECT_EQ(vx::LoadBe32(print.data() + 96), 0u);  // sub-item mask as stored
  for (size_t i = 3 * 104; i < 1040; ++i) ASSERT_EQ(print[i], 0) << i;
  EXPECT_EQ(name(screen, 0), "S1");
  EXPECT_EQ(name(screen, 1), "S2");
  for (size_t i = 2 * 104; i < 1040; ++i) ASSERT_EQ(screen[i], 0) << i;

  // Read back: the purpose that serves both takes both kinds, in slot order.
  CPurposeItem* again = Purpose(0x8);
  w->AppendCustomOutputSizeItem(again);
  EXPECT_EQ(SubItemNames(again), (std::vector<std::string>{"P1", "P2", "P3", "S1", "S2"}));
  auto* first = dynamic_cast<COutputSizeItem*>((*again->GetSubItems())[1]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetPourType(), kPrint);
  // P1 has number 1 and so was made 1200 * 2 = 2400 wide.
  EXPECT_DOUBLE_EQ(first->GetWidth(), 2400.0);
  EXPECT_EQ(first->GetUnits(), 1u);
}

TEST_F(SettingsFile, EveryFilledSlotOfTheWholeRecordsIsRead) {
  // Flattens a temporary item into the 104 bytes of one slot, in the form in which the file keeps
  // it.
  auto slot = [](UInt32 number, const char* name, UInt32 pour) {
    SAdvItemDesc desc{};
    std::unique_ptr<COutputSizeItem> item(CustomSize(number, name, 1200.0, pour));
    item->Flatten(&desc);
    std::vector<UInt8> bytes(sizeof desc);
    std::memcpy(bytes.data(), &desc, sizeof desc);
    return bytes;
  };
  std::vector<UInt8> resource;
  for (auto part : {slot(1, "one", kPrint), std::vector<UInt8>(104, 0), slot(3, "three", kPrint),
                    slot(4, "four", kPrint)})
    resource.insert(resource.end(), part.begin(), part.end());
  struct Row {
    const char* name;
    size_t size;
    std::vector<std::string> read;
  };
  // An empty slot is skipped and does not end the list. At 3 * 104 + 50 = 362 bytes the fourth
  // record is cut off and ignored, and 103 bytes hold no whole record at all.
  const Row rows[] = {
      {"an empty slot 2", 1040, {"one", "three", "four"}},
      {"three whole records and part of one", 3 * 104 + 50, {"one", "three"}},
      {"no whole record", 103, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<UInt8> bytes = resource;
    bytes.resize(row.size, 0);
    PutSettingResource(Fcc("CstE"), 0, bytes);
    CPurposeItem* purpose = Purpose(0x1);
    // This earlier custom size must be gone in every row, even when nothing is read: the append
    // replaces the custom sizes and does not add to them.
    purpose->AddSubItem(CustomSize(9, "old", 1200.0, kPrint));
    w->AppendCustomOutputSizeItem(purpose);
    EXPECT_EQ(SubItemNames(purpose), row.read);
  }
}

TEST_F(SettingsFile, EachInterfaceLanguageKeepsItsOwnCustomSizes) {
  // One real item in the first slot and zeros after it, so the Japanese resource has valid content
  // that the English interface could have read or overwritten by mistake.
  std::vector<UInt8> japanese(1040, 0);
  {
    std::unique_ptr<COutputSizeItem> item(CustomSize(1, "ja", 1200.0, kPrint));
    item->Flatten(reinterpret_cast<SAdvItemDesc*>(japanese.data()));
  }
  PutSettingResource(Fcc("CstJ"), 0, japanese);
  CPurposeItem* purpose = Purpose(0x1);
  purpose->AddSubItem(CustomSize(1, "en", 1200.0, kPrint));
  w->OnSaveOutputSizeMenu(purpose);
  EXPECT_EQ(SettingResource(Fcc("CstJ"), 0), japanese);
  CPurposeItem* read = Purpose(0x1);
  w->AppendCustomOutputSizeItem(read);
  EXPECT_EQ(SubItemNames(read), std::vector<std::string>{"en"});
}

TEST_F(SettingsFile, TheResourceIdOfAnItemFollowsItsClassAndPurpose) {
  std::unique_ptr<COutputSizeItem> print(CustomSize(1, "p", 1.0, kPrint));
  std::unique_ptr<COutputSizeItem> screen(CustomSize(2, "s", 1.0, kScreen));
  std::unique_ptr<COutputSizeItem> neither(CustomSize(3, "n", 1.0, 0xA0000008));
  CPurposeItem* printPurpose = Purpose(0x1);
  CPurposeItem* screenPurpose = Purpose(0x2);
  CPurposeItem* otherPurpose = Purpose(0x4);
  struct Row {
    CSimItem* item;
    UInt8 isPurpose;
    SInt16 id;
  };
  // The flag says how to look at the item: as a size, by its pour type, or as a purpose, by its
  // bits. An item of the other class gives -1, as does one that is neither print nor screen.
  const Row rows[] = {{print.get(), false, 0},    {screen.get(), false, 1},
                      {neither.get(), false, -1}, {print.get(), true, -1},
                      {printPurpose, true, 0},    {screenPurpose, true, 1},
                      {otherPurpose, true, -1},   {printPurpose, false, -1}};
  for (const Row& row : rows)
    EXPECT_EQ(w->GetCustomItemResID(row.item, row.isPurpose), row.id)
        << row.item->GetItemID() << " " << int(row.isPurpose);
}

TEST_F(SettingsFile, TheDialogsOutcomeGoesToThePageInUse) {
  // Each page answers by rebuilding its own output-size menu, so a stray
  // item put in both menus is gone only from the menu of the page in use.
  LPopupButton* simpleSizes = w->GetPageSimple()->GetSimOutputSizeMenuPtr();
  LPopupButton* advancedSizes = advMain->GetAdvOutputSizeMenuPtr();
  ASSERT_NE(simpleSizes, nullptr);
  ASSERT_NE(advancedSizes, nullptr);
  static const unsigned char kStray[] = {5, 's', 't', 'r', 'a', 'y'};
  for (bool advanced : {false, true}) {
    SCOPED_TRACE(advanced);
    Access::Advanced(w) = advanced;
    // A first call lets the page in use rebuild its menu, so the counts below are those of a menu
    // already rebuilt and the second call must return to them.
    w->DistinguishPurpose(nullptr);
    const UInt16 simpleCount = CountMenuItems(simpleSizes->GetMacMenuH());
    const UInt16 advancedCount = CountMenuItems(advancedSizes->GetMacMenuH());
    ::AppendMenu(simpleSizes->GetMacMenuH(), kStray);
    ::AppendMenu(advancedSizes->GetMacMenuH(), kStray);
    w->DistinguishPurpose(nullptr);
    EXPECT_EQ(CountMenuItems(simpleSizes->GetMacMenuH()), simpleCount + (advanced ? 1 : 0));
    EXPECT_EQ(CountMenuItems(advancedSizes->GetMacMenuH()), advancedCount + (advanced ? 0 : 1));
  }
}

}  // namespace
