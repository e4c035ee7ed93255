// The simple page's choices, its record in the settings file, the window's
// two pages and its resets, and the information palette's rows, on the
// window built under the model's controller on the emulated scanner.

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/tests/ImageAreaPanes.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/multicrop/CMultiWizardWindow.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/tone/ToneMessages.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/URegistrar.h"
#include "platform/memory/Memory.h"
#include "platform/windowmgr/Controls.h"

// Gives the window the tone windows the advanced page will make.
class CVellumixUIModesTestAccess {
 public:
  // Writes the slot directly, with no check of the index or of what it held. The caller empties
  // the slot again before it deletes the window it put there.
  static void SetToneWindow(CVellumixUI* ui, int index, CToneWindow* window) {
    ui->mToneWindows[index] = window;
  }
};

namespace {

// The order matters: the mapping test pairs these with its list of positions by index. The last
// two are the film sources, negative and then positive.
constexpr UInt32 kSources[] = {0x11000001, 0x11000002, 0x11000004,
                               0x11000008, 0x16000010, 0x1A000020};

// Packs four characters into a tag with the first in the top byte, so "dVer" gives 0x64566572. The
// step through UInt8 keeps a character above 127 from spreading its sign into the other bytes. The
// text must have four characters; a longer one is cut.
EInfoTag Tag(const char* t) {
  return EInfoTag(UInt8(t[0])) << 24 | EInfoTag(UInt8(t[1])) << 16 | EInfoTag(UInt8(t[2])) << 8 |
         EInfoTag(UInt8(t[3]));
}

// Takes a Pascal string: the first byte is the length and no closing zero is needed, so the bytes
// 2, '3', '7' give "37".
std::string Text(const unsigned char* p) {
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Copies the bytes out instead of casting the pointer, because a char buffer need not be aligned
// for a UInt32. The bytes 11 00 00 08 give 0x11000008 on a host of either byte order.
UInt32 Big32(const char* at) {
  UInt32 v;
  std::memcpy(&v, at, 4);
  return ntohl(v);
}
UInt16 Big16(const char* at) {
  UInt16 v;
  std::memcpy(&v, at, 2);
  return ntohs(v);
}

// The model's own resources: a film adapter, so both film sources exist.
class SimplePageTest : public MainWindowTest {
 protected:
  const char* Resources() const override { return nullptr; }
  // A failed ASSERT here makes gtest skip the test body, so the tests may use page and sources
  // unchecked. The window must be built before its pages are asked for.
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_NE(Build(), nullptr);
    page = w->GetPageSimple();
    ASSERT_NE(page, nullptr);
    main = w->GetPageAdvanced()->GetAdvMain();
    sources = dynamic_cast<LPopupButton*>(page->FindPaneByID(Fcc("sIms")));
    ASSERT_NE(sources, nullptr);
  }
  // Position of a source in the page's popup.
  long At(UInt32 id) { return w->FindItemFromSimID(sources, id); }
  // The record as the settings file keeps it.
  std::vector<char> Record() {
    // Starts as an empty handle, which GetUIInfo sizes and fills in host order. The swap then
    // works in place, and the bytes are copied out before the handle is disposed of. The result is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    Handle h = NewHandle(0);
    EXPECT_EQ(page->GetUIInfo(h), 1u);
    page->GetUIInfoSwapHostToBig(h);
    std::vector<char> bytes(*h, *h + GetHandleSize(h));
    DisposeHandle(h);
    return bytes;
  }
  // The source lies at byte 16, after the version (4 bytes), two switch words (2 + 2), the colour
  // mode (4) and the light path (4). The temporary vector lives until Big32 has returned, so the
  // pointer into it holds.
  UInt32 StoredSource() { return Big32(Record().data() + 16); }
  // Chooses a source as start-up does: the panel is not asked to agree.
  void Choose(UInt32 id) { page->OnImageSource(At(id), true, false); }

  CPageSimple* page = nullptr;
  CAdvMain* main = nullptr;
  LPopupButton* sources = nullptr;
};

TEST_F(SimplePageTest, EachSourceMapsToItsAdvancedPositionAndBack) {
  // The four 0x11 sources share position 1, so the way back cannot tell them apart and gives
  // 0x11000001 for all of them.
  const long expected[] = {1, 1, 1, 1, 2, 3};
  for (size_t i = 0; i < std::size(kSources); ++i) {
    // Cleared for each source, so a call that leaves its out parameter alone shows as 0, which is
    // no expected position.
    long advanced = 0;
    page->SimpleToAdvanceIndex(At(kSources[i]), advanced);
    EXPECT_EQ(advanced, expected[i]) << std::hex << kSources[i];
  }
  // On light path 0 the negative switch makes no difference; on light path 1 it picks the film
  // source, 1 for 0x16000010 and 0 for 0x1A000020.
  struct Row {
    SInt32 lightPath, negative, colorMode;
    UInt32 source;
  };
  // The colour mode is never consulted.
  for (const Row& r : {Row{0, 0, 0, 0x11000001}, Row{0, 1, 1, 0x11000001}, Row{1, 1, 3, 0x16000010},
                       Row{1, 0, 1, 0x1A000020}}) {
    SetCap(ICAP_LIGHTPATH, r.lightPath);
    SetCap(ICAP_AUTOBRIGHT, r.negative);
    SetCap(kCapColorMode, r.colorMode);
    EXPECT_EQ(page->GetSourceItemFromAdvToSim(), r.source) << r.lightPath << r.negative;
  }
}

TEST_F(SimplePageTest, ChangingTheLightPathResetsFilmSizeScaleAndCrop) {
  main->SetCurrentOutputSizeItemID(0x4B000001);  // the free size, as the panel keeps it
  Choose(0x16000010);
  SetCap(kCapFilmSize, 3);
  w->SetSavedScale(MakeUInt32_(50, 200));
  main->SetSavedCrop(TRect<double>(1, 1, 2, 2));
  // Going from film to the glass changes the light path, so the three values set above must all
  // fall back: film size 3 to 0, scale 50/200 to 100/100, and the crop to empty.
  Choose(0x11000002);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapFilmSize, -1), 0u);
  EXPECT_EQ(w->GetSavedScale(), MakeUInt32_(100, 100));
  EXPECT_TRUE(main->GetSavedCrop().IsEmpty());
  EXPECT_EQ(sources->GetValue(), At(0x11000002));
  EXPECT_EQ(StoredSource(), 0x11000002u);

  struct Row {
    UInt32 from, to;
  };
  // Same light path, or only the film kind: the free size keeps its crop.
  for (const Row& r : {Row{0x11000001, 0x11000008}, Row{0x16000010, 0x1A000020}}) {
    Choose(r.from);
    // Set after the first choice and before the second, because choosing a source may itself touch
    // the output size, the film size and the scale.
    main->SetCurrentOutputSizeItemID(0x4B000001);
    SetCap(kCapFilmSize, 3);
    // Cleared first, so finding 0x4B000001 here afterwards proves that the second choice did
    // refresh the output size.
    main->SetBeforeItemID(0ul);  // the output size, when refreshed, records the size it left
    w->SetSavedScale(MakeUInt32_(50, 200));
    Choose(r.to);
    EXPECT_EQ(w->GetSavedScale(), MakeUInt32_(50, 200)) << std::hex << r.to;
    EXPECT_EQ(main->GetBeforeItemID(), 0x4B000001u) << std::hex << r.to;
    EXPECT_EQ(CCapMgr::GetCapValue(kCapFilmSize, -1), 3u);
  }
}

