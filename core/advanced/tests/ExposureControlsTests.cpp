// The advanced panel's film exposure controls in the scanning window: the
// ratio field's range, manual exposure on and off, holding the exposure for
// every image and resetting it, and the pending-exposure message.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/advanced/CAdvImage.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageQueue.h"
#include "core/film/tests/support/FilmTestSupport.h"
#include "core/mainwindow/tests/QueuedMessages.h"
#include "core/mainwindow/tests/ThumbnailTestSupport.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/UReanimator.h"

namespace {

// Drives the exposure controller by handing it the messages its controls would send, then compares
// the three places the ratio lives: the capability, the arrows and the text field. SetUp makes
// sure that the controls exist and that no pending-exposure message is left in the queue, since
// tests count messages and would otherwise see one they did not cause.
class ExposureTest : public thumbtest::ThumbnailWindowTest {
 protected:
  void SetUp() override {
    ThumbnailWindowTest::SetUp();
    if (HasFatalFailure()) return;
    SetCap(kCapThumbnail, 0);
    page = w->GetPageAdvanced();
    ASSERT_NE(page, nullptr);
    exposure = page->GetAdvImage();
    ASSERT_NE(exposure, nullptr);
    // The film exposure section, linked to its controller as the page links it.
    if (!page->FindPaneByID(Fcc("maEd"))) {
      // Built only when the page does not have the field yet, so a second "maEd" is never added.
      // Linking makes the exposure controller a listener of the new controls.
      LView* section = UReanimator::CreateView(2004, page, w);
      ASSERT_NE(section, nullptr);
      UReanimator::LinkListenerToControls(exposure, section, 2004);
    }
    field = dynamic_cast<CVXEditText*>(page->FindPaneByID(Fcc("maEd")));
    ASSERT_NE(field, nullptr);
    queue = CMessageSender::GetCurrentSender();
    ASSERT_NE(queue, nullptr);
    // The queue belongs to the current sender rather than to the test, so a message posted while
    // the window was built could still be waiting.
    queue->RemoveMessage(CAdvImage::kMsgExposurePending, false);
  }

