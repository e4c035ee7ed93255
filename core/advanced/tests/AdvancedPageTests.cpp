// The advanced page inside the scanning window on the emulated scanner: its
// stack of sections, which ones the settings show, the icons and menus it
// sets, the tone windows it opens; and the input controller behind it: its
// start-up, its routing, the tone windows and correction memories it keeps
// across a change of source, and the image source, film type and film size.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageQueue.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/UserFiles.h"
#include "core/mainwindow/tests/CropTestAccess.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/multicrop/tests/support/MultiCropTestSupport.h"
#include "core/tone/CToneWindow.h"
#include "core/tone/tests/support/ToneTestSupport.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/UDesktop.h"
#include "platform/files/Files.h"
#include "platform/windowmgr/Menus.h"
#include "platform/windowmgr/Windows.h"

namespace {

using kit::PaneID;

// A preview file's path; a stale one is written there first.
std::string StalePreviewFile(SInt16 inNameIndex = ui::kPreviewFile1Name) {
  FSSpec location{};
  const OSErr err = ui::UserFileLocation(inNameIndex, &location);
  if (err != noErr && err != fnfErr) return {};
  const std::string path = vx::PathFromFSSpec(location);
  const UInt8 stale[] = {1, 2, 3};
  if (vx::files::WriteFileAtomically(path, stale, sizeof stale) != noErr) return {};
  return path;
}

bool FileEmptyOrGone(const std::string& inPath) {
  std::vector<UInt8> bytes;
  vx::files::ReadWholeFile(inPath, &bytes, 1024);
  return bytes.empty();
}

class AdvancedPageTest : public MainWindowTest {
 protected:
  const char* Resources() const override { return "advanced_page_tests.rsrc"; }
  void SetUp() override {
    MainWindowTest::SetUp();
    tonetest::TestToneWindow::Register();
  }

  // The window built and its advanced page found.
  CPageAdvanced* BuildPage() {
    if (!Build()) return nullptr;
    page = w->GetPageAdvanced();
    main = page ? page->GetAdvMain() : nullptr;
    return page;
  }
  LView* Container() { return dynamic_cast<LView*>(w->FindPaneByID(PaneID("imaP"))); }
  LView* Section(const char* id) { return dynamic_cast<LView*>(w->FindPaneByID(PaneID(id))); }
  static LPane* In(LView* section, const char* id) { return section->FindPaneByID(PaneID(id)); }
  static bool Shown(LPane* pane) { return pane->GetVisibleState() != triState_Off; }
  static Rect Frame(LPane* pane) {
    Rect r{};
    pane->CalcPortFrameRect(r);
    return r;
  }
  // The icon a control of the window shows, as the icon registry holds it.
  static IconRef IconOf(LView* in, const char* id) {
    auto* control = dynamic_cast<LControlPane*>(in->FindPaneByID(PaneID(id)));
    if (!control) return nullptr;
    ControlButtonContentInfo content{};
    Size size = 0;
    control->GetDataTag(0, kControlIconContentTag, sizeof content, &content, &size);
    return content.u.iconRef;
  }
  static IconRef Icon(long id) { return CIconDB::GetIconDB()->GetIcon(id); }

  // The sections' pane ids in stacking order, and whether they sit edge to
  // edge from the top of the container's image, which is as tall as they.
  std::vector<std::string> StackOrder() {
    std::vector<std::string> ids;
    const TArray<LView*>& sections = page->GetSections();
    for (SInt32 i = 1; i <= sections.GetCount(); ++i) {
      const PaneIDT id = sections[i]->GetPaneID();
      ids.push_back({char(id >> 24), char(id >> 16), char(id >> 8), char(id)});
    }
    return ids;
  }
  void ExpectStacked() {
    LView* container = Container();
    SPoint32 image{};
    container->GetImageLocation(image);
    SInt32 next = image.v, total = 0;
    const TArray<LView*>& sections = page->GetSections();
    for (SInt32 i = 1; i <= sections.GetCount(); ++i) {
      LView* section = sections[i];
      if (!Shown(section)) continue;
      const Rect r = Frame(section);
      EXPECT_EQ(r.top, next) << "section " << i;
      next = r.bottom;
      total += r.bottom - r.top;
    }
    SDimension32 size{};
    container->GetImageSize(size);
    EXPECT_EQ(size.height, total);
  }
  void Apply(SInt32 lightPath, SInt32 colorMode, SInt32 filmType = 0, SInt32 colorSetting = 0) {
    SetCap(ICAP_LIGHTPATH, lightPath);
    SetCap(kCapColorMode, colorMode);
    SetCap(kCapFilmType, filmType);
    SetCap(kCapColorSetting, colorSetting);
    page->HandleMessage(CPageAdvanced::kMsgShowHideSections, 0, 0);
  }
  std::vector<std::string> Hidden() {
    std::vector<std::string> ids;
    for (const std::string& id : StackOrder())
      if (!Shown(Section(id.c_str()))) ids.push_back(id);
    return ids;
  }