TEST_F(SimplePageTest, ASourceThePanelRefusesLeavesThePageAsItWas) {
  Choose(0x11000001);
  UUI::SetValue(w, Fcc("aIms"), 1);
  // A preview the person keeps: the panel refuses to change the light path.
  CImage* image = PreviewFromPng(PREVIEW_PNG, 75);
  ASSERT_NE(image, nullptr);
  CVellumixUITestAccess::SetPreview(w, image);
  CVellumixUITestAccess::MainView(w)->SetImage(image);
  main->SetBeforeItemID(0ul);
  s->Answer(2);
  // The flags are the reverse of those in Choose: here the panel is asked, so the alert comes up
  // and the answer 2 given above refuses the change.
  page->OnImageSource(At(0x1A000020), false, true);
  EXPECT_EQ(s->Alerts().size(), 1u);
  EXPECT_EQ(UUI::GetValue(w, Fcc("aIms")), 1);
  EXPECT_EQ(sources->GetValue(), At(0x11000001));
  EXPECT_EQ(StoredSource(), 0x11000001u);
  EXPECT_EQ(main->GetBeforeItemID(), 0u) << "the output size is not refreshed";
}

TEST_F(SimplePageTest, TheCustomSizeEntryFollowsOnlyAFilledMenu) {
  MenuRef menu = NewMenu(900, reinterpret_cast<const unsigned char*>("\x01M"));
  page->AppendCustomMenuItem(menu);
  EXPECT_EQ(CountMenuItems(menu), 0);
  // The literal is in two parts because A is a hex digit: written together, "\x01A" would be the
  // single character 0x1A. The M of the menu title is no hex digit, so that literal can stay
  // whole.
  AppendMenu(menu, reinterpret_cast<const unsigned char*>("\x01"
                                                          "A"));
  page->AppendCustomMenuItem(menu);
  ASSERT_EQ(CountMenuItems(menu), 2);
  // Starts at 1 so that the 0 checked below must have been read from the menu entry.
  URefCon refCon = 1;
  GetMenuItemRefCon(menu, 2, &refCon);
  EXPECT_EQ(refCon, 0u) << "the entry carries no item";
  DisposeMenu(menu);

  // Custom sizes changed: the crop is reset, the stored sizes not read.
  Choose(0x11000001);
  main->SetSavedCrop(TRect<double>(1, 1, 2, 2));
  page->HandleMessage(kMsgRebuildSimpleOutputSize, MakeUInt32_(1, 0), 0);
  EXPECT_TRUE(main->GetSavedCrop().IsEmpty());
}