  // Pascal string: byte 0 is the length and the characters follow, so "130" is read from bytes 1
  // to 3.
  std::string FieldText() {
    Str255 text{};
    UUI::GetDescriptor(page, Fcc("maEd"), text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }
  // The length has to fit in one byte, so the text may be at most 255 characters, which is also
  // what Str255 has room for.
  void SetFieldText(const std::string& text) {
    Str255 p{};
    p[0] = UInt8(text.size());
    std::memcpy(p + 1, text.data(), text.size());
    UUI::SetDescriptor(page, Fcc("maEd"), p, false);
  }
  long Arrows() { return UUI::GetValue(page, Fcc("maAr")); }
  static UInt32 Ratio() { return UInt32(CCapMgr::GetCapValue(kCapMECount, -1)); }
  bool Pending() {
    return queue->ContainsMessage(CAdvImage::kMsgExposurePending, nullptr, nullptr);
  }
  // Shows the ratio everywhere as if it had been set before.
  void ShowRatio(long ratio) {
    // Changing the arrows could otherwise reach the controller and start the very handling a test
    // is about to measure. The guard lasts until all three places show the ratio.
    StStopListener quiet(exposure);
    SetCap(kCapMECount, SInt32(ratio));
    UUI::SetValue(page, Fcc("maAr"), ratio);
    SetFieldText(std::to_string(ratio));
  }
  // A film image that counts its renderings.
  class RenderedFilm : public filmtest::TestFilmImage {
   public:
    using TestFilmImage::TestFilmImage;
    // Counts the call and then does the real rendering, so the image behaves as it would without
    // the counter.
    OSErr ImageProcessing(long first, long end, unsigned char gamma,
                          unsigned char partial) override {
      ++renderings;
      return TestFilmImage::ImageProcessing(first, end, gamma, partial);
    }
    int renderings = 0;
  };
  // A film preview shown in the main view.
  RenderedFilm* FilmPreview() {
    // The image is 120 high and 160 wide; tests compare a live preview's bottom and right with
    // these to see that the whole image was exposed again.
    auto* preview = new RenderedFilm(Rect{0, 0, 120, 160});
    CVellumixUITestAccess::SetPreview(w, preview);
    CVellumixUITestAccess::MainView(w)->SetImage(preview);
    return preview;
  }

  CPageAdvanced* page = nullptr;
  CAdvImage* exposure = nullptr;
  CVXEditText* field = nullptr;
  CMessageSender* queue = nullptr;
};

TEST_F(ExposureTest, TheRatioFieldTakesFiftyToTwoHundred) {
  struct Case {
    const char* text;
    bool byUser;
    bool refused;
  };
  // Both limits are accepted and the numbers next to them refused. The second 49 comes from the
  // program, not the user: it is refused as well, but without an alert. Text that is not a number
  // is refused like one out of range.
  for (const Case c : {Case{"200", true, false}, Case{"201", true, true}, Case{"50", true, false},
                       Case{"49", true, true}, Case{"49", false, true}, Case{"abc", true, true}}) {
    SCOPED_TRACE(std::string(c.text) + (c.byUser ? " by the user" : ""));
    // Gives a refused entry something to fall back to: the field and the capability must both read
    // 100 afterwards.
    ShowRatio(100);
    SetFieldText(c.text);
    const size_t alerts = s->Alerts().size();
    // An answer is queued only where an alert is expected, so none is left over for a later case.
    if (c.refused && c.byUser) s->Answer(1);
    SConfParam confirm{field, false, c.byUser};
    exposure->ListenToMessage(msg_ConfirmText, &confirm);
    EXPECT_EQ(bool(confirm.refused), c.refused);
    EXPECT_EQ(s->Alerts().size(), alerts + (c.refused && c.byUser ? 1 : 0));
    // The conditional keeps std::stoul away from refused text; "abc" would make it throw.
    EXPECT_EQ(Ratio(), c.refused ? 100u : UInt32(std::stoul(c.text)));
    EXPECT_EQ(FieldText(), c.refused ? "100" : c.text);
  }
  // Other fields are not the exposure's to judge.
  SConfParam other{nullptr, false, true};
  // Called directly with a field that is not the ratio field; the flag has to stay as it was
  // initialised.
  exposure->OnConfirmDescriptor(&other);
  EXPECT_FALSE(other.refused);
}

TEST_F(ExposureTest, ConfirmingTheShownRatioRunsNoLivePreview) {
  SetCap(ICAP_LIGHTPATH, 1);
  RenderedFilm* preview = FilmPreview();
  ShowRatio(120);
  // Field, arrows and capability already agree on 120, so confirming has nothing to apply: no live
  // preview and no queued message.
  EXPECT_EQ(exposure->OnAutoGainEdit(true), 0);
  EXPECT_TRUE(preview->livePreviews.empty());
  EXPECT_EQ(CountQueued(2000), 0);
  // Only the text changes here; the arrows and the capability still hold 120, so the 130 they show
  // later was put there by OnAutoGainEdit.
  SetFieldText("130");
  EXPECT_EQ(exposure->OnAutoGainEdit(true), 0);
  EXPECT_EQ(Arrows(), 130);
  EXPECT_EQ(Ratio(), 130u);
  ASSERT_EQ(preview->livePreviews.size(), 1u) << "the shown image is exposed again at once";
  EXPECT_EQ(preview->livePreviews[0].bottom, 120);
  EXPECT_EQ(preview->livePreviews[0].right, 160);
  // Takes the image out of the view before the fixture closes the window.
  CVellumixUITestAccess::MainView(w)->SetImage(nullptr);
}

TEST_F(ExposureTest, AutomaticExposureShowsOneHundredUnlessHeldWhileShown) {
  struct Case {
    bool held;
    bool shown;
    long arrows;
    const char* text;
    UInt32 ratio;
  };
  // The arrows go to 100 in all three cases. The text and the ratio keep 150 only when the
  // exposure is held and the interface is shown; if either is missing they go to 100 too.
  for (const Case c : {Case{false, true, 100, "100", 100}, Case{true, true, 100, "150", 150},
                       Case{true, false, 100, "100", 100}}) {
    SCOPED_TRACE(std::string(c.held ? "held" : "not held") + (c.shown ? ", shown" : ", hidden"));
    ShowRatio(150);
    SetCap(kCapSavedAutoGain, c.held);
    // Starts in manual exposure, so the 1 read afterwards was set by the handler.
    SetCap(kCapAutoGain, 0);
    iop->SetState(c.shown ? kStateUIShown : kStateNoUI);
    // The message carries a pointer to the checkbox's new value; 0 means manual exposure was
    // switched off.
    SInt32 manualOff = 0;
    exposure->ListenToMessage(Fcc("maCh"), &manualOff);
    // Puts the state back so that the next case and the teardown do not run with a hidden
    // interface.
    iop->SetState(kStateUIShown);
    EXPECT_EQ(CCapMgr::GetCapValue(kCapAutoGain, -1), 1u);
    EXPECT_EQ(UUI::GetValue(page, Fcc("maCh")), 0);
    EXPECT_EQ(Arrows(), c.arrows);
    EXPECT_EQ(FieldText(), c.text);
    EXPECT_EQ(Ratio(), c.ratio);
  }
}

TEST_F(ExposureTest, HeldExposureIgnoresTheArrowsWhileShown) {
  ShowRatio(100);
  SetCap(kCapSavedAutoGain, 1);
  // Differs from the shown 100 and lies inside the accepted range, so it is the hold that keeps it
  // out, not the limits.
  SInt32 arrows = 170;
  exposure->ListenToMessage(Fcc("maAr"), &arrows);
  EXPECT_EQ(Ratio(), 100u);
  EXPECT_EQ(FieldText(), "100");
}

TEST_F(ExposureTest, HoldingTwiceHoldsOnceAndGivesEveryFilmImageTheRecord) {
  SetCap(ICAP_LIGHTPATH, 1);
  RenderedFilm* preview = FilmPreview();
  tagsAgParameter measured{};
  // A mark that can be recognised when the record is read back from the image and from the file.
  measured.words[0] = 0x1234;
  preview->SetAGData(measured);
  SetCap(kCapSavedAutoGain, 0);
  // Removes a file left by an earlier run; otherwise the load below could succeed without anything
  // having been written.
  CVellumixUI::DeleteSaveAGFile();

  exposure->ListenToMessage(Fcc("GEts"), nullptr);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapSavedAutoGain, -1), 1u);
  ASSERT_EQ(preview->livePreviews.size(), 1u) << "re-exposed over the whole image";
  EXPECT_EQ(preview->livePreviews[0].bottom, 120);
  EXPECT_EQ(preview->livePreviews[0].right, 160);
  tagsAgParameter given{};
  preview->GetAGData(given);
  EXPECT_EQ(given.words[0], 0x1234);
  tagsAgParameter stored{};
  EXPECT_EQ(CVellumixUI::LoadAGData(preview, &stored, nullptr), noErr) << "the exposure file";
  EXPECT_EQ(stored.words[0], 0x1234);
  // Deleted while the exposure is still held, so the failed load after the second message proves
  // that holding again does not write the file.
  CVellumixUI::DeleteSaveAGFile();
  // Automatic exposure without automatic tone: the image is rendered again.
  EXPECT_EQ(preview->renderings, 1);