  CPageAdvanced* page = nullptr;
  CAdvMain* main = nullptr;
};

// ---- Sections ----

TEST_F(AdvancedPageTest, OnceBuiltAllNineSectionsAreCollapsedAndStackedEdgeToEdge) {
  ASSERT_NE(BuildPage(), nullptr);
  EXPECT_EQ(StackOrder(), (std::vector<std::string>{"Vie6", "Vie7", "Vie8", "Vie9", "Vi10", "Vi11",
                                                    "Vie5", "Vie3", "Vie4"}));
  for (const char* id : {"Vie5", "Vie3", "Vie4"}) {
    SCOPED_TRACE(id);
    LView* section = Section(id);
    EXPECT_EQ(In(section, "vExp")->GetUserCon(), 0);
    EXPECT_FALSE(Shown(In(section, "vISt")));
    // Folded, a section ends where its inner view begins.
    EXPECT_EQ(Frame(section).bottom, Frame(In(section, "vISt")).top);
    EXPECT_EQ(section->GetUserCon(), Frame(section).bottom - Frame(section).top);
  }
  ExpectStacked();
}

TEST_F(AdvancedPageTest, TheDisclosureOfASectionClickedTwiceRestoresItsHeightAndTheStack) {
  ASSERT_NE(BuildPage(), nullptr);
  LView* scanner = Section("Vie4");
  SDimension32 before{};
  Container()->GetImageSize(before);
  const Rect folded = Frame(scanner);
  const SInt16 innerHeight =
      SInt16(Frame(In(scanner, "vISt")).bottom - Frame(In(scanner, "vISt")).top);

  page->ListenToMessage(PaneID("Vie4"), nullptr);  // the message of its "vExp"
  EXPECT_EQ(In(scanner, "vExp")->GetUserCon(), 1);
  EXPECT_TRUE(Shown(In(scanner, "vISt")));
  EXPECT_EQ(IconOf(scanner, "vExp"), Icon(30100));
  EXPECT_EQ(Frame(scanner).bottom - Frame(scanner).top, folded.bottom - folded.top + innerHeight);
  SDimension32 open{};
  Container()->GetImageSize(open);
  EXPECT_EQ(open.height, before.height + innerHeight);
  ExpectStacked();

  page->ListenToMessage(PaneID("Vie4"), nullptr);
  EXPECT_EQ(In(scanner, "vExp")->GetUserCon(), 0);
  EXPECT_EQ(IconOf(scanner, "vExp"), Icon(30200));
  EXPECT_EQ(Frame(scanner).bottom - Frame(scanner).top, folded.bottom - folded.top);
  SDimension32 after{};
  Container()->GetImageSize(after);
  EXPECT_EQ(after.height, before.height);
  ExpectStacked();

  // Expanding a section moves the ones below it down by its inner view; the
  // film exposure section shows on film only.
  Apply(1, kColorModeColor8);
  ASSERT_TRUE(Shown(Section("Vie3")));
  const Rect film = Frame(Section("Vie3"));
  const Rect below = Frame(Section("Vie4"));
  page->OnExpandView(Section("Vie3"), 1);
  EXPECT_EQ(Frame(Section("Vie4")).top,
            below.top + Frame(In(Section("Vie3"), "vISt")).bottom - film.bottom);
  page->OnExpandView(nullptr, -1);  // nothing to expand
}

TEST_F(AdvancedPageTest, TheSectionMaskFollowsTheSourceModeTypeAndColourSetting) {
  ASSERT_NE(BuildPage(), nullptr);
  // Bits from 0: Vie6, Vie7, Vie8, Vie9, Vi10, Vi11, Vie5, Vie3; the
  // model offers the high-quality film preview (device-type field 6).
  struct Row {
    const char* name;
    SInt32 lightPath, colorSetting, colorMode, filmType;
    UInt32 low8;
  };
  const Row rows[] = {
      {"glass, colour", 0, 0, kColorModeColor8, 0, 0b00111111},
      {"glass, black and white", 0, 0, kColorModeBlackWhite, 0, 0b00000000},
      {"glass, grey", 0, 0, kColorModeGray8, 0, 0b00101111},
      {"glass, colour, colour setting 1", 0, 1, kColorModeColor8, 0, 0b00101110},
      {"glass, colour, colour setting 3", 0, 3, kColorModeColor8, 0, 0b00101111},
      {"film, colour negative", 1, 0, kColorModeColor8, 0, 0b11111011},
      {"film, grey", 1, 0, kColorModeGray8, 0, 0b01101011},
      {"film, monochrome negative", 1, 0, kColorModeGray16, 2, 0b01100011},
      {"film, monochrome positive, colour", 1, 0, kColorModeColor16, 3, 0b11110011},
      {"film, black and white", 1, 0, kColorModeBlackWhite, 0, 0b11000000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(CPageAdvanced::SectionMask(r.lightPath, r.colorSetting, r.colorMode, r.filmType),
              0xFFFFFF00u | r.low8);
  }
}

TEST_F(AdvancedPageTest, ShowHideMessagesApplyEveryBitFirstAndThenOnlyWhatChanged) {
  ASSERT_NE(BuildPage(), nullptr);
  // The window's first control pass already applied every bit of the mask.
  EXPECT_EQ(page->GetSectionMask(),
            CPageAdvanced::SectionMask(SInt32(CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1)),
                                       SInt32(CCapMgr::GetCapValue(kCapColorSetting, -1)),
                                       SInt32(CCapMgr::GetCapValue(kCapColorMode, -1)),
                                       SInt32(CCapMgr::GetCapValue(kCapFilmType, -1))));
  EXPECT_EQ(Hidden(), (std::vector<std::string>{"Vie5", "Vie3"})) << "glass, colour";
  ExpectStacked();
  Apply(0, kColorModeBlackWhite);
  EXPECT_EQ(Hidden(), (std::vector<std::string>{"Vie6", "Vie7", "Vie8", "Vie9", "Vi10", "Vi11",
                                                "Vie5", "Vie3"}));
  // The first section left after grain correction opens without a separator.
  EXPECT_FALSE(Shown(In(Section("Vie4"), "Sepa")));
  ExpectStacked();

  // The same settings again: nothing is shown, hidden or restacked.
  Section("Vie4")->MoveBy(0, 7, false);
  const Rect moved = Frame(Section("Vie4"));
  Apply(0, kColorModeBlackWhite);
  EXPECT_EQ(Frame(Section("Vie4")).top, moved.top);
  Section("Vie4")->MoveBy(0, -7, false);

  Apply(0, kColorModeColor8);
  EXPECT_EQ(Hidden(), (std::vector<std::string>{"Vie5", "Vie3"}));
  EXPECT_TRUE(Shown(In(Section("Vie4"), "Sepa")));
  ExpectStacked();

  Apply(1, kColorModeGray8);
  EXPECT_EQ(Hidden(), (std::vector<std::string>{"Vie8", "Vi10", "Vie3"}));
  EXPECT_TRUE(Shown(Section("Vie5")));
  for (SInt32 monochrome : {2, 3}) {
    Apply(1, kColorModeGray8, monochrome);
    EXPECT_EQ(Hidden(), (std::vector<std::string>{"Vie8", "Vie9", "Vi10", "Vie3"}));
  }
  ExpectStacked();
  page->HandleMessage(4002, 0, 0);  // another message changes nothing
  EXPECT_EQ(Hidden(), (std::vector<std::string>{"Vie8", "Vie9", "Vi10", "Vie3"}));
}

// ---- Page ----

TEST_F(AdvancedPageTest, ThePageGivesItsButtonsTheirIconsAndFindsItsPanes) {
  ASSERT_NE(BuildPage(), nullptr);
  for (const CPageAdvanced::SAdvancedIcon& row : CPageAdvanced::sAdvancedIcon) {
    const char id[] = {char(row.paneID >> 24), char(row.paneID >> 16), char(row.paneID >> 8),
                       char(row.paneID), 0};
    SCOPED_TRACE(id);
    EXPECT_NE(Icon(row.iconID), nullptr);
    EXPECT_EQ(IconOf(w, id), Icon(row.iconID));
  }
  auto* sizes = dynamic_cast<LPopupButton*>(w->FindPaneByID(PaneID("aFSz")));
  ASSERT_NE(sizes, nullptr);
  EXPECT_EQ(GetMenuID(sizes->GetMacMenuH()), 16070);
}

// A model whose device-type field 8 is set names the holders in its menu.
class AdvancedPageWithHolders : public AdvancedPageTest {
 protected:
  const char* Resources() const override { return "advanced_holders_tests.rsrc"; }
};

TEST_F(AdvancedPageWithHolders, TheFilmSizeMenuNamesTheHolders) {
  ASSERT_NE(CScanner::GetDeviceType(kDeviceField8), 0);
  ASSERT_NE(BuildPage(), nullptr);
  auto* sizes = dynamic_cast<LPopupButton*>(w->FindPaneByID(PaneID("aFSz")));
  ASSERT_NE(sizes, nullptr);
  EXPECT_EQ(GetMenuID(sizes->GetMacMenuH()), 4005);
}

TEST_F(AdvancedPageTest, ToneButtonsOpenTheirWindowsAndAnAlertStaysInFront) {
  ASSERT_NE(BuildPage(), nullptr);
  const std::pair<const char*, short> buttons[] = {{"TnBC", 1003}, {"TnGm", 1004}, {"TnHg", 1005},
                                                   {"TnCv", 1006}, {"TnBW", 1007}, {"ToSe", 1008}};
  for (const auto& [button, window] : buttons) {
    SCOPED_TRACE(button);
    LWindow* tone = LWindow::FindWindowByID(window);
    ASSERT_NE(tone, nullptr);
    EXPECT_FALSE(tone->IsVisible());
    page->ListenToMessage(PaneID(button), nullptr);
    EXPECT_TRUE(tone->IsVisible());
    EXPECT_EQ(FrontWindow(), tone->GetMacWindow());
    tone->Hide();
  }
  // Opened under a modal window, a tone window waits directly behind it.
  LWindow* modal = LWindow::CreateWindow(9350, w);
  ASSERT_NE(modal, nullptr);
  modal->Show();
  page->ListenToMessage(PaneID("TnBW"), nullptr);
  EXPECT_EQ(FrontWindow(), modal->GetMacWindow());
  WindowRef behind = GetNextWindow(modal->GetMacWindow());
  while (behind && !IsWindowVisible(behind)) behind = GetNextWindow(behind);
  EXPECT_EQ(behind, LWindow::FindWindowByID(1007)->GetMacWindow());
  delete modal;

  // The main window keeps them in its own order.
  for (int n = 0; n < 6; ++n)
    EXPECT_EQ(w->GetToneWindow(n),
              LWindow::FindWindowByID(std::vector<short>{1003, 1004, 1005, 1006, 1008, 1007}[n]));
}

// The brightness and contrast, gamma and tone-curve windows are the driver's
// own; hidden, one hands the keyboard back to the main window's first
// commander.
TEST_F(AdvancedPageTest, TheDriversToneWindowsComeUpAndGiveTheKeyboardBackWhenHidden) {
  ASSERT_NE(BuildPage(), nullptr);
  EXPECT_NE(dynamic_cast<CBriContWindow*>(LWindow::FindWindowByID(1003)), nullptr);
  EXPECT_NE(dynamic_cast<CGammaWindow*>(LWindow::FindWindowByID(1004)), nullptr);
  auto* curve = dynamic_cast<CToneCurveWindow*>(LWindow::FindWindowByID(1006));
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(w->GetToneWindow(3), curve);

  w->Show();
  w->Select();
  page->ListenToMessage(PaneID("TnCv"), nullptr);
  ASSERT_TRUE(curve->IsVisible());
  ASSERT_TRUE(w->IsActive());
  ASSERT_GT(w->GetSubCommanders().GetCount(), 0);
  LCommander* first = w->GetSubCommanders()[1];
  curve->SetLatentVisible(true);
  curve->Hide();
  EXPECT_TRUE(curve->GetLatentVisible()) << "kept for the main window to reopen it";
  EXPECT_EQ(curve->GetSuperCommander(), first);
  EXPECT_EQ(LCommander::GetTarget(), first);
}

// ---- Input controller ----

// The text an alert of that code shows.
std::string MessageText(SInt16 code) {
  Str255 text{};
  ShowMessage(code, text, true);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The controller on a scanner whose lamp writes are traced.
class AdvancedInput : public AdvancedPageTest {
 protected:
  const char* EmulatorSettings() const override { return "clock=virtual trace=on"; }
  void SetUp() override {
    AdvancedPageTest::SetUp();
    ASSERT_NE(BuildPage(), nullptr);
  }
  // Requests and register accesses the scanner saw since the trace began.
  size_t DeviceTraffic() const { return emu.Events().size(); }
  SInt32 Source() { return s->Value(w, "aIms"); }
  static SInt32 CapOf(TW_UINT32 id) { return SInt32(CCapMgr::GetCapValue(id, -1)); }
  void Choose(long position) { main->OnImageSource(position, false, true); }
};

TEST_F(AdvancedInput, EachBroadcastAndQueuedMessageReachesItsHandler) {
  SInt32 value = 2;
  SInt32 scale = 250;
  // Three crops of different widths: each crop message shows its own size.
  TRect<double> crops[] = {TRect<double>(10, 10, 60, 80), TRect<double>(10, 10, 110, 80),
                           TRect<double>(10, 10, 160, 80)};
  int dummy = 0;
  SConfParam confirm{};  // no edit field: nothing to confirm
  std::unique_ptr<CImage> frames[2];
  multicroptest::TestThumbnailGrid grid(1, 2);
  for (auto& frame : frames) {
    frame = std::make_unique<CImage>(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageFilm, 0);
    grid.AddThumbnail(frame.get(), false);
  }
  auto* resolution = dynamic_cast<LPopupButton*>(w->FindPaneByID(PaneID("aRes")));
  ASSERT_NE(resolution, nullptr);
  const auto widthShown = [this] { return s->Caption(w, "aWiS"); };
  std::string widthBefore;
  size_t alertsBefore = 0;
  TRect<double> frameBefore;
  struct Broadcast {
    const char* message;
    void* param;
    bool thumbnails;
    // A handler is checked by what it leaves behind.
    std::function<void()> arrange = {}, check = {};
    int answer = 0;
  };
  const auto multiCropLeft = [&] {
    EXPECT_FALSE(w->GetImageView(true)->GetMultiCropMode());
    EXPECT_EQ(resolution->GetMenuID(), 16030) << "the glass's resolutions";
  };
  const auto inMultiCrop = [&] {
    w->GetImageView(true)->SetMultiCropMode(true, false);
    resolution->SetMenuID(16012);
  };
  const Broadcast broadcasts[] = {
      {"CrMd", &value, false, nullptr,
       [&] {
         EXPECT_EQ(CapOf(kCapColorMode), SInt32(*main->GetColorModeItems()->GetValue(2)));
         EXPECT_EQ(s->Value(w, "aCMd"), 2);
       }},
      {"Reso", &value, false, nullptr, [&] { EXPECT_EQ(s->Value(w, "aRes"), 2); }},
      // On a preview frame smaller than the chosen output size the size is
      // too big: the alert is answered.
      {"SOSz", &value, false,
       [&] {
         frameBefore = CVellumixUICropTestAccess::PreviewFrame(w);
         CVellumixUICropTestAccess::SetPreviewFrame(w, TRect<double>(0, 0, 10, 10));
       },
       [&] {
         EXPECT_EQ(s->Alerts().size(), alertsBefore + 1);
         CVellumixUICropTestAccess::SetPreviewFrame(w, frameBefore);
       },
       1},
      {"ROsm", &dummy, false},  // an unsaved result only tells the page
      // Without a preview there is nothing to search: no alert, no multiple crop.
      {"MuCp", nullptr, false, nullptr,
       [&] {
         EXPECT_EQ(s->Alerts().size(), alertsBefore);
         EXPECT_FALSE(w->GetImageView(true)->GetMultiCropMode());
       }},
      {"MuCp", nullptr, true, nullptr,
       [&] { EXPECT_TRUE(CThumbnailListView::IsSelect(1) && CThumbnailListView::IsSelect(2)); }},
      {"RsMc", nullptr, false, inMultiCrop, multiCropLeft},
      {"RsMc", nullptr, true, nullptr,
       [&] {
         EXPECT_FALSE(CThumbnailListView::IsSelect(2));
         SThumbnail focused;
         ASSERT_TRUE(CThumbnailListView::GetFocusedThumbnail(focused, nullptr));
         EXPECT_EQ(focused.number, 1);
       }},
      {"mEMC", nullptr, false, inMultiCrop, multiCropLeft},
      {"mCCd", &crops[0], false, nullptr, [&] { EXPECT_NE(widthShown(), widthBefore); }},
      {"mDcs", &crops[1], false, nullptr, [&] { EXPECT_NE(widthShown(), widthBefore); }},
      {"mCCi", &crops[2], false, nullptr, [&] { EXPECT_NE(widthShown(), widthBefore); }},
      // The crop is turned at its top left with the output size.
      {"mOSI", nullptr, false,
       [&] { w->GetImageView(false)->SetCropRect(TRect<double>(10, 10, 60, 80), false); },
       [&] {
         TRect<double> crop;
         w->GetImageView(false)->GetCropRect(crop);
         EXPECT_EQ(crop, TRect<double>(10, 10, 80, 60));
       }},
      {"Unit", &value, false, nullptr,
       [&] {
         EXPECT_EQ(CapOf(kCapCustomUnits), SInt32(kUnitCentimeters));
         EXPECT_EQ(s->Value(w, "aUnt"), 2);
       }},
      {"ArrS", &scale, false, nullptr, [&] { EXPECT_EQ(main->GetScaleValue(), 250); }},
      {"PSiz", &value, false, nullptr, [&] { EXPECT_EQ(s->Value(w, "aPSz"), 2); }},
      {"Prop", &value, false, nullptr, [&] { EXPECT_EQ(s->Value(w, "KPro"), 1); }},
      {"CoDc", &confirm, false},
      {"Xyzw", &value, false},
  };
  for (const Broadcast& b : broadcasts) {
    SCOPED_TRACE(std::string(b.message) + (b.thumbnails ? " in film thumbnail mode" : ""));
    SetCap(ICAP_LIGHTPATH, b.thumbnails ? 1 : 0);
    SetCap(kCapThumbnail, b.thumbnails ? 1 : 0);
    if (b.arrange) b.arrange();
    widthBefore = widthShown();
    alertsBefore = s->Alerts().size();
    if (b.answer) s->Answer(b.answer);
    main->ListenToMessage(PaneID(b.message), b.param);
    if (b.check) b.check();
  }
  SetCap(ICAP_LIGHTPATH, 0);
  SetCap(kCapThumbnail, 0);

  CImageView* view = w->GetImageView(true);
  const auto viewWord = reinterpret_cast<unsigned long>(view);
  auto* autoTone = dynamic_cast<LPopupButton*>(w->FindPaneByID(PaneID("auTs")));
  ASSERT_NE(autoTone, nullptr);
  struct Queued {
    SInt32 id;
    unsigned long p1, p2;
    bool saves = false;  // the stale second preview file is replaced
    std::function<void()> arrange = {}, check = {};  // a handler, by what it leaves
  };
  const Queued queued[] = {
      // The controls' pass rebuilds the automatic-tone popup: off only, without an image.
      {2000, MakeUInt32_(0, 1), viewWord, false, [&] { autoTone->DeleteAllMenuItems(); },
       [&] {
         ASSERT_EQ(autoTone->GetMenuItemCount(), 1);
         EXPECT_EQ(UUI::GetMenuItemRefCon(autoTone, 1), PaneID("miOF"));
       }},
      {2001, viewWord, 0, false, [&] { view->SetCropRect(TRect<double>(10, 10, 60, 80), false); },
       [&] {
         TRect<double> crop;
         view->GetCropRect(crop);
         EXPECT_TRUE(crop.IsEmpty()) << "the crop is released";
       }},
      {2010, 0, 0},  // on the glass without a preview there is nothing to restore
      {2200, 1, MakeUInt32_(1, 1), true},  // the second preview file is saved again
      {2200, 1, MakeUInt32_(1, 0)},
      {2201, 0, 0},  // on the glass without a preview there is nothing to render
      // The output-size menu is built again after the custom sizes changed.
      {3105, MakeUInt32_(1, 1), 0, false,
       [&] { main->GetAdvOutputSizeMenuPtr()->DeleteAllMenuItems(); },
       [&] {
         LPopupButton* sizes = main->GetAdvOutputSizeMenuPtr();
         const SInt16 count = CountMenuItems(sizes->GetMacMenuH());
         ASSERT_GT(count, 1);
         Str255 text{};
         GetMenuItemText(sizes->GetMacMenuH(), count, text);
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), "Custom Size...");
       }},
      {1000, 0, 0},
      {4003, 0, 0},
  };
  for (const Queued& q : queued) {
    SCOPED_TRACE(q.id);
    if (q.arrange) q.arrange();
    FSSpec saved{};
    const bool located = ui::UserFileLocation(ui::kPreviewFile1Name, &saved) == noErr ||
                         ui::UserFileLocation(ui::kPreviewFile1Name, &saved) == fnfErr;
    ASSERT_TRUE(located);
    const UInt8 stale[] = {1, 2, 3};
    ASSERT_EQ(vx::files::WriteFileAtomically(vx::PathFromFSSpec(saved), stale, sizeof stale),
              noErr);
    main->HandleMessage(q.id, q.p1, q.p2);
    // Without a preview image the save only clears the stale file.
    std::vector<UInt8> bytes;
    vx::files::ReadWholeFile(vx::PathFromFSSpec(saved), &bytes, 1024);
    EXPECT_EQ(bytes.empty(), q.saves);
    if (q.check) q.check();
  }
}