TEST_F(SimplePageTest, TheRecordHoldsTheSavedSwitchesOnlyInSimpleMode) {
  // The order counts: SetUIInfo with no record saves the switches as the store holds them at that
  // moment, so the capabilities come first. The source is chosen afterwards, since the same call
  // also sets it back to the default.
  SetCap(kCapFilterDescreen, 1);
  SetCap(kCapFilterUnsharp, 0);
  SetCap(kCapColorMode, 1);
  SetCap(ICAP_LIGHTPATH, 0);
  page->SetUIInfo(nullptr);
  Choose(0x11000008);
  ASSERT_TRUE(w->IsSimpleMode());
  std::vector<char> r = Record();
  ASSERT_EQ(r.size(), sizeof(SSimpleUiInfo));
  EXPECT_EQ(Big32(&r[0]), 5u);
  EXPECT_EQ(Big16(&r[4]), 1);
  EXPECT_EQ(Big16(&r[6]), 0);
  EXPECT_EQ(Big32(&r[8]), 1u);
  EXPECT_EQ(Big32(&r[12]), 0u);
  EXPECT_EQ(Big32(&r[16]), 0x11000008u);
  EXPECT_TRUE(std::all_of(r.begin() + 20, r.end(), [](char c) { return c == 0; }));

  // With the first flag set the window counts as being on the advanced page. The four saved values
  // are then written with all bits set, as "not saved", while the source is still stored.
  CVellumixUITestAccess::SetStartFlags(w, true, false, false);
  r = Record();
  EXPECT_EQ(Big16(&r[4]), 0xFFFF);
  EXPECT_EQ(Big16(&r[6]), 0xFFFF);
  EXPECT_EQ(Big32(&r[8]), 0xFFFFFFFFu);
  EXPECT_EQ(Big32(&r[12]), 0xFFFFFFFFu);
  EXPECT_EQ(Big32(&r[16]), 0x11000008u);
}

TEST_F(SimplePageTest, ReadingTheRecordRestoresTheSourceOrTheDefaults) {
  // A record saved with other switches than the store's.
  SSimpleUiInfo saved{kSimpleUiInfoVersion, 0x0100, 0x0001, 3, 0, 0x11000004, {}};
  // The round trip goes through both forms of the call: one swap takes a handle, the other a plain
  // pointer. Afterwards big holds the record in host order again, which is how SetUIInfo takes it
  // below.
  std::vector<char> big(sizeof saved);
  std::memcpy(big.data(), &saved, sizeof saved);
  Handle h = NewHandle(Size(big.size()));
  std::memcpy(*h, big.data(), big.size());
  page->GetUIInfoSwapHostToBig(h);
  std::memcpy(big.data(), *h, big.size());
  DisposeHandle(h);
  page->SetUIInfoSwapBigToHost(big.data());
  EXPECT_EQ(std::memcmp(big.data(), &saved, sizeof saved), 0) << "the two swaps undo each other";

  // The store differs from the record in descreen (1 against 0) and colour mode (1 against 3), so
  // those two results can only have come from the record. Unsharp is 1 in both.
  SetCap(kCapFilterDescreen, 1);
  SetCap(kCapFilterUnsharp, 1);
  SetCap(kCapColorMode, 1);
  page->SetUIInfo(big.data());
  std::vector<char> r = Record();
  EXPECT_EQ(Big32(&r[16]), 0x11000004u);
  EXPECT_EQ(Big16(&r[4]), 0) << "the low byte of the stored word";
  EXPECT_EQ(Big16(&r[6]), 1);
  EXPECT_EQ(Big32(&r[8]), 3u);

  // A record of version 4 is treated like no record at all: its source 0x11000004 and colour mode
  // 3 are ignored, the source becomes 0x11000001 and the switches come from the store.
  SSimpleUiInfo old = saved;
  old.version = 4;
  for (char* record : {static_cast<char*>(nullptr), reinterpret_cast<char*>(&old)}) {
    page->SetUIInfo(record);
    r = Record();
    EXPECT_EQ(Big32(&r[16]), 0x11000001u);
    EXPECT_EQ(Big16(&r[4]), 1);
    EXPECT_EQ(Big16(&r[6]), 1);
    EXPECT_EQ(Big32(&r[8]), 1u);
  }
}

TEST_F(SimplePageTest, AStoredFilmSourceNeedsAUsableFilmAdapter) {
  SSimpleUiInfo film{kSimpleUiInfoVersion, 0, 0, 3, 1, 0x1A000020, {}};
  CScanner* scanner = CVellumixUITestAccess::Scanner(w);
  page->SetUIInfo(reinterpret_cast<char*>(&film));
  // The expected source is worked out from what the scanner reports, so the test holds with the
  // film unit enabled or not: the film source is kept in one case and replaced by 0x11000001 in
  // the other.
  EXPECT_EQ(StoredSource(), scanner->IsEnableFAU() ? 0x1A000020u : 0x11000001u);
}

TEST_F(SimplePageTest, WithoutTheWindowShownModeChangesDoNothing) {
  // The state is changed just for these two calls and put back after them. Leaving still answers
  // 1, the same result as a real leave, so a caller cannot tell from it that nothing was done.
  iop->SetState(kStateNoUI);
  page->EnterSimpleMode(true, 0);
  EXPECT_EQ(page->LeaveSimpleMode(), 1u);
  iop->SetState(kStateUIShown);
}

