// Which controls the window lets the person use, decided in one pass, and
// the values and labels that pass brings in line with the capability store.
#include <algorithm>
#include <string_view>

#include "core/advanced/CPageAdvanced.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/tests/ImageAreaPanes.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/PlainTrackers.h"
#include "core/tone/ToneMessages.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LMenuController.h"
#include "platform/classlib/UReanimator.h"

namespace {

// The tests check which controls a built window enables as its capabilities, preview, zoom and
// multi-crop mode change. Each one starts from BuildShown, which sets a known light path and
// colour state, and then takes one of three routes: Tools fetches the flags the window computes,
// UpdateControlSelf applies flags made by hand, and UpdateControls runs the window's whole pass.
// Results are read back from panes found by four-character code and from the messages Heard
// collects.
constexpr PaneIDT kLevelsWindowID = 1005;

// Packs the first four characters with the first one highest, so "Cler" becomes 0x436C6572. The
// UInt8 casts keep a character above 0x7F from sign-extending over its neighbours. The string must
// hold at least four characters.
PaneIDT Code(const char* pane) {
  return PaneIDT(UInt32(UInt8(pane[0])) << 24 | UInt32(UInt8(pane[1])) << 16 |
                 UInt32(UInt8(pane[2])) << 8 | UInt32(UInt8(pane[3])));
}

// Hears what every handler hears.
struct Heard : CMessageHandler {
  void HandleMessage(SInt32 message, unsigned long p1, unsigned long) override {
    messages.emplace_back(message, p1);
  }
  int Count(SInt32 message) const {
    int n = 0;
    for (const auto& m : messages) n += m.first == message;
    return n;
  }
  // Kept in order of arrival, which lets a test ask what was told first. The second parameter of a
  // message is dropped.
  std::vector<std::pair<SInt32, unsigned long>> messages;
};

using F = ControlFlag;

class ControlEnablingTest : public MainWindowTest {
 protected:
  // The window is still alive here, so multi-crop and the image are taken off the view before the
  // base fixture tears down. Both checks matter when a test stopped because Build failed.
  void TearDown() override {
    if (w) {
      if (CImageView* view = CVellumixUITestAccess::MainView(w)) {
        if (view->GetMultiCropMode()) view->SetMultiCropMode(false, false);
        view->SetImage(nullptr);
      }
    }
    delete levels;
    levels = nullptr;
    MainWindowTest::TearDown();
  }
  // Returns null when the window could not be built, so callers assert on it before using w. The
  // three capabilities are the base state from which the tests depart.
  CVellumixUI* BuildShown() {
    if (!Build()) return nullptr;
    w->Show();
    SetCap(ICAP_LIGHTPATH, 0);
    SetCap(kCapColorMode, 3);
    SetCap(kCapColorSetting, 0);
    return w;
  }
  // The same image serves as the window's preview and as the main view's image, so rules that look
  // at either one agree.
  CImage* WithPreview() {
    CImage* image = PreviewFromPng(PREVIEW_PNG, 150);
    CVellumixUITestAccess::SetPreview(w, image);
    CVellumixUITestAccess::MainView(w)->SetImage(image);
    return image;
  }
  ControlFlag Tools() {
    ControlFlag flags;
    w->GetAvailableTools(&flags);
    return flags;
  }
  // True when every bit of the mask is set. With a mask of several bits, a false result therefore
  // says that at least one is missing, not that all are clear.
  static bool Has(const ControlFlag& f, int word, UInt32 mask) {
    return (f.words[word] & mask) == mask;
  }
  // A missing pane is recorded as a failure and reads as disabled, so the caller goes on without a
  // null pointer.
  bool Enabled(LView* view, const char* pane) {
    LPane* p = view->FindPaneByID(Code(pane));
    EXPECT_NE(p, nullptr) << pane;
    return p && p->GetEnabledState() != triState_Off;
  }