TEST_F(AdvancedInput, ALivePreviewOrCropReleaseThatFrozeTheFramesLetsTheFocusedGridSelectAgain) {
  SetCap(ICAP_LIGHTPATH, 1);
  SetCap(kCapThumbnail, 1);
  multicroptest::TestThumbnailGrid grid(1, 2);
  CImage* frames[2] = {new CImage(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageFilm, 0),
                       new CImage(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageFilm, 0)};
  for (CImage* frame : frames) grid.AddThumbnail(frame, false);
  grid.Focus(2, false);
  grid.DisableSelChange();
  grid.DisableSelChange();
  main->HandleMessage(2000, MakeUInt32_(0, 0), 0);
  EXPECT_TRUE(grid.IsSelChangeDisabled()) << "the sender did not freeze it";
  main->HandleMessage(2000, MakeUInt32_(1, 0), 0);
  main->HandleMessage(2001, 0, 1);
  EXPECT_FALSE(grid.IsSelChangeDisabled());
  delete w;  // with the frames' images
  w = nullptr;
}

TEST_F(AdvancedInput, CorrectionMemoriesKeepOneValuePerKindOfSourceAndFlipWithIt) {
  main->SetCurReMoveDustItem(kRemoveDustLow);
  main->SetCurGercCItem(EGercC(2));
  main->SetCurGercGItem(kGercGMiddle);
  main->SetReMoveDustItem(1, kRemoveDustMiddle);  // the film's
  EXPECT_EQ(main->GetReMoveDustItem(2), 0u);
  Choose(2);  // film
  for (auto get : {&CAdvMain::GetReMoveDustItem, &CAdvMain::GetGercCItem, &CAdvMain::GetGercGItem})
    EXPECT_EQ((main->*get)(2), 1u);
  EXPECT_EQ(CapOf(kCapRemoveDust), SInt32(kRemoveDustMiddle)) << "the film's own is applied";
  main->SetCurReMoveDustItem(kRemoveDustHigh);
  Choose(1);
  EXPECT_EQ(main->GetReMoveDustItem(main->GetReMoveDustItem(2)), UInt32(kRemoveDustLow));
  EXPECT_EQ(main->GetGercCItem(main->GetGercCItem(2)), 2u);
  Choose(3);  // another film type: film again
  EXPECT_EQ(main->GetReMoveDustItem(main->GetReMoveDustItem(2)), UInt32(kRemoveDustHigh));
  // Each word as the settings file keeps it; a fourth is none.
  main->SetGercGItem(0, kGercGHigh);
  EXPECT_EQ(main->GetGercGItem(0), UInt32(kGercGHigh));
  EXPECT_EQ(main->GetGercGItem(3), 0u);
}