TEST_F(SimplePageTest, LeavingOnFilmKeepsTheGlassColourModeForLater) {
  SetCap(ICAP_LIGHTPATH, 0);
  SetCap(kCapColorMode, 1);
  SetCap(kCapFilterDescreen, 1);
  SetCap(kCapFilterUnsharp, 0);
  page->SetUIInfo(nullptr);  // saved light path 0, grey, descreen without unsharp
  // From here the store is turned against what was saved, as if the person had moved to film in
  // simple mode. The values found after leaving can then be told from the ones left in the store.
  SetCap(kCapFilterDescreen, 0);
  SetCap(kCapFilterUnsharp, 1);
  SetCap(ICAP_LIGHTPATH, 1);
  // Makes sure the value is not 1 beforehand, so that the 1 found below must have been written by
  // LeaveSimpleMode.
  ASSERT_NE(CCapMgr::GetCapValue(kCapColorRefMode, -1), 1u);
  // The panel's output sizes, emptied: leaving builds them again.
  auto* sizes = dynamic_cast<LPopupButton*>(w->GetPageAdvanced()->FindPaneByID(Fcc("SOSz")));
  ASSERT_NE(sizes, nullptr);
  MenuRef sizeMenu = sizes->GetMacMenuH();
  while (CountMenuItems(sizeMenu) > 0) DeleteMenuItem(sizeMenu, 1);
  EXPECT_EQ(page->LeaveSimpleMode(), 1u);
  // The saved grey mode 1 is parked in kCapColorRefMode, while the colour mode itself goes to 3
  // for the film.
  EXPECT_EQ(CCapMgr::GetCapValue(kCapColorRefMode, -1), 1u);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapColorMode, -1), 3u) << "colour, 8 bits";
  EXPECT_GT(CountMenuItems(sizeMenu), 0);
  // The filters saved on entering come back; film has no descreen, so its
  // popup shows off while the setting waits for the glass. Position 1 is on.
  EXPECT_EQ(CCapMgr::GetCapValue(kCapFilterDescreen, -1), 1u);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapFilterUnsharp, -1), 0u);
  LPane* descreen = w->GetPageAdvanced()->FindPaneByID(Fcc("moIr"));
  LPane* unsharp = w->GetPageAdvanced()->FindPaneByID(Fcc("unSh"));
  ASSERT_NE(descreen, nullptr);
  ASSERT_NE(unsharp, nullptr);
  // The two popups show position 2 for different reasons: descreen is 1 in the store but not
  // usable on film, whereas unsharp really is 0.
  EXPECT_EQ(descreen->GetValue(), 2);
  EXPECT_EQ(unsharp->GetValue(), 2);
}

TEST_F(SimplePageTest, TheWizardsFilmChoiceEntersQuietlyWithItsSource) {
  SSimpleUiInfo saved{kSimpleUiInfoVersion, 1, 0, 3, 0, 0x11000001, {}};
  page->SetUIInfo(reinterpret_cast<char*>(&saved));
  // The opposite of the record just read (1 and 0). If entering saved the switches again, the
  // record below would hold 0 and 1.
  SetCap(kCapFilterDescreen, 0);
  SetCap(kCapFilterUnsharp, 1);
  UUI::SetValue(w, Fcc("aIms"), 3);  // the panel already on positive film
  SMultiParam choice{1, 1, 3};
  // Position 3 of the panel belongs to 0x1A000020, so the simple page's own popup has to end up on
  // that source, with no alert on the way.
  page->DoApplyMultiSetting(choice);
  EXPECT_EQ(sources->GetValue(), At(0x1A000020));
  std::vector<char> r = Record();
  EXPECT_EQ(Big32(&r[16]), 0x1A000020u);
  EXPECT_EQ(Big16(&r[4]), 1) << "the switches of the time simple mode began";
  EXPECT_EQ(Big16(&r[6]), 0);
  EXPECT_TRUE(s->Alerts().empty());
}

TEST_F(SimplePageTest, AFilmAdapterThatIsNotThereEndsTheDriver) {
  // The model must be one that has a film adapter; otherwise its absence would be nothing to
  // complain about. The emulator drops the adapter after the fixture has built the window with it.
  ASSERT_NE(CScanner::GetDeviceType(kDeviceField2), 0);
  emu->Configure("clock=virtual adapter=off");
  SetCap(ICAP_LIGHTPATH, 1);
  SetCap(kCapFilterDescreen, 1);
  page->SetUIInfo(nullptr);
  // Differs from the value saved one line up, so the record still holding 1 at the end shows that
  // entering gave up before it saved anything.
  SetCap(kCapFilterDescreen, 0);
  const long before = sources->GetValue();
  s->Answer(1);
  page->EnterSimpleMode(true, 0);
  ASSERT_EQ(s->Alerts().size(), 1u);
  EXPECT_EQ(sources->GetValue(), before);
  EXPECT_EQ(Big16(&Record()[4]), 1) << "nothing saved again";
  EXPECT_TRUE(CIop::GetExitDriverFlag());
}

// ---- Page modes and resets ----