  exposure->ListenToMessage(Fcc("GEts"), nullptr);
  // The second press finds the exposure held already: the live preview count stays at 1, while the
  // rendering still runs and goes from 1 to 2.
  EXPECT_EQ(preview->livePreviews.size(), 1u);
  EXPECT_NE(CVellumixUI::LoadAGData(preview, &stored, nullptr), noErr) << "not written again";
  EXPECT_EQ(preview->renderings, 2);
  CVellumixUITestAccess::MainView(w)->SetImage(nullptr);
}

TEST_F(ExposureTest, ResettingWithoutAPreviewTurnsAutomaticExposureOn) {
  SetCap(kCapSavedAutoGain, 1);
  SetCap(kCapAutoGain, 0);
  ShowRatio(160);
  {
    // Lives only long enough for its record to be saved. After this block the file exists but no
    // preview does, which is the situation under test.
    filmtest::TestFilmImage held(Rect{0, 0, 60, 40});
    w->SaveAGData(&held);
  }
  tagsAgParameter stored{};
  // Without this check, the failed load at the end could merely mean that the file had never been
  // written.
  ASSERT_EQ(CVellumixUI::LoadAGData(nullptr, &stored, nullptr), noErr);
  exposure->ListenToMessage(Fcc("ReSe"), nullptr);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapSavedAutoGain, -1), 0u);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapAutoGain, -1), 1u);
  EXPECT_EQ(Ratio(), 100u);
  EXPECT_NE(CVellumixUI::LoadAGData(nullptr, &stored, nullptr), noErr) << "the file is deleted";
}