TEST_F(AdvancedInput, TheSourceAlreadySetAsksNothingLeavesTheLampAndMemoriesAndRebuildsTheMenus) {
  main->OnScaleArrow(250, false, true);
  ASSERT_EQ(main->GetScaleValue(), 250);
  auto* outputSizes = dynamic_cast<LPopupButton*>(w->FindPaneByID(PaneID("SOSz")));
  ASSERT_NE(outputSizes, nullptr);
  MenuRef outputMenu = outputSizes->GetMacMenuH();
  while (CountMenuItems(outputMenu) > 0) DeleteMenuItem(outputMenu, 1);
  const size_t traffic = DeviceTraffic();
  const UInt32 slot = main->GetReMoveDustItem(2);
  Choose(1);
  EXPECT_TRUE(s->Alerts().empty());
  EXPECT_EQ(DeviceTraffic(), traffic) << "the lamp is left alone";
  EXPECT_EQ(main->GetReMoveDustItem(2), slot);
  EXPECT_EQ(main->GetScaleValue(), 250) << "the scale is left alone";
  EXPECT_GT(CountMenuItems(outputSizes->GetMacMenuH()), 0) << "the output sizes are rebuilt";
  EXPECT_EQ(Source(), 1);

  // Another source switches the lamp, takes the film menus and resets the scale.
  Choose(2);
  EXPECT_GT(DeviceTraffic(), traffic);
  EXPECT_EQ(CapOf(ICAP_LIGHTPATH), 1);
  EXPECT_EQ(CapOf(kCapFilmType), 0);
  EXPECT_EQ(CapOf(ICAP_AUTOBRIGHT), 1);
  EXPECT_EQ(Source(), 2);
  EXPECT_EQ(main->GetScaleValue(), 100) << "the scale is reset";
  auto* resolutions = dynamic_cast<LPopupButton*>(w->FindPaneByID(PaneID("aRes")));
  EXPECT_EQ(GetMenuID(resolutions->GetMacMenuH()), 16002);
  Choose(1);
  EXPECT_EQ(CapOf(ICAP_LIGHTPATH), 0);
  EXPECT_EQ(GetMenuID(resolutions->GetMacMenuH()), 16030);
  EXPECT_TRUE(s->Alerts().empty()) << "no preview: nothing to ask";
}