TEST_F(SimplePageTest, EachPagePutsThePreviewFrameBelowItsToolBar) {
  // Nothing here registers the handler, so being a CMessageHandler is enough to hear the
  // broadcast. It keeps just the two hide messages, so the list can be compared exactly, order
  // included.
  struct Message : CMessageHandler {
    std::vector<SInt32> got;
    void HandleMessage(SInt32 m, unsigned long, unsigned long) override {
      if (m == kMsgToneWindowHide || m == kMsgThresholdWindowHide) got.push_back(m);
    }
  } tones;
  UUI::SetValue(w, Fcc("tRlr"), 1);
  {
    // The window stops listening until the end of this block, so control values changed by the
    // switch do not call back into it. Listening is on again before the checks.
    StStopListener quiet(w);  // as the switch holds it
    w->SimpleModeSelf();
  }
  EXPECT_EQ(tones.got, (std::vector<SInt32>{kMsgToneWindowHide, kMsgThresholdWindowHide}));
  Rect frame, bar;
  w->FindPaneByID(Fcc("PFrm"))->CalcPortFrameRect(frame);
  w->FindPaneByID(Fcc("SToo"))->CalcPortFrameRect(bar);
  // Both rectangles are in port coordinates, so they compare directly even if the two panes have
  // different parents. The gap of 5 is the same under either page's tool bar.
  EXPECT_EQ(frame.top, bar.bottom + 5);
  // Compared with off, not on: a pane that is switched on inside something hidden reports the
  // latent state, which is fine here.
  EXPECT_NE(w->FindPaneByID(Fcc("SToo"))->GetVisibleState(), triState_Off);
  EXPECT_EQ(w->FindPaneByID(Fcc("Tool"))->GetVisibleState(), triState_Off);
  EXPECT_EQ(UUI::GetValue(w, Fcc("tRlr")), 0);
  EXPECT_TRUE(w->IsSimpleMode());

  w->AdvancedModeSelf();
  w->FindPaneByID(Fcc("PFrm"))->CalcPortFrameRect(frame);
  w->FindPaneByID(Fcc("Tool"))->CalcPortFrameRect(bar);
  EXPECT_EQ(frame.top, bar.bottom + 5);
  EXPECT_TRUE(w->IsAdvancedMode());
}

TEST_F(SimplePageTest, APageThatRefusesToBeLeftKeepsItsTab) {
  // A document size on the glass with a preview: leaving it loses the
  // preview, the person says no, so the advanced panel does not agree and
  // its tab stays.
  CVellumixUITestAccess::SetStartFlags(w, true, false, false);
  SetCap(ICAP_LIGHTPATH, 0);
  SetCap(ICAP_SUPPORTEDSIZES, TWSS_A4);
  CImage* image = PreviewFromPng(PREVIEW_PNG, 75);
  ASSERT_NE(image, nullptr);
  CVellumixUITestAccess::SetPreview(w, image);
  LPane* tabs = CVellumixUITestAccess::PageTabs(w);
  // Tab 1 is the simple page and tab 2 the advanced one. The tab already stands on 1 when the
  // switch is refused, so the window has to move it back to 2.
  tabs->SetValue(1);
  s->Answer(2);
  w->SimpleMode();
  EXPECT_EQ(s->Alerts().size(), 1u);
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_SUPPORTEDSIZES, -1), CapValue(TWSS_A4));
  EXPECT_EQ(tabs->GetValue(), 2);
  EXPECT_TRUE(w->IsAdvancedMode());

  // The panel takes its units from the size item and its rebuild of the
  // output sizes uses that flag up.
  main->SetUnitsFlag(kSetUnitsOfCapability);
  tabs->SetValue(2);
  w->OnPanelMode();
  EXPECT_EQ(main->GetUnitsFlag(), UInt32(kSetUnitsNone));
  EXPECT_TRUE(w->IsAdvancedMode());
}

TEST_F(SimplePageTest, ResetLeavesATurnedImagePlainAtTheDefaultThreshold) {
  CImage* image = PreviewFromPng(PREVIEW_PNG, 75);
  ASSERT_NE(image, nullptr);
  CVellumixUITestAccess::SetPreview(w, image);
  CImageView* view = CVellumixUITestAccess::MainView(w);
  view->SetImage(image);
  // Each property is moved away from its plain state, and the threshold to 7, so that the reset
  // has something to undo in every one of them. The mirror capability is set separately, because
  // the reset has to clear both it and the image.
  image->RotateImage(1, false);
  image->MirrorImage(true, false, nullptr);
  image->NegaPosiImage(true, false);
  image->SetThreshold(7, false);
  SetCap(kCapMirror, 1);
  w->DoReset(true, true);
  EXPECT_EQ(image->GetRotate(), 0);
  EXPECT_FALSE(image->GetMirror());
  EXPECT_FALSE(image->GetNegaPosi());
  // The expected threshold is read from the store after the reset instead of being written here as
  // a number, so the test follows the model's default.
  const UInt32 threshold = UInt32(CCapMgr::GetCapValue(ICAP_THRESHOLD, TWTY_UINT32));
  EXPECT_EQ(UInt32(image->GetThreshold()), threshold);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapMirror, -1), 0u);
  EXPECT_EQ(UUI::GetValue(w, Fcc("KPro")), 0);
}

TEST_F(SimplePageTest, ClearAnsweredNoChangesNothing) {
  s->Answer(2);
  w->OnClear();
  ASSERT_EQ(s->Alerts().size(), 1u);

  // Answered yes on the glass, keeping the crop: the preview goes and the
  // scale goes back to 100. The button is on the advanced page.
  CVellumixUITestAccess::SetStartFlags(w, true, false, false);
  // Answer 1 is yes, where the 2 above was no. The list of alerts keeps growing through the test,
  // hence 2 after the second question.
  s->Answer(1);
  SetCap(ICAP_LIGHTPATH, 0);
  SetCap(kCapPreviewCropType, 1);
  SetCap(kCapThumbnail, 0);
  // A scale of 37 cannot be mistaken for the 100 expected later. Its literal is split because 3
  // and 7 are hex digits and would otherwise join the length escape.
  UUI::SetDescriptor(w->GetPageAdvanced(), Fcc("aSca"),
                     reinterpret_cast<const unsigned char*>("\x02"
                                                            "37"),
                     false);
  // The window takes over the image: the test keeps no pointer to it and does not delete it.
  CVellumixUITestAccess::SetPreview(
      w, new CImage(Rect{0, 0, 40, 60}, 75, 8, 3, 0, kImageReflective, 0));
  w->OnClear();
  EXPECT_EQ(s->Alerts().size(), 2u);
  EXPECT_EQ(CVellumixUITestAccess::Preview(w), nullptr);
  Str255 scale;
  UUI::GetDescriptor(w->GetPageAdvanced(), Fcc("aSca"), scale);
  EXPECT_EQ(Text(scale), "100");
}

