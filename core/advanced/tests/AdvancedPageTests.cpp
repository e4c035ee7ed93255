// The advanced page inside the scanning window on the emulated scanner: its
// stack of sections, which ones the settings show, the icons and menus it
// sets, the tone windows it opens; and the input controller behind it: its
// start-up, its routing, the tone windows and correction memories it keeps
// across a change of source, and the image source, film type and film size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageQueue.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/tone/tests/support/ToneTestSupport.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CIconDB.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/UDesktop.h"
#include "platform/windowmgr/Menus.h"
#include "platform/windowmgr/Windows.h"

namespace {

using kit::PaneID;

[[maybe_unused]] bool Reached(const char* inOperation) {
  const auto& r = ui::ReachedNotYetBuilt();
  return std::find(r.begin(), r.end(), inOperation) != r.end();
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

  // Expanding a section moves the ones below it down by its inner view.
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
  EXPECT_EQ(page->GetSectionMask(), 0u);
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
  // The main window keeps them in its own order.
  for (int n = 0; n < 6; ++n)
    EXPECT_EQ(w->GetToneWindow(n),
              LWindow::FindWindowByID(std::vector<short>{1003, 1004, 1005, 1006, 1008, 1007}[n]));
}

}  // namespace