TEST_F(AdvancedInput, GlassToFilmWithAPreviewAsksOnceAndCancelKeepsTheGlassAndThePreview) {
  CImage* preview = new CImage(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageReflective, 0);
  CVellumixUITestAccess::SetPreview(w, preview);
  s->Answer(2);
  Choose(2);
  ASSERT_EQ(s->Alerts().size(), 1u);
  EXPECT_EQ(s->Alerts()[0].message, MessageText(-20030));
  EXPECT_EQ(CapOf(ICAP_LIGHTPATH), 0);
  EXPECT_EQ(Source(), 1);
  EXPECT_EQ(w->GetImage(true), preview);

  s->Answer(1);
  Choose(2);
  EXPECT_EQ(s->Alerts().size(), 2u);
  EXPECT_EQ(CapOf(ICAP_LIGHTPATH), 1);
}

TEST_F(AdvancedInput, FilmTypesOfOnePolarityKeepTheNegativeFlagAndStillReprocessEveryFrame) {
  Choose(2);
  SetCap(kCapThumbnail, 0);  // whole strips: the preview is saved on a change
  tonetest::MessageLog log;
  const std::string saved = StalePreviewFile();
  ASSERT_FALSE(saved.empty());
  Choose(4);  // monochrome negative
  EXPECT_EQ(CapOf(kCapFilmType), 2);
  EXPECT_EQ(CapOf(ICAP_AUTOBRIGHT), 1);
  const auto change = std::find_if(log.entries.begin(), log.entries.end(),
                                   [](const auto& e) { return std::get<0>(e) == 2200; });
  ASSERT_NE(change, log.entries.end());
  EXPECT_EQ(std::get<1>(*change), 1u) << "still negative";
  EXPECT_EQ(std::get<2>(*change), MakeUInt32_(1, 1)) << "from the user, the preview saved";
  EXPECT_TRUE(FileEmptyOrGone(saved)) << "the preview is saved again: without one, no stale file";

  // The same type again sends a dummy pass, not a film-type change.
  log.entries.clear();
  Choose(4);
  const std::vector<SInt32> numbers = log.Numbers();
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 2201), 1);
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 2200), 0);

  // Leaving advanced mode keeps type 2, of the same polarity as type 0.
  EXPECT_TRUE(main->LeaveAdvanceMode());
  EXPECT_EQ(CapOf(kCapFilmType), 2);
  // Type 3 goes back to colour positive.
  Choose(5);
  EXPECT_TRUE(main->LeaveAdvanceMode());
  EXPECT_EQ(CapOf(kCapFilmType), 3) << "3 and 1 are both positives";
}