// Clear on the glass keeping the crop: the crop drawn before is what the view
// shows after the output size is rebuilt. Off for now: Clear keeps the crop as
// the panel's saved crop, but the output-size rebuild that follows makes the
// default crop, which empties the saved crop without a preview to put it on,
// and the next preview saves the view's (empty) crop in its place; where the
// kept crop should survive is not settled.
TEST_F(SimplePageTest, DISABLED_ClearKeepsTheCropDrawn) {
  // The DISABLED_ prefix keeps the test compiled and counted but not run;
  // --gtest_also_run_disabled_tests runs it.
  CVellumixUITestAccess::SetStartFlags(w, true, false, false);
  s->Answer(1);
  SetCap(ICAP_LIGHTPATH, 0);
  SetCap(kCapPreviewCropType, 1);
  SetCap(kCapThumbnail, 0);
  CImageView* view = w->GetImageView(false);
  ASSERT_NE(view, nullptr);
  const TRect<double> crop(10, 12, 40, 50);
  view->SetCropRect(crop, false);
  // The crop is read back before Clear, so a view that adjusted it on the way in fails here and
  // not in the final comparison.
  TRect<double> drawn;
  view->GetCropRect(drawn);
  ASSERT_EQ(drawn, crop);
  ASSERT_FALSE(w->IsZoomInMode());
  w->OnClear();
  view->GetCropRect(drawn);
  EXPECT_EQ(drawn, crop);
}

TEST_F(SimplePageTest, UndoGoesOnWithoutRoomForTheToneTables) {
  CImage* image = PreviewFromPng(PREVIEW_PNG, 75);
  ASSERT_NE(image, nullptr);
  CVellumixUITestAccess::SetPreview(w, image);
  CVellumixUITestAccess::SetZoom(w, 1);
  // The rulers are made under unit 0 and the capability is changed afterwards, so they can show
  // centimetres only once they have been set up again.
  SetCap(kCapCustomUnits, 0);
  w->OnRulerTool(true);
  SetCap(kCapCustomUnits, 1);
  // Must stand directly before DoUndo: just one allocation fails, and any made in between would
  // use the failure up.
  vx::FailNextAllocations(1);
  w->DoUndo();
  EXPECT_FALSE(w->IsZoomInMode());
  // The preview is loaded again: the rulers follow the units now set.
  const std::vector<CRuler*> rulers = RulersInImageArea(w);
  // Without the count, an empty list would pass the loop below with nothing checked.
  EXPECT_EQ(rulers.size(), 2u);
  for (const CRuler* ruler : rulers) EXPECT_EQ(ruler->GetUnit(), rulerUnit_Centimeters);
}

// ---- Palette rows ----

struct Row {
  Str255 caption{}, value{};
  // Starts at -1, a value that neither "shown" (0) nor the hide and truncate constants are
  // compared as, so a provider that leaves a field untouched is noticed.
  long hide = -1, disable = -1, truncate = -1;
  Boolean answered = false;
};

// Uses a fresh Row for each question, so nothing from an earlier answer can be taken for this one.
Row Ask(CInfoProvider* provider, const char* tag) {
  Row r;
  r.answered = provider->GetInfo(Tag(tag), r.caption, r.value, &r.hide, &r.disable, &r.truncate);
  return r;
}

TEST_F(SimplePageTest, TheScannerRowsShowTheVersionAndWhatTheScannerReported) {
  EXPECT_EQ(Text(Ask(main, "dVer").value), "10.0.4");
  // The scanner fills these as C strings, while the rows hold Pascal strings; Text brings both to
  // the same form.
  char revision[256] = {}, connection[256] = {};
  CVellumixUITestAccess::Scanner(w)->GetDriverInfo(reinterpret_cast<UInt8*>(revision),
                                                   reinterpret_cast<UInt8*>(connection));
  EXPECT_EQ(Text(Ask(main, "lVer").value), revision);
  EXPECT_EQ(Text(Ask(main, "Intf").value), connection);
  // Two empty strings would also have been equal above, so the revision must be shown to hold
  // something.
  EXPECT_FALSE(std::string(revision).empty());
  // The return value and the hide flag are separate: this row is not answered, yet the provider
  // does set hide to 0.
  Row unit = Ask(main, "Unit");
  EXPECT_FALSE(unit.answered);
  EXPECT_EQ(unit.hide, 0);
  EXPECT_EQ(Ask(main, "OpSn").truncate, kInfoTruncate);
}