  LWindow* levels = nullptr;
};

// Lights one row's mask at a time and then visits the panes of all rows. This proves both that a
// flag enables its own controls and that it leaves the others disabled.
TEST_F(ControlEnablingTest, EachFlagEnablesExactlyItsControls) {
  ASSERT_NE(BuildShown(), nullptr);
  levels = LWindow::CreateWindow(kLevelsWindowID, s->Top());
  ASSERT_NE(levels, nullptr);
  struct Row {
    int word;
    UInt32 mask;
    std::vector<const char*> panes;  // those the window's layouts hold
  };
  const Row rows[] = {
      {0, F::clearButton, {"Cler"}},
      {0, F::zoomButton, {"ZomB"}},
      {0, F::scanButton, {"SScn", "Scan"}},
      {1, F::multipleCrop, {"MuCp"}},
      {1, F::resetMultipleCrop, {"RsMc"}},
      {1, F::scale, {"vScl"}},
      {3, F::pointTools, {"TnBB", "TnBM", "TnBW"}},
      {3, F::grayBalance, {"Gray"}},
      {4, F::cropTool, {"tCrp"}},
      {4, F::moveTool, {"tMvI"}},
      {4, F::zoomTool, {"tZom"}},
      {4, F::autoCrop, {"AuCr", "SAuC"}},
      {4, F::negaPosi, {"NePo"}},
      {4, F::mirror, {"Mirr", "Stol"}},
      {4, F::rotate90, {"t 90", "Stol"}},
      {4, F::rotate270, {"t270", "Stol"}},
      {4, F::ruler, {"tRlr"}},
  };
  for (const Row& on : rows) {
    ControlFlag flags;
    flags.words[on.word] = on.mask;
    w->UpdateControlSelf(&flags);
    for (const Row& row : rows) {
      for (const char* pane : row.panes) {
        // The panes of word 3 sit in the separate levels window; the other rows are looked up in
        // the main window.
        LView* holder = row.word == 3 ? levels : w;
        // Comparing through string_view matches the text, not the pointers. "Stol" answers to
        // mirror and both rotations, so with mirror lit it must also be enabled when the loop
        // meets it in the rotate90 row.
        const bool expected =
            std::find(on.panes.begin(), on.panes.end(), std::string_view(pane)) != on.panes.end() ||
            (std::string_view(pane) == "Stol" && on.word == 4 &&
             (on.mask & (F::mirror | F::rotate90 | F::rotate270)));
        EXPECT_EQ(Enabled(holder, pane), expected) << pane << " with " << on.panes.front();
      }
    }
  }
}

// One long walk through the states. A step puts back what it changed before the next begins, so
// that a failing flag points at one rule; the preview, once set, stays.
TEST_F(ControlEnablingTest, TheRulesFollowTheWindowsState) {
  ASSERT_NE(BuildShown(), nullptr);
  StPlainTrackers trackers;
  CImageView* view = CVellumixUITestAccess::MainView(w);

  // No preview on the glass: of the tools only the crop tool; Scan stays.
  constexpr UInt32 kAllTools = 0x1FF;
  ControlFlag f = Tools();
  // Equality under the mask, the low nine bits, also shows the other tools are off, which Has
  // could not.
  EXPECT_EQ(f.words[4] & kAllTools, F::cropTool);
  EXPECT_FALSE(Has(f, 0, F::clearButton));
  EXPECT_FALSE(Has(f, 0, F::zoomButton));
  EXPECT_FALSE(Has(f, 3, F::pointTools));
  EXPECT_FALSE(Has(f, 3, F::grayBalance));
  EXPECT_TRUE(Has(f, 0, F::scanButton));

  // Film with neither image nor preview.
  SetCap(ICAP_LIGHTPATH, 1);
  f = Tools();
  EXPECT_FALSE(Has(f, 0, F::imageArea));
  EXPECT_FALSE(Has(f, 0, F::scanButton));
  EXPECT_FALSE(Has(f, 4, F::cropTool));
  SetCap(ICAP_LIGHTPATH, 0);

  // A preview without a free output size: neither multiple-crop button.
  CImage* image = WithPreview();
  ASSERT_NE(image, nullptr);
  // The multiple-crop results below rest on this: the output size must not be free.
  ASSERT_FALSE(w->IsFreeItem(nullptr));
  f = Tools();
  EXPECT_FALSE(Has(f, 1, F::multipleCrop));
  EXPECT_FALSE(Has(f, 1, F::resetMultipleCrop));
  EXPECT_FALSE(Has(f, 4, F::moveTool)) << "zoom ratio 1.0";
  view->SetMultiCropMode(true, false);
  f = Tools();
  EXPECT_FALSE(Has(f, 1, F::multipleCrop));
  EXPECT_EQ(f.words[4], 0u) << "no tools in multi-crop";
  EXPECT_FALSE(Has(f, 1, F::units));
  view->SetMultiCropMode(false, false);

  view->ExecZoom(true);
  f = Tools();
  EXPECT_TRUE(Has(f, 4, F::moveTool)) << "zoomed in";
  view->ResetZoom(false);

  // Black and white: no unsharp mask, grain, automatic tone or grey balance.
  SetCap(kCapColorMode, 0);
  f = Tools();
  EXPECT_FALSE(Has(f, 2, F::unsharpMask));
  EXPECT_FALSE(Has(f, 2, F::grainCorrection));
  EXPECT_FALSE(Has(f, 3, F::autoTone));
  EXPECT_FALSE(Has(f, 3, F::grayBalance));
  SetCap(kCapColorMode, 3);

  // Above the scanner's resolution of mode 6 the scale goes.
  const SInt32 limit = CScanner::GetDPI(EDefaultResMode(6), 0);
  // One past the limit is the nearest whole value above it, so a limit of 600 would be tested with
  // 601.
  CCapMgr::SetCapValue(ICAP_XRESOLUTION, CapValue(limit + 1), TWTY_UINT32);
  f = Tools();
  EXPECT_FALSE(Has(f, 1, F::scale));
  EXPECT_FALSE(Has(f, 1, F::scaleValue));
}

TEST_F(ControlEnablingTest, APassTellsTheSectionsAndToneWindowsAndSetsLabels) {
  ASSERT_NE(BuildShown(), nullptr);
  Heard heard;
  struct Case {
    SInt32 colorMode;
    bool bwShown;
    int hides;  // 5302
  };
  // Mode 0 shows "bwTv", hides the tone window once and leaves the threshold window alone. Mode 3
  // shows "coTv" and does the reverse.
  for (const Case& k : {Case{0, true, 1}, Case{3, false, 0}}) {
    SetCap(kCapColorMode, k.colorMode);
    // Drops what SetCap may have caused, so the counts and the first message belong to this pass
    // alone.
    heard.messages.clear();
    w->UpdateControls();
    ASSERT_FALSE(heard.messages.empty());
    EXPECT_EQ(heard.messages.front().first, 4003) << "first of all";
    EXPECT_EQ(heard.Count(kMsgToneWindowHide), k.hides);
    EXPECT_EQ(heard.Count(kMsgThresholdWindowHide), k.colorMode == 0 ? 0 : 1);
    EXPECT_EQ(w->FindPaneByID(Fcc("bwTv"))->GetVisibleState() != triState_Off, k.bwShown);
    EXPECT_EQ(w->FindPaneByID(Fcc("coTv"))->GetVisibleState() != triState_Off, !k.bwShown);
    EXPECT_EQ(Enabled(w, "ToLo"), !k.bwShown);
    EXPECT_EQ(Enabled(w, "ToSa"), !k.bwShown);
  }

  // A Pascal string has its length in byte 0 and its text from byte 1, so the length is passed on
  // instead of relying on a closing zero.
  const auto label = [this](const char* pane) {
    Str255 text{};
    w->FindPaneByID(Code(pane))->GetDescriptor(text);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
  };
  const auto item = [](SInt16 index) {
    Str255 text{};
    ::GetIndString(text, 17001, index);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
  };
  w->UpdateControls();
  EXPECT_EQ(label("ZomB"), item(9));
  EXPECT_EQ(label("aMul"), item(15));
  // Zoom and light path both change before a single pass, which then has to renew both labels:
  // items 9 and 15 give way to 10 and 14.
  CVellumixUITestAccess::SetZoom(w, 1);
  SetCap(ICAP_LIGHTPATH, 1);
  w->UpdateControls();
  EXPECT_EQ(label("ZomB"), item(10));
  EXPECT_EQ(label("aMul"), item(14));
  CVellumixUITestAccess::SetZoom(w, 0);
  SetCap(ICAP_LIGHTPATH, 0);
  w->UpdateControls();

  // Held back: nothing changes, nothing is told.
  ControlFlag none;
  {
    StDisableUpdateControls held(w);
    heard.messages.clear();
    w->UpdateControlSelf(&none);
    EXPECT_TRUE(heard.messages.empty());
    EXPECT_TRUE(Enabled(w, "SScn"));
  }
  // The same empty flags now take effect, which shows that the hold, and not the flags, kept
  // "SScn" enabled.
  w->UpdateControlSelf(&none);
  EXPECT_FALSE(Enabled(w, "SScn"));
}

TEST_F(ControlEnablingTest, TheAutoTonePopupIsRebuiltOnlyWhenAsked) {
  ASSERT_NE(BuildShown(), nullptr);
  // The window rebuilds the first automatic-tone popup it holds: the page's
  // own, made here with its section when the page has none yet.
  if (!w->FindPaneByID(Fcc("auTs"))) UReanimator::CreateView(2006, w->GetPageAdvanced(), w);
  LPane* popup = w->FindPaneByID(Fcc("auTs"));
  ASSERT_NE(popup, nullptr);
  auto* menu = dynamic_cast<LMenuController*>(popup);
  ASSERT_NE(menu, nullptr);
  const SInt16 before = menu->GetMenuItemCount();
  w->UpdateControls();
  EXPECT_EQ(menu->GetMenuItemCount(), before) << "not asked";

  // Automatic tone unavailable outside multi-crop: only "off".
  {
    // The request lasts as long as this object, so the pass must run inside the braces.
    StEnableAutoToneMenu asked(w);
    w->UpdateControls();
  }
  ASSERT_EQ(menu->GetMenuItemCount(), 1);
  EXPECT_EQ(UUI::GetMenuItemRefCon(popup, 1), Fcc("miOF"));
  EXPECT_EQ(popup->GetValue(), 1);
}

TEST_F(ControlEnablingTest, TheSmallPredicatesAndTheToolbarReset) {
  ASSERT_NE(BuildShown(), nullptr);
  EXPECT_FALSE(w->IsAvailableGercC()) << "no image";
  WithPreview();
  EXPECT_TRUE(w->IsAvailableGercC());
  SetCap(kCapColorSetting, 1);
  EXPECT_FALSE(w->IsAvailableGercC());
  SetCap(kCapColorSetting, 0);

  struct Case {
    SInt32 lightPath, autoTone, autoGain, colorSetting;
    bool reset;
  };
  // On light path 0, automatic tone or colour setting 2 is enough for a reset. On light path 1,
  // automatic tone counts only together with automatic gain, while colour setting 2 still suffices
  // alone.
  const Case cases[] = {
      {0, 1, 0, 0, true},  {0, 0, 0, 2, true}, {0, 0, 0, 0, false},
      {1, 1, 0, 0, false}, {1, 1, 1, 0, true}, {1, 0, 0, 2, true},
  };
  SetCap(kCapThumbnail, 0);
  for (const Case& k : cases) {
    SetCap(ICAP_LIGHTPATH, k.lightPath);
    SetCap(kCapAutoToneAdjustment, k.autoTone);
    SetCap(kCapAutoGain, k.autoGain);
    SetCap(kCapColorSetting, k.colorSetting);
    EXPECT_EQ(CVellumixUI::IsResetTonetab() != 0, k.reset)
        << k.lightPath << k.autoTone << k.autoGain << k.colorSetting;
  }
  SetCap(ICAP_LIGHTPATH, 0);
  SetCap(kCapColorSetting, 0);

  // Leaving the advanced page: crop tool, positive, rulers off.
  CImageView* view = CVellumixUITestAccess::MainView(w);
  // View state, negative and rulers are first moved away from their reset values; otherwise the
  // checks after DoResetToolbar would pass without it doing anything.
  view->SetViewState(viewState_Zoom);
  w->OnNegaPosiTool();
  w->OnRulerTool(true);
  w->DoResetToolbar();
  EXPECT_EQ(view->GetViewState(), viewState_Crop);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapNegaPosi, -1), 0u);
  EXPECT_FALSE(CVellumixUITestAccess::Preview(w)->GetNegaPosi());
  LPane* scroller = w->FindPaneByID(Fcc("ImgS"));
  const Rect frame = InsetInImageArea(scroller);
  // Turning the rulers on again measures their state: the inset grows by 25 if the reset had
  // switched them off, and by nothing if they were still on.
  w->OnRulerTool(true);
  const Rect withRulers = InsetInImageArea(scroller);
  EXPECT_EQ(withRulers.left - frame.left, 25) << "they were off";
}

}  // namespace