TEST_F(AdvancedInput, AFilmTypeTheLampRefusesIsShownMarksTheExitAndIsNotTaken) {
  Choose(3);  // colour positive
  emu->Configure("clock=virtual trace=on adapter=off");
  s->Answer(1);
  Choose(2);  // the lamp test for the negative fails
  ASSERT_EQ(s->Alerts().size(), 1u);
  EXPECT_EQ(s->Alerts()[0].message, MessageText(-20024));
  EXPECT_TRUE(CIop::GetExitDriverFlag());
  EXPECT_EQ(CapOf(kCapFilmType), 1);
  EXPECT_EQ(CapOf(ICAP_AUTOBRIGHT), 0);
}

TEST_F(AdvancedInput, TheFilmSizeAlreadySetKeepsTheFrameAreaAndAnotherClearsIt) {
  Choose(2);
  SetCap(kCapFilmSize, 2);
  const TRect<double> area(10, 20, 110, 220);
  w->SetCapsCropArea(area);
  main->ListenToMessage(PaneID("FSiz"), std::make_unique<SInt32>(3).get());
  TRect<double> kept;
  w->GetCapsCropArea(&kept);
  EXPECT_EQ(kept, area) << "the frame area is kept";
  SInt32 other = 5;
  main->ListenToMessage(PaneID("FSiz"), &other);
  EXPECT_EQ(CapOf(kCapFilmSize), 4);
  EXPECT_EQ(s->Value(w, "aFSz"), 5);
  TRect<double> cleared;
  w->GetCapsCropArea(&cleared);
  EXPECT_TRUE(cleared.IsEmpty()) << "another size clears the frame area";
}