TEST_F(ExposureTest, ResettingInThumbnailModeRetakesTheFocusedFrame) {
  useViews = true;
  SetCap(kCapThumbnail, 1);
  SetCap(kCapSavedAutoGain, 1);
  SThumbnail record;
  w->AddThumbnailImage(new filmtest::TestFilmImage(Rect{0, 0, 60, 40}), record, false);
  CThumbnailListView::GetCurrentListView()->Focus(1, false);
  CImageView* frameView = w->GetIndImageView(1);
  ASSERT_NE(frameView, nullptr);
  // Moves the view out of its crop state so that the return to it can be seen.
  frameView->SetViewState(viewState_Zoom);
  exposure->ListenToMessage(Fcc("ReSe"), nullptr);
  // The window's "TFCd" handler ran: the view state is the crop's again.
  EXPECT_EQ(frameView->GetViewState(), viewState_Crop);
}

TEST_F(ExposureTest, TheFieldAndItsTargetingPostOnePendingExposure) {
  // The targeting message carries a pointer to a pane ID, so the IDs need variables that outlive
  // the loop; the field's own message carries the field itself.
  PaneIDT target = Fcc("maEd");
  PaneIDT elsewhere = Fcc("aSca");
  struct Case {
    MessageT message;
    void* param;
    bool shown;
    bool alreadyPending;
    bool activating;
    bool posted;
  };
  // A message is posted when the interface is shown, none is pending and, for targeting, the
  // target is the ratio field and the window is not being activated. Each refused case breaks just
  // one of these conditions, so a failure points to the check that is wrong.
  for (const Case c : {Case{Fcc("maEd"), field, true, false, false, true},
                       Case{Fcc("maEd"), field, false, false, false, false},
                       Case{Fcc("maEd"), field, true, true, false, false},
                       Case{Fcc("BTgt"), &target, true, false, false, true},
                       Case{Fcc("BTgt"), &target, true, false, true, false},
                       Case{Fcc("BTgt"), &elsewhere, true, false, false, false}}) {
    queue->RemoveMessage(CAdvImage::kMsgExposurePending, false);
    if (c.alreadyPending) queue->PostMessage(nullptr, CAdvImage::kMsgExposurePending, 0, 0, 0);
    // Counted after the message planted for the already-pending case, so the difference covers
    // only what the handler posts.
    const UInt32 before = queue->GetMsgQCount();
    iop->SetState(c.shown ? kStateUIShown : kStateNoUI);
    CVellumixUIThumbnailTestAccess::SetActivating(w, c.activating);
    exposure->ListenToMessage(c.message, c.param);
    // Both settings go back before the comparison, so no case inherits them from the one before.
    CVellumixUIThumbnailTestAccess::SetActivating(w, false);
    iop->SetState(kStateUIShown);
    EXPECT_EQ(queue->GetMsgQCount() - before, c.posted ? 1u : 0u);
  }
  queue->RemoveMessage(CAdvImage::kMsgExposurePending, false);
}

}  // namespace