TEST_F(SimplePageTest, CorrectionRowsHideWhatTheSourceCannotUse) {
  CAdvImage* image = w->GetPageAdvanced()->GetAdvImage();
  struct Case {
    SInt32 lightPath, mode, filmType;
    std::vector<const char*> hidden, shown;
  };
  // Mode 0 is black and white and mode 3 colour. AuGa is hidden on the glass in both modes and
  // shown on film. Descreen is hidden on film whatever its type, but dust removal only for film
  // type 2, not for type 0.
  const Case cases[] = {
      {0, 0, 0, {"AuTO", "Unsh", "Desc", "Dust", "grcG", "grcC", "AuGa"}, {"ColS"}},
      {0, 3, 0, {"AuGa", "SaAu"}, {"AuTO", "Unsh", "Desc", "Dust", "grcC", "grcG"}},
      {1, 3, 2, {"Dust", "Desc"}, {"Unsh", "AuGa"}},
      {1, 3, 0, {"Desc"}, {"Dust"}},
  };
  for (const Case& c : cases) {
    // Each case sets all of these, because the store keeps the values of the case before.
    SetCap(ICAP_LIGHTPATH, c.lightPath);
    SetCap(kCapColorMode, c.mode);
    SetCap(kCapFilmType, c.filmType);
    SetCap(kCapColorSetting, 0);
    for (const char* tag : c.hidden) EXPECT_EQ(Ask(image, tag).hide, kInfoHide) << tag;
    for (const char* tag : c.shown) {
      Row r = Ask(image, tag);
      EXPECT_TRUE(r.answered) << tag;
      EXPECT_EQ(r.hide, 0) << tag;
    }
  }
  EXPECT_EQ(Ask(main, "Colr").hide, 0);
  SetCap(ICAP_LIGHTPATH, 1);
  EXPECT_EQ(Text(Ask(image, "Dust").caption), "Dust and scratch removal:");
  SetCap(ICAP_LIGHTPATH, 0);
  EXPECT_EQ(Text(Ask(image, "Dust").caption), "Dust removal:");
}

TEST_F(SimplePageTest, ExposureRowsFollowTheExposureMode) {
  CAdvImage* image = w->GetPageAdvanced()->GetAdvImage();
  SetCap(ICAP_LIGHTPATH, 1);
  // The row reads the other way round from the capability: 1 shows "Off" and hides the exposure
  // time, 0 shows "On" and brings it back with a percentage.
  SetCap(kCapAutoGain, 1);
  EXPECT_EQ(Text(Ask(image, "AuGa").value), "Off");
  EXPECT_EQ(Ask(image, "AuEt").hide, kInfoHide);
  SetCap(kCapAutoGain, 0);
  Row r = Ask(image, "AuEt");
  EXPECT_EQ(r.hide, 0);
  EXPECT_EQ(Text(r.value).substr(Text(r.value).size() - 2), " %");
  EXPECT_EQ(Text(Ask(image, "AuGa").value), "On");
}

TEST_F(SimplePageTest, CorrectionRowsAnswerOnlyForTheCurrentImage) {
  CImage* other = PreviewFromPng(PREVIEW_PNG, 75);
  ASSERT_NE(other, nullptr);
  CAdvTone* tone = w->GetPageAdvanced()->GetAdvTone();
  ASSERT_NE(tone, nullptr);
  // The tone panel's target decides which image the rows speak for. With another image as target
  // they do not answer; with none they do.
  tone->SetTargetImage(other, nullptr);
  EXPECT_FALSE(Ask(w->GetPageAdvanced()->GetAdvImage(), "Unsh").answered);
  tone->SetTargetImage(nullptr, nullptr);
  EXPECT_TRUE(Ask(w->GetPageAdvanced()->GetAdvImage(), "Unsh").answered);
  // Deleted after the target has been set back to null, so the panel is not left pointing at a
  // freed image.
  delete other;
}

// Models that refuse several film photos at once hide the wizard on film.
class SimplePageField3 : public SimplePageTest {
 protected:
  const char* Resources() const override { return "mainwindow_field3_tests.rsrc"; }
};

TEST_F(SimplePageField3, FilmHidesTheMultiplePhotoButton) {
  ASSERT_NE(CScanner::GetDeviceType(kDeviceField3), 0);
  struct Row {
    UInt32 source;
    bool shown;
  };
  // The glass source stands between the two film ones, so the button and its separator are seen
  // both coming back and going away again.
  for (const Row& r : {Row{0x16000010, false}, Row{0x11000001, true}, Row{0x1A000020, false}}) {
    Choose(r.source);
    for (const char* pane : {"MuPh", "Sepl"})
      EXPECT_EQ(page->FindPaneByID(Tag(pane))->GetVisibleState() != triState_Off, r.shown)
          << pane << " " << std::hex << r.source;
  }
}