TEST_F(AdvancedInput, TheFilmViewModeEntersThumbnailsOrRestoresTheWholeFilm) {
  SetCap(ICAP_LIGHTPATH, 1);
  SetCap(kCapThumbnail, 1);
  w->DeletePreviewImage(1);
  // Without a strip preview there are no frames to show: the whole film is not restored.
  main->HandleMessage(2010, 0, 0);
  EXPECT_EQ(w->GetThumbnailListView(), nullptr);
  EXPECT_EQ(w->GetImageView(false)->GetImage(), nullptr);
  EXPECT_FALSE(w->PreviewImageFileExists(1));

  SetCap(kCapThumbnail, 0);
  CImage* film = new CImage(Rect{0, 0, 40, 60}, 300, 8, 3, 0, kImageFilm, 0);
  CVellumixUITestAccess::SetPreview(w, film);
  CImageView* view = w->GetImageView(false);
  view->SetCropRect(TRect<double>(4, 4, 30, 50), false);
  const Str255 stale = {5, 's', 't', 'a', 'l', 'e'};
  UUI::SetDescriptor(w, PaneID("aWiS"), stale, false);
  ASSERT_EQ(s->Caption(w, "aWiS"), "stale");
  main->HandleMessage(2010, 0, 0);
  EXPECT_EQ(view->GetImage(), film);
  const std::string width = s->Caption(w, "aWiS");
  EXPECT_FALSE(width.empty() || width == "stale") << "the crop sizes are computed again";
  EXPECT_TRUE(w->PreviewImageFileExists(1)) << "the restored film is kept as the second preview";
  w->DeletePreviewImage(1);
  EXPECT_EQ(w->GetThumbnailListView(), nullptr) << "the whole film stays";
}

// Entering thumbnails needs the film frames found on the strip, which the
// driver cannot do yet ("film frame scanning is not available"): enable when it can.
TEST_F(AdvancedInput, DISABLED_TheFilmViewModeWithAStripPreviewEntersThumbnails) {
  SetCap(ICAP_LIGHTPATH, 1);
  SetCap(kCapThumbnail, 1);
  CImage* strip = new CImage(Rect{0, 0, 40, 60}, 300, 8, 3, 0, kImageFilm, 0);
  CVellumixUITestAccess::SetPreview(w, strip);
  main->HandleMessage(2010, 0, 0);
  EXPECT_NE(w->GetThumbnailListView(), nullptr) << "thumbnail mode is entered";
}

TEST_F(AdvancedInput, ALampTestFailingOnEnteringAdvancedModeIsShownAndMarksTheExit) {
  Choose(2);
  emu->Configure("clock=virtual trace=on adapter=off");
  s->Answer(1);
  main->EnterAdvanceMode();
  ASSERT_EQ(s->Alerts().size(), 1u);
  EXPECT_EQ(s->Alerts()[0].message, MessageText(-20024));
  EXPECT_TRUE(CIop::GetExitDriverFlag());
  EXPECT_EQ(CapOf(ICAP_LIGHTPATH), 1) << "the switch is kept";
}

TEST_F(AdvancedInput, BackFromBlackAndWhiteOnTheGlassTheColourWindowsOpenBeforeComeBack) {
  SetCap(kCapColorMode, kColorModeBlackWhite);
  LWindow* threshold = LWindow::FindWindowByID(1007);
  LWindow* gamma = LWindow::FindWindowByID(1004);
  LWindow* curve = LWindow::FindWindowByID(1006);
  ASSERT_TRUE(threshold && gamma && curve);
  threshold->Show();
  // Glass and black and white to film: the threshold window's state is kept.
  SInt32 film = 2;
  main->ListenToMessage(PaneID("ImSr"), &film);
  threshold->Hide();
  gamma->Show();
  curve->Show();
  // Film to the glass: the colour windows' states are kept, the threshold
  // window comes back as it was at the previous switch.
  SInt32 glass = 1;
  main->ListenToMessage(PaneID("ImSr"), &glass);
  EXPECT_TRUE(threshold->IsVisible());
  gamma->Hide();
  curve->Hide();
  threshold->Hide();
  main->ListenToMessage(PaneID("ImSr"), &film);
  EXPECT_TRUE(gamma->IsVisible());
  EXPECT_TRUE(curve->IsVisible());
  EXPECT_FALSE(LWindow::FindWindowByID(1003)->IsVisible());
  EXPECT_FALSE(threshold->IsVisible());
}

TEST_F(AdvancedInput, LeavingAdvancedModeIsRefusedWhenTheDocumentSizeResetDoesNotTakeEffect) {
  SetCap(ICAP_SUPPORTEDSIZES, 1);
  // On the glass with a preview the reset would lose it: cancelled, the size stays.
  CVellumixUITestAccess::SetPreview(
      w, new CImage(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageReflective, 0));
  s->Answer(2);
  EXPECT_FALSE(main->LeaveAdvanceMode());
  EXPECT_EQ(s->Alerts().size(), 1u) << "losing the preview is asked";
  EXPECT_EQ(CapOf(ICAP_SUPPORTEDSIZES), 1);
  // On film the size is simply cleared.
  s->Answer(1);  // the glass preview may go
  Choose(2);
  SetCap(ICAP_SUPPORTEDSIZES, 1);
  CImage* glassPreview = w->GetImage(true);  // set by the test, shown by no view
  CVellumixUITestAccess::SetPreview(w, new CImage(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageFilm, 0));
  delete glassPreview;
  EXPECT_TRUE(main->LeaveAdvanceMode());
  EXPECT_EQ(CapOf(ICAP_SUPPORTEDSIZES), 0);
}

