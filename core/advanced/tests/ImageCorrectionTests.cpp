// The advanced panel's corrections and device settings, through the window
// on the emulated scanner with the correction sections in the page.
#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/ShowMessage.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/QueuedMessages.h"
#include "core/twain/Capability.h"
#include "core/twain/CapabilityIds.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/UReanimator.h"

namespace {

// The sections holding the correction and scanner controls.
constexpr ResIDT kSections[] = {2006, 2007, 2008, 2009, 2010, 2011, 2002, 2003};

// Fixture for the correction handlers. A test calls a CAdvImage handler, or sets a pane that
// broadcasts to it, then reads the result in two places: the capability store through Cap and the
// control through Value. BuildPanel has to succeed first, because page is null until then and
// Value uses it unchecked.
class ImageCorrectionTest : public MainWindowTest {
 protected:
  // The queue and the exit flag are reached through statics, so anything left in them would carry
  // into the next test. The update hold was built on w, so it is released before the base class's
  // teardown.
  void TearDown() override {
    if (w) {
      if (CImageView* view = CVellumixUITestAccess::MainView(w)) view->SetImage(nullptr);
    }
    if (CMessageSender* queue = CMessageSender::GetCurrentSender()) queue->RemoveMessage(-1, true);
    CIop::SetExitDriverFlag(false);
    heldControls.reset();
    MainWindowTest::TearDown();
  }
  // The window with the sections in its advanced page, the controller
  // listening to them.
  CAdvImage* BuildPanel() {
    // Each failure returns null, so a test asserts on the result before it touches page or the
    // panel.
    if (!Build()) return nullptr;
    page = w->GetPageAdvanced();
    if (!page || !page->GetAdvImage()) return nullptr;
    for (ResIDT id : kSections) {
      LView* section = UReanimator::CreateView(id, page, w);
      if (!section) return nullptr;
      // Linking makes CAdvImage a listener of the section's controls. Without it a SetValue on a
      // pane, as in the descreen test, would change the control but reach no handler.
      UReanimator::LinkListenerToControls(page->GetAdvImage(), section, id);
    }
    // The window's own pass re-derives the controls: held, the handlers'
    // own values show.
    heldControls = std::make_unique<StDisableUpdateControls>(w);
    return page->GetAdvImage();
  }
  // The test chart as the preview, in the main view.
  CImage* WithPreview() {
    CImage* image = PreviewFromPng(PREVIEW_PNG, 150);
    if (!image) return nullptr;
    // The same image goes to the window and to its main view. TearDown takes it out of the view
    // again before the base class cleans up.
    CVellumixUITestAccess::SetPreview(w, image);
    CVellumixUITestAccess::MainView(w)->SetImage(image);
    return image;
  }
  SInt32 Value(PaneIDT pane) {
    // A missing pane fails the expectation but returns -1 instead of dereferencing null, so the
    // rest of the test still reports.
    LPane* control = page->FindPaneByID(pane);
    EXPECT_NE(control, nullptr);
    return control ? control->GetValue() : -1;
  }
  static CapValue Cap(TW_UINT32 id) { return CCapMgr::GetCapValue(id, -1); }
  static CMessageSender& Queue() { return *CMessageSender::GetCurrentSender(); }
  static int Queued(SInt32 message) { return CountQueued(message); }

  static std::string Text(SInt16 code) {
    Str255 text{};
    // With true as its last argument ShowMessage fills the buffer with the message, so a test can
    // compare an alert with the text of its code.
    ShowMessage(code, text, true);
    // A Str255 keeps its length in byte 0, so the characters start at text + 1 and text[0] of them
    // are copied. A length of 0 gives an empty string.
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }

  CPageAdvanced* page = nullptr;
  std::unique_ptr<StDisableUpdateControls> heldControls;
};

TEST_F(ImageCorrectionTest, DescreenAndUnsharpTogetherAreWarnedOnceEitherWay) {
  CAdvImage* c = BuildPanel();
  ASSERT_NE(c, nullptr);
  const std::string both = Text(-20006);
  // Were the message missing, an alert with empty text would equal it and the comparison below
  // would prove nothing.
  ASSERT_FALSE(both.empty());
  struct Case {
    const char* what;
    PaneIDT already, chosen;
    bool shown;
    size_t alerts;
  };
  const Case cases[] = {
      {"unsharp on over descreen", Fcc("moIr"), Fcc("unSh"), true, 1},
      {"descreen on over unsharp", Fcc("unSh"), Fcc("moIr"), true, 1},
      {"without the interface", Fcc("moIr"), Fcc("unSh"), false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Position 2 is off for both filters. The round before left both on, so they are switched off
    // before the next pair is tried.
    c->OnFilterDescreen(2, false);
    c->OnFilterUnSharp(2, false, false);
    // As the popups do: the value changes, then it is broadcast.
    page->FindPaneByID(k.already)->SetValue(1);
    // The state changes only after the first filter is on, so in the third case just the second
    // choice is made without the interface.
    iop->SetState(k.shown ? kStateUIShown : kStateNoUI);
    // Counted after the first filter is set, so the difference holds only the alerts raised by the
    // second choice.
    const size_t before = s->Alerts().size();
    s->Answer(1);
    page->FindPaneByID(k.chosen)->SetValue(1);
    // Put back before the assertions, because a failing ASSERT leaves the test at once and would
    // skip it.
    iop->SetState(kStateUIShown);
    ASSERT_EQ(s->Alerts().size() - before, k.alerts);
    if (k.alerts) EXPECT_EQ(s->Alerts().back().message, both);
    // The warning undoes nothing: in all three cases both filters stay on, in the store and in the
    // controls.
    EXPECT_EQ(Cap(kCapFilterDescreen), 1u);
    EXPECT_EQ(Cap(kCapFilterUnsharp), 1u);
    EXPECT_EQ(Value(Fcc("moIr")), 1);
    EXPECT_EQ(Value(Fcc("unSh")), 1);
  }
}

TEST_F(ImageCorrectionTest, UnsharpRendersAgainOnlyWhenAnImageChangesAndOnceForQuickChanges) {
  CAdvImage* c = BuildPanel();
  ASSERT_NE(c, nullptr);
  // Building the window may leave messages in the queue. They are dropped so that a count of 0
  // speaks for the handler alone.
  Queue().RemoveMessage(-1, true);
  c->OnFilterUnSharp(1, false, false);
  EXPECT_EQ(Queue().GetMsgQCount(), 0u) << "no image";

  CImage* image = WithPreview();
  ASSERT_NE(image, nullptr);
  // The image already has unsharp on, so choosing position 1 changes no flag and must not ask for
  // a new rendering.
  image->SetUnsharp(true, false);
  c->OnFilterUnSharp(1, false, false);
  EXPECT_EQ(Queue().GetMsgQCount(), 0u) << "no flag changed";

  // This pending 1000 is expected to be gone afterwards: a changed flag removes it and leaves a
  // single 1103 in its place.
  Queue().PostMessage(nullptr, 1000, 0, 0, 0);
  // Off and then on again changes the flag twice. Each change calls for a rendering, yet one 1103
  // is left and the image ends with unsharp on.
  c->OnFilterUnSharp(2, false, true);
  c->OnFilterUnSharp(1, false, true);
  EXPECT_TRUE(image->GetUnsharp());
  EXPECT_EQ(Queued(1103), 1);
  EXPECT_EQ(Queued(1000), 0);
  // Starting at 9 shows that the zeros checked below were really taken from the message.
  unsigned long p1 = 9, p2 = 9;
  ASSERT_TRUE(Queue().ContainsMessage(1103, &p1, &p2));
  EXPECT_EQ(p1, 0u);
  EXPECT_EQ(p2, 0u) << "quiet only while the window is visible";
}

TEST_F(ImageCorrectionTest, MenuPositionsStoreTheirTableValuesAndOthersChangeNothing) {
  CAdvImage* c = BuildPanel();
  ASSERT_NE(c, nullptr);
  // In the rows below dust stores the position less one (4 gives 3, 1 gives 0), while the two gerC
  // and gerG menus count the other way, 4 less the position (4 gives 0, 1 gives 3). The on and off
  // menus store 1 for position 1 and 0 for position 2.
  struct Case {
    PaneIDT pane;
    TW_UINT32 cap;
    SInt32 position;
    CapValue stored;
  };
  const Case cases[] = {
      {Fcc("reDu"), kCapRemoveDust, 4, 3},     {Fcc("reDu"), kCapRemoveDust, 1, 0},
      {Fcc("gerC"), kCapGercC, 4, 0},          {Fcc("gerC"), kCapGercC, 1, 3},
      {Fcc("gerG"), kCapGercG, 4, 0},          {Fcc("gerG"), kCapGercG, 2, 2},
      {Fcc("moIr"), kCapFilterDescreen, 1, 1}, {Fcc("unSh"), kCapFilterUnsharp, 2, 0},
      {Fcc("scCa"), kCapCalibEveryScan, 1, 1}, {Fcc("scCa"), kCapCalibEveryScan, 2, 0},
  };
  for (const Case& k : cases) {
    // The listener takes a pointer to a value it may write, and k is const, so it gets a copy.
    SInt32 position = k.position;
    // This is the path of a control's broadcast: the pane's id is the message and the chosen
    // position is its parameter.
    c->ListenToMessage(k.pane, &position);
    EXPECT_EQ(Cap(k.cap), k.stored) << k.position;
    EXPECT_EQ(Value(k.pane), k.position);
    // Outside the table: neither the control nor the store moves.
    for (long outside : {0L, -1L, 5L}) {
      // The handler belonging to the row's own pane is called directly, so a position the menu
      // could not produce still arrives there.
      if (k.pane == Fcc("reDu")) c->OnRemoveDust(outside);
      if (k.pane == Fcc("gerC")) c->OnGercC(outside);
      if (k.pane == Fcc("gerG")) c->OnGercG(outside);
      if (k.pane == Fcc("moIr")) c->OnFilterDescreen(outside, false);
      if (k.pane == Fcc("unSh")) c->OnFilterUnSharp(outside, false, false);
      if (k.pane == Fcc("scCa")) c->OnCalibrateEveryScan(outside);
      EXPECT_EQ(Cap(k.cap), k.stored) << outside;
      EXPECT_EQ(Value(k.pane), k.position) << outside;
    }
  }
}

TEST_F(ImageCorrectionTest, HighQualityIsSetOnlyWhenTheScannerOffersIt) {
  CAdvImage* c = BuildPanel();
  ASSERT_NE(c, nullptr);
  auto* offered =
      dynamic_cast<CCapEnum*>(CCapMgr::GetCapMgr()->GetCapability(kCapHighQualityMode, false));
  ASSERT_NE(offered, nullptr);
  // The list offered holds only 0, so there is no 1 for the choice of position 1 to store.
  const TW_UINT32 offOnly[] = {0};
  offered->Offer(offOnly, 1, 0);
  c->OnHighQualityMode(2);
  // The control has to stand at 2 first, or the refused choice below could not be told from one
  // that had no effect.
  ASSERT_EQ(Value(Fcc("hiQu")), 2);
  c->OnHighQualityMode(1);
  EXPECT_EQ(Value(Fcc("hiQu")), 2);
  EXPECT_EQ(Cap(kCapHighQualityMode), 0u);

  const TW_UINT32 both[] = {0, 1};
  offered->Offer(both, 2, 0);
  // The same call that was refused now goes through, so the offered list is consulted at each
  // choice and not just when the panel is built.
  c->OnHighQualityMode(1);
  EXPECT_EQ(Value(Fcc("hiQu")), 1);
  EXPECT_EQ(Cap(kCapHighQualityMode), 1u);
}

TEST_F(ImageCorrectionTest, TheAutoToneChoiceIsQueuedAndTheLampTimeReachesTheScanner) {
  CAdvImage* c = BuildPanel();
  ASSERT_NE(c, nullptr);
  Queue().RemoveMessage(-1, true);
  SInt32 third = 3;
  c->ListenToMessage(Fcc("auTs"), &third);
  unsigned long p1 = 0, p2 = 0;
  ASSERT_TRUE(Queue().ContainsMessage(6000, &p1, &p2));
  // The chosen position travels in the first parameter: 3 in, 3 out.
  EXPECT_EQ(p1, 3u);
  Queue().RemoveMessage(-1, true);

  SetCap(kCapLampOffCount, 20);
  c->HandleMessage(2002, 0, 0);
  // Only the low four bits of each register are compared, so the upper bits may hold other
  // settings.
  EXPECT_EQ(emu->WrittenRegister(0x29) & 0x0F, 5);
  EXPECT_EQ(emu->WrittenRegister(0x2A) & 0x0F, 5);
  EXPECT_FALSE(CIop::GetExitDriverFlag());
}

TEST_F(ImageCorrectionTest, ColourMatchingKeepsToneButEveryImageTakesTheDefaultThreshold) {
  CAdvImage* c = BuildPanel();
  ASSERT_NE(c, nullptr);
  CImage* image = WithPreview();
  ASSERT_NE(image, nullptr);
  // The default is read from the capability instead of being written out here, and 40 above it is
  // certain to differ, so a reset can be seen.
  const auto fallback = SInt32(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_INT32));
  SetCap(kCapColorSetting, 0);
  CCapMgr::SetCapValue(ICAP_THRESHOLD, CapValue(fallback + 40), TWTY_INT32);
  image->SetThreshold(fallback + 40, false);

  c->OnColorSetting(kColorSettingColorSync);
  EXPECT_EQ(Cap(kCapColorSetting), 1u);
  // The two thresholds part here: the stored one keeps its 40 extra while the image drops to the
  // default.
  EXPECT_EQ(SInt32(CCapMgr::GetCapValue(ICAP_THRESHOLD, TWTY_INT32)), fallback + 40);
  EXPECT_EQ(image->GetThreshold(), fallback);

  // Back to tone corrections on the glass: the threshold returns too.
  CCapMgr::SetCapValue(ICAP_THRESHOLD, CapValue(fallback + 40), TWTY_INT32);
  c->OnColorSetting(kColorSettingAutoTone);
  EXPECT_EQ(SInt32(CCapMgr::GetCapValue(ICAP_THRESHOLD, TWTY_INT32)), fallback);
}

TEST_F(ImageCorrectionTest, CalibrationAsksOverAPreviewAndStopsTheDriverOnAScannerError) {
  CAdvImage* c = BuildPanel();
  ASSERT_NE(c, nullptr);
  // Over a preview: cancelled, nothing happens.
  CVellumixUITestAccess::SetPreviewPresent(w, true);
  // Tracing starts from here, so a count of 0 after the cancelled question shows that nothing was
  // sent to the scanner.
  emu->Trace(1);
  // Answer 2 cancels and answer 1 goes ahead.
  s->Answer(2);
  const size_t before = s->Alerts().size();
  c->OnCalibration();
  ASSERT_EQ(s->Alerts().size(), before + 1);
  EXPECT_EQ(s->Alerts().back().message, Text(-20028));
  EXPECT_EQ(emu->TraceCount(), 0u);

  // Without one it starts at once and talks to the scanner.
  CVellumixUITestAccess::SetPreviewPresent(w, false);
  c->OnCalibration();
  // The count has not moved since the cancelled question, so without a preview no question was
  // asked.
  EXPECT_EQ(s->Alerts().size(), before + 1);
  EXPECT_GT(emu->TraceCount(), 0u);
  EXPECT_FALSE(CIop::GetExitDriverFlag());

  // A scanner that stops answering: the error is shown and the driver is
  // to end.
  emu->DropAt(1);
  // Several answers wait because the failure may raise more than one alert. The check below asks
  // only for more than before.
  for (int n = 0; n < 3; ++n) s->Answer(1);
  c->OnCalibration();
  EXPECT_GT(s->Alerts().size(), before + 1);
  EXPECT_TRUE(CIop::GetExitDriverFlag());
  emu->DropAt(0);
  emu->Trace(0);
}

TEST_F(ImageCorrectionTest, InitializeShowsTheStoredSettingsInOrder) {
  CAdvImage* c = BuildPanel();
  ASSERT_NE(c, nullptr);
  SetCap(kCapFilterDescreen, 0);
  SetCap(kCapFilterUnsharp, 1);
  SetCap(kCapRemoveDust, 1);
  SetCap(kCapGercC, 2);
  SetCap(kCapGercG, 1);
  SetCap(kCapCalibEveryScan, 1);
  SetCap(kCapAutoGain, 0);
  SetCap(kCapSavedAutoGain, 0);
  SetCap(kCapMECount, 140);
  // Initialize turns the stored values back into menu positions, the reverse of the table above:
  // dust 1 shows as position 2, gerG 1 as position 3 and descreen 0 as position 2.
  c->Initialize();
  EXPECT_EQ(Value(Fcc("moIr")), 2);
  EXPECT_EQ(Value(Fcc("unSh")), 1);
  EXPECT_EQ(Value(Fcc("reDu")), 2);
  EXPECT_EQ(Value(Fcc("gerC")), 2);
  EXPECT_EQ(Value(Fcc("gerG")), 3);
  EXPECT_EQ(Value(Fcc("scCa")), 1);
  // The stored manual exposure is applied first; then, shown and not held
  // with no film image, the exposure is released to automatic at 100.
  EXPECT_EQ(CCapMgr::GetCapValue(kCapAutoGain, -1), 1u);
  // The saved setting stays 0 although the live one is now 1, so the release to automatic does not
  // overwrite it.
  EXPECT_EQ(CCapMgr::GetCapValue(kCapSavedAutoGain, -1), 0u);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapMECount, -1), 100u);
}

}  // namespace