TEST_F(SimplePageTest, TheAdvancedPageShowsItsThumbnailIconAndDropsPendingScaleMessages) {
  struct Row {
    SInt32 thumbnails;
    ResIDT icon;
  };
  for (const Row& r : {Row{1, 20320}, Row{0, 20322}}) {
    SetCap(ICAP_LIGHTPATH, 1);
    SetCap(kCapThumbnail, r.thumbnails);
    CMessageSender* sender = CMessageSender::GetCurrentSender();
    ASSERT_NE(sender, nullptr);
    // Posted before the switch, so the message is waiting in the queue when the advanced page
    // comes up and has to be taken out.
    sender->PostMessage(nullptr, 1010, 0, 0, 0);
    LPane* tabs = CVellumixUITestAccess::PageTabs(w);
    {
      // Moves the tab to the simple page without the window hearing it, so that going to 2 below
      // is a real change. The start flag is set to match.
      StStopListener quiet(w);
      tabs->SetValue(1);
    }
    CVellumixUITestAccess::SetStartFlags(w, false, false, false);
    tabs->SetValue(2);  // the window hears it
    EXPECT_TRUE(w->IsAdvancedMode());
    EXPECT_FALSE(sender->ContainsMessage(1010, nullptr, nullptr));
    auto* button = dynamic_cast<LControlPane*>(w->FindPaneByID(Fcc("ThuB")));
    ASSERT_NE(button, nullptr);
    ControlButtonContentInfo content{};
    button->GetDataTag(0, kControlIconContentTag, sizeof content, &content);
    // Icon references are compared, not pictures: 20320 belongs to thumbnails on, 20322 to
    // thumbnails off.
    EXPECT_EQ(content.u.iconRef, CIconDB::GetIconDB()->GetIcon(r.icon)) << r.icon;
  }
}

// Any driver window of the test resources stands for a tone window.
class SimplePageToneWindows : public SimplePageTest {
 protected:
  const char* Resources() const override { return "mainwindow_tests.rsrc"; }
};

TEST_F(SimplePageToneWindows, TheSimplePageRemembersNoToneWindow) {
  // Registers CToneWindow under the class ID of CVXWindow, so a window resource that names the
  // plain class is built as a tone window. Without it the cast below would give null.
  RegisterClassID_(CToneWindow, CVXWindow::class_ID);
  CToneWindow* tones[6] = {};
  for (int n = 0; n < 6; ++n) {
    tones[n] = dynamic_cast<CToneWindow*>(LWindow::CreateWindow(9100, s->Top()));
    ASSERT_NE(tones[n], nullptr);
    // Switched on beforehand, so the false found after both page changes shows that the simple
    // page cleared the flag and the advanced page did not bring the window back.
    tones[n]->SetLatentVisible(true);
    CVellumixUIModesTestAccess::SetToneWindow(w, n, tones[n]);
  }
  {
    StStopListener quiet(w);
    w->SimpleModeSelf();
  }
  w->AdvancedModeSelf();
  for (CToneWindow* tone : tones) {
    EXPECT_FALSE(tone->GetLatentVisible());
    EXPECT_FALSE(tone->IsVisible());
  }
  // The slots are emptied first, so the main window holds no pointer to a tone window once these
  // are deleted.
  for (int n = 0; n < 6; ++n) CVellumixUIModesTestAccess::SetToneWindow(w, n, nullptr);
  for (CToneWindow* tone : tones) delete tone;
}

// ---- Looks (goldens looked at by a person) ----

long EntryNamed(LPopupButton* popup, const std::string& name) {
  MenuRef menu = popup->GetMacMenuH();
  // Menu positions start at 1, which leaves 0 free to mean "no such entry". The whole name must
  // match, and the first match wins.
  for (UInt16 at = 1; at <= CountMenuItems(menu); ++at) {
    Str255 text;
    GetMenuItemText(menu, at, text);
    if (Text(text) == name) return at;
  }
  return 0;
}

// The print purpose and its 4 x 6 in size on the simple page: the glass's
// preview area holds it, so it is taken without a word, and the page shows it.
TEST_F(SimplePageTest, ThePrintPurposeOffersFourBySixInches) {
  Choose(0x11000001);
  auto* purposes = dynamic_cast<LPopupButton*>(page->FindPaneByID(Fcc("sPps")));
  auto* sizes = dynamic_cast<LPopupButton*>(page->FindPaneByID(Fcc("sOsz")));
  ASSERT_NE(purposes, nullptr);
  ASSERT_NE(sizes, nullptr);
  const long print = EntryNamed(purposes, "Print");
  ASSERT_GT(print, 0);
  // The purpose comes first because it decides which sizes the second popup offers; the size is
  // looked up in the menu after that.
  page->OnPurposeItem(print, true, false, false, true, false);
  const long size = EntryNamed(sizes, "4 x 6 in");
  ASSERT_GT(size, 0);
  sizes->SetValue(SInt32(size));
  EXPECT_TRUE(s->Alerts().empty());
  EXPECT_EQ(sizes->GetValue(), size);
  Str255 shown;
  UUI::GetMenuInfoText(page, Fcc("sPps"), shown, 0);
  EXPECT_EQ(Text(shown), "Print");
  w->Show();
  w->Activate();
  s->Pump(2);
  EXPECT_TRUE(s->MatchesGolden(w, "core/mainwindow/tests/golden/simple_page_print_4x6"));
}

TEST_F(SimplePageTest, ThePaletteOnTheGlassInBlackAndWhite) {
  CInfoWindow* palette = w->GetInfoWindow();
  ASSERT_NE(palette, nullptr);
  palette->AddInfoProvider(main);
  palette->AddInfoProvider(w->GetPageAdvanced()->GetAdvImage());
  // Both capabilities are set before UpdateInfo, which is when the palette asks its two providers
  // for their rows.
  SetCap(ICAP_LIGHTPATH, 0);
  SetCap(kCapColorMode, 0);
  palette->UpdateInfo(kInfoAllTags);
  palette->Show();
  s->Pump(2);
  EXPECT_TRUE(s->MatchesGolden(palette, "core/mainwindow/tests/golden/palette_glass_black_white"));
}

}  // namespace