// How the page looks with its sections folded, with the film exposure and
// scanner sections open, and on the glass in black and white.
class AdvancedPageLook : public AdvancedPageTest {
 protected:
  void SetUp() override {
    AdvancedPageTest::SetUp();
    ASSERT_NE(BuildPage(), nullptr);
    w->Show();
    w->Activate();
    s->Pump(2);
    // The second tab as a click sets it, and its page shown.
    auto* tabs = dynamic_cast<LControl*>(w->FindPaneByID(CVellumixUI::kPageTabsID));
    auto* pages = dynamic_cast<LMultiPanelView*>(w->FindPaneByID(CVellumixUI::kPagesViewID));
    ASSERT_TRUE(tabs && pages);
    tabs->SetValue(2);
    pages->SwitchToPanel(2);
    w->UpdatePort();
  }
};

TEST_F(AdvancedPageLook, FoldedOpenAndInBlackAndWhite) {
  Apply(1, kColorModeColor8);
  w->Refresh();
  w->UpdatePort();
  EXPECT_TRUE(s->MatchesGolden(w, "core/advanced/tests/golden/page_film_folded"));
  page->ListenToMessage(PaneID("Vie5"), nullptr);
  page->ListenToMessage(PaneID("Vie4"), nullptr);
  // Scrolled to the end, where the open sections are.
  Container()->ScrollPinnedImageBy(0, 10000, true);
  w->UpdatePort();
  EXPECT_TRUE(s->MatchesGolden(w, "core/advanced/tests/golden/page_film_open"));
  Apply(0, kColorModeBlackWhite);
  Container()->ScrollPinnedImageBy(0, -10000, true);
  w->UpdatePort();
  EXPECT_TRUE(s->MatchesGolden(w, "core/advanced/tests/golden/page_glass_black_white"));
}

class AdvancedStartUp : public AdvancedPageTest {};

TEST_F(AdvancedStartUp, FilmInBlackAndWhiteStartsOnTheGlassAndFilmTakesItsSize) {
  struct Row {
    const char* name;
    SInt32 lightPath, colorMode;
    SInt32 source, lightPathAfter;
  };
  const Row rows[] = {
      {"film, black and white", 1, kColorModeBlackWhite, 1, 0},
      {"film, colour", 1, kColorModeColor8, 2, 1},
      {"glass", 0, kColorModeColor8, 1, 0},
  };
  ASSERT_NE(BuildPage(), nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetCap(ICAP_LIGHTPATH, r.lightPath);
    SetCap(kCapColorMode, r.colorMode);
    SetCap(kCapFilmType, 0);
    SetCap(kCapFilmSize, 3);
    // The document-size menu away from the scanner's size: start-up puts it back.
    auto* paperSizes = dynamic_cast<LControl*>(w->FindPaneByID(PaneID("aPSz")));
    ASSERT_NE(paperSizes, nullptr);
    paperSizes->StopBroadcasting();
    paperSizes->SetValue(2);
    paperSizes->StartBroadcasting();
    SetCap(ICAP_SUPPORTEDSIZES, 0);
    const SInt32 strayPaper = paperSizes->GetValue();
    main->Initialize();
    EXPECT_EQ(s->Value(w, "aIms"), r.source);
    EXPECT_EQ(SInt32(CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1)), r.lightPathAfter);
    if (r.lightPathAfter == 1) {
      EXPECT_EQ(s->Value(w, "aFSz"), 4);
      EXPECT_EQ(SInt32(CCapMgr::GetCapValue(kCapFilmSize, -1)), 3) << "the film keeps its size";
    } else {
      EXPECT_NE(paperSizes->GetValue(), strayPaper) << "the document size is shown again";
    }
    EXPECT_TRUE(s->Alerts().empty());
  }
  // The palette asks the panel for its rows.
  ASSERT_NE(CInfoWindow::GetInfoWindow(), nullptr);
  CInfoWindow::GetInfoWindow()->UpdateInfo(Fcc("iSrc"));
  Str255 caption{}, value{};
  long hide = 0, disable = 0, truncate = 0;
  EXPECT_TRUE(CInfoWindow::GetInfoWindow()->GetInformation(Fcc("iSrc"), caption, value, &hide,
                                                           &disable, &truncate));
  EXPECT_GT(caption[0], 0) << "the panel names the input";
  EXPECT_GT(value[0], 0) << "the panel tells the input";
}

// Without the film adapter, film found at start-up falls back to the glass
// silently; chosen later it is refused with the scanner's message.
class AdvancedWithoutAdapter : public AdvancedInput {
 protected:
  const char* EmulatorSettings() const override { return "clock=virtual trace=on adapter=off"; }
};

TEST_F(AdvancedWithoutAdapter, FilmFallsBackAtStartUpAndIsRefusedLater) {
  SetCap(ICAP_LIGHTPATH, 1);
  SetCap(kCapColorMode, kColorModeColor8);
  main->Initialize();
  EXPECT_TRUE(s->Alerts().empty());
  EXPECT_EQ(CapOf(ICAP_LIGHTPATH), 0);
  EXPECT_EQ(Source(), 1);
  auto* sources = dynamic_cast<LPopupButton*>(w->FindPaneByID(PaneID("aIms")));
  EXPECT_EQ(GetMenuID(sources->GetMacMenuH()), 16007);

  s->Answer(1);
  Choose(2);
  ASSERT_EQ(s->Alerts().size(), 1u);
  EXPECT_EQ(s->Alerts()[0].message, MessageText(-20024));
  EXPECT_TRUE(CIop::GetExitDriverFlag());
  EXPECT_EQ(CapOf(ICAP_LIGHTPATH), 0);
}

}  // namespace
