// The deferred film live preview and crop release, and the glass's multiple
// crop, through the window on the emulated scanner: a film image double
// stands for the film frames, a search double for the multi-crop engine.
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/ShowMessage.h"
#include "core/film/CFImage.h"
#include "core/image/ImageModules.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/PlainTrackers.h"
#include "core/mainwindow/tests/QueuedMessages.h"
#include "core/multicrop/CMultiRectTracker.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CRectTracker.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/events/Events.h"
#include "platform/time/Ticks.h"

namespace {

// A film image whose exposure answers as told and counts its calls.
class FilmDouble : public CFImage {
 public:
  // A Rect lists top, left, bottom, right, so the frame is 80 wide and 60 high. The whole-image
  // check further down relies on that.
  FilmDouble() : CFImage(SFilmUnit{}, Rect{0, 0, 60, 80}, 150, 8, 3, 0, kImageFilm, 0) {}
  // Only the area is kept and the other arguments are ignored. The length of areas is therefore
  // the number of exposures, and answer is the error code the caller sees, 0 for success.
  SInt16 LivePreview(const Rect& area, Boolean, UInt16*, Boolean) override {
    areas.push_back(area);
    return answer;
  }
  SInt16 answer = 0;
  std::vector<Rect> areas;
};

// The engine finds the documents it is told: the first polygon holds them all.
std::vector<TRect<double>> sDocuments;
// Stands in for the engine behind ImageModules().searchOnImage. sDocuments must hold at least one
// rectangle, since front() on an empty vector is undefined.
SInt32 SearchDouble(const SMCImageInfo&, SInt32, TArray<SPoly>* polygons, unsigned long* count) {
  // The enclosing rectangle grows from the first document. For (5, 5, 30, 25) and (40, 30, 70, 55)
  // it ends as (5, 5, 70, 55).
  TRect<double> all = sDocuments.front();
  for (const TRect<double>& d : sDocuments) {
    all.left = std::min(all.left, d.left);
    all.top = std::min(all.top, d.top);
    all.right = std::max(all.right, d.right);
    all.bottom = std::max(all.bottom, d.bottom);
  }
  polygons->RemoveAllItemsAfter(0);
  polygons->AddItem(SPoly(all));
  // The documents follow the enclosing polygon, so the list is one longer than the count returned:
  // two documents make three polygons and a count of 2.
  for (const TRect<double>& d : sDocuments) polygons->AddItem(SPoly(d));
  *count = sDocuments.size();
  return 0;
}

class LivePreviewTest : public MainWindowTest {
 protected:
  void TearDown() override {
    if (w) {
      if (CImageView* view = CVellumixUITestAccess::MainView(w)) view->SetImage(nullptr);
    }
    if (CMessageSender* queue = CMessageSender::GetCurrentSender()) queue->RemoveMessage(-1, true);
    // The engine pointer is global. Left set, it would lead later tests to the double and to
    // whatever sDocuments held last.
    ImageModules().searchOnImage = nullptr;
    MainWindowTest::TearDown();
  }
  CAdvMain* BuildWith(CImage* image) {
    if (!Build()) return nullptr;
    view = CVellumixUITestAccess::MainView(w);
    CVellumixUITestAccess::SetPreview(w, image);
    view->SetImage(image);
    // Showing the image may queue work of its own. It is dropped so that the tests count only what
    // they ask for.
    Queue().RemoveMessage(-1, true);
    return w->GetPageAdvanced()->GetAdvMain();
  }
  static CMessageSender& Queue() { return *CMessageSender::GetCurrentSender(); }
  // Message parameters are plain numbers, so a view is named in them by its address.
  static unsigned long Named(CImageView* v) { return reinterpret_cast<unsigned long>(v); }

  CImageView* view = nullptr;
};

TEST_F(LivePreviewTest, QuickCropChangesOnOneViewLeaveOneRequestDelayedOnlyWithoutACrop) {
  auto* film = new FilmDouble;
  CAdvMain* main = BuildWith(film);
  ASSERT_NE(main, nullptr);
  view->SetCropRect(TRect<double>(10, 10, 40, 30), false);
  main->ExecuteLivePreview();
  main->ExecuteLivePreview();
  // The second call replaces the pending request for the same view instead of adding one.
  EXPECT_EQ(CountQueued(2000), 1);
  unsigned long p1 = 0, p2 = 0;
  ASSERT_TRUE(Queue().ContainsMessage(2000, &p1, &p2));
  EXPECT_EQ(p1, 0x10000ul);
  EXPECT_EQ(p2, Named(view));
  EXPECT_TRUE(film->areas.empty()) << "deferred";

  // With a crop the request is due at once; without one, after the
  // double-click time. Other work the requests queue is delivered as well.
  const auto deliverDue = [] {
    // The count is taken once at the start. A request that is not yet due stays queued, and a loop
    // that ran until the queue was empty would never end.
    for (UInt32 n = Queue().GetMsgQCount(); n > 0; --n) Queue().DispatchMessage();
  };
  // With the clock held, time moves only through AdvanceClock, so the step just before the limit
  // and the step onto it can be told apart.
  vx::HoldClock(true);
  deliverDue();
  EXPECT_EQ(film->areas.size(), 1u) << "a crop: at once";
  // An empty rectangle means no crop, which turns the next request into a delayed one.
  view->SetCropRect(TRect<double>(), false);
  main->ExecuteLivePreview();
  // One tick short of the limit. The single tick added further down lands exactly on it.
  vx::AdvanceClock(GetDblTime() - 1);
  deliverDue();
  EXPECT_EQ(film->areas.size(), 1u) << "no crop: not before the double-click time";
  // The request must still be waiting: dispatching early may neither run it nor lose it.
  ASSERT_TRUE(Queue().ContainsMessage(2000, nullptr, nullptr));
  vx::AdvanceClock(1);
  deliverDue();
  EXPECT_EQ(film->areas.size(), 2u) << "no crop: after the double-click time";
  vx::HoldClock(false);
  film->areas.clear();

  // A request pending for another frame runs at once on that frame; this one
  // waits.
  Queue().RemoveMessage(-1, true);
  SPaneInfo pane;
  pane.width = 80;
  pane.height = 60;
  CImageView frame1(pane, SViewInfo{});
  FilmDouble otherFilm;
  frame1.SetImage(&otherFilm);
  // The delay of 600 is far from over, so an exposure of the other film can come only from
  // ExecuteLivePreview running the pending request itself.
  Queue().PostMessage(main, 2000, 0x10000, Named(&frame1), 600);
  main->ExecuteLivePreview();
  EXPECT_EQ(otherFilm.areas.size(), 1u);
  EXPECT_TRUE(film->areas.empty());
  ASSERT_TRUE(Queue().ContainsMessage(2000, &p1, &p2));
  EXPECT_EQ(p2, Named(view));
  // The other frame's request has been taken out and this view's put in, so there is still just
  // one.
  EXPECT_EQ(CountQueued(2000), 1);
  // otherFilm is declared after frame1 and so destroyed before it. The view must let go of the
  // image first or it would keep a dangling pointer.
  frame1.SetImage(nullptr);

  // Locked: nothing is scheduled.
  Queue().RemoveMessage(-1, true);
  {
    // The lock lasts for this block only, so the call has to be made inside it.
    StDisableLivePreview locked(main);
    main->ExecuteLivePreview();
  }
  EXPECT_EQ(CountQueued(2000), 0);
}

TEST_F(LivePreviewTest, ALivePreviewExposesTheCropOrTheWholeImageAndAFailureIsReportedWithoutTone) {
  auto* film = new FilmDouble;
  CAdvMain* main = BuildWith(film);
  ASSERT_NE(main, nullptr);
  view->SetCropRect(TRect<double>(10, 5, 40, 30), false);
  // The double holds no samples: the analysis fails and automatic tone ends off.
  SetCap(kCapStadProcessing, 1);
  // No view is named, so the main view and its crop are used.
  EXPECT_EQ(main->DoLivePreview(nullptr, false, false), noErr);
  ASSERT_EQ(film->areas.size(), 1u);
  TRect<double> crop;
  // The crop is read back from the view instead of repeating the numbers above, since the view may
  // adjust what it is given.
  view->GetCropRect(crop);
  EXPECT_EQ(TRect<double>(film->areas[0]), crop);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapStadProcessing, -1), 0u) << "automatic tone follows";

  view->SetCropRect(TRect<double>(), false);
  SetCap(kCapStadProcessing, 1);
  film->answer = -20001;
  EXPECT_EQ(main->DoLivePreview(nullptr, false, true), -20001);
  ASSERT_EQ(film->areas.size(), 2u);
  // Without a crop the whole frame is exposed, 80 by 60.
  EXPECT_EQ(film->areas[1].right, 80);
  EXPECT_EQ(film->areas[1].bottom, 60);
  unsigned long p1 = 0, p2 = 0;
  ASSERT_TRUE(Queue().ContainsMessage(1800, &p1, &p2));
  // The error travels as an unsigned number. Going through long and down to 16 bits brings -20001
  // back with its sign.
  EXPECT_EQ(SInt16(long(p1)), -20001);
  EXPECT_EQ(p2, 0xFFFFFFFFul);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapStadProcessing, -1), 1u) << "no tone after a failure";

  // A glass image has no live preview.
  CVellumixUITestAccess::SetPreview(w, nullptr);
  // Window and view both let go of the film before it is deleted, so neither is left pointing at
  // freed memory.
  view->SetImage(nullptr);
  delete film;
  CImage* glass = PreviewFromPng(PREVIEW_PNG, 150);
  CVellumixUITestAccess::SetPreview(w, glass);
  view->SetImage(glass);
  EXPECT_EQ(main->DoLivePreview(nullptr, false, false), noErr);
}

TEST_F(LivePreviewTest, ForgettingTheExposureReexposesTheCurrentViewOnce) {
  auto* film = new FilmDouble;
  CAdvMain* main = BuildWith(film);
  ASSERT_NE(main, nullptr);
  // A manual exposure of 140 is set on the film and in the store, so the reset to automatic and
  // 100 can be seen in both.
  film->SetAGMode(false);
  film->SetMERatio(140);
  SetCap(kCapMECount, 140);
  main->ResetAGSetting(true, 1);
  EXPECT_TRUE(film->GetAGMode());
  EXPECT_EQ(film->GetMERatio(), 100);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapMECount, -1), 100u);
  // The exposure has already happened when the call returns: nothing was dispatched from the queue
  // in between.
  EXPECT_EQ(film->areas.size(), 1u);
  main->ResetAGSetting(false, 1);
  // With false as its first argument the call adds no further exposure.
  EXPECT_EQ(film->areas.size(), 1u);
}

TEST_F(LivePreviewTest, AClickLeavingNoCropReleasesItOnlyAfterTheDoubleClickTime) {
  CAdvMain* main = BuildWith(PreviewFromPng(PREVIEW_PNG, 150));
  ASSERT_NE(main, nullptr);
  // Above the smallest crop (48 pixels at 300 dpi), which would enlarge it.
  const TRect<double> crop(10, 10, 40, 40);
  view->SetCropRect(crop, false);
  vx::HoldClock(true);
  main->StartReleaseCrop();
  main->StartReleaseCrop();
  vx::AdvanceClock(GetDblTime() - 1);
  // All messages are given their chance to run, so the release is still there because of its delay
  // and not because nobody looked.
  for (UInt32 n = Queue().GetMsgQCount(); n > 0; --n) Queue().DispatchMessage();
  EXPECT_TRUE(Queue().ContainsMessage(2001, nullptr, nullptr))
      << "not due before the double-click time";
  vx::HoldClock(false);
  // Two clicks asked for the release, yet one request is queued.
  EXPECT_EQ(CountQueued(2001), 1);
  unsigned long p1 = 0, p2 = 0;
  ASSERT_TRUE(Queue().ContainsMessage(2001, &p1, &p2));
  EXPECT_EQ(p1, Named(view));
  EXPECT_EQ(p2, 1u);
  TRect<double> now;
  view->GetCropRect(now);
  EXPECT_EQ(now, crop) << "still there while a double click may come";

  // A double click within the time keeps it.
  main->StopReleaseCrop();
  // Stopping takes the queued request away and does not touch the crop.
  EXPECT_EQ(CountQueued(2001), 0);
  view->GetCropRect(now);
  EXPECT_EQ(now, crop);

  // Its time come, the release clears the crop; another view is left alone.
  main->ExecuteReleaseCrop(reinterpret_cast<CImageView*>(0x1000));
  // The made-up address matches no view, so the crop must survive. It serves only for comparison
  // and points to no object.
  view->GetCropRect(now);
  EXPECT_EQ(now, crop);
  main->ExecuteReleaseCrop(view);
  view->GetCropRect(now);
  EXPECT_TRUE(now.IsEmpty());
}

class MultipleCropTest : public LivePreviewTest {
 protected:
  // As a member it lasts through TearDown, because the fixture is destroyed only after that.
  StPlainTrackers trackers;
};

TEST_F(MultipleCropTest, WithoutTheEngineTheButtonSaysSoAndChangesNothing) {
  CAdvMain* main = BuildWith(PreviewFromPng(PREVIEW_PNG, 150));
  ASSERT_NE(main, nullptr);
  // A null search function is how the panel sees that the engine is absent.
  ImageModules().searchOnImage = nullptr;
  // A value to recognise: finding 2 again afterwards shows that the refused command left the
  // corrections alone.
  SetCap(kCapGercC, 2);
  const size_t before = s->Alerts().size();
  s->Answer(1);
  main->OnMultipleCrop();
  ASSERT_EQ(s->Alerts().size(), before + 1);
  Str255 text{};
  ShowMessage(kErrMultiCropUnavailable, text, true);
  EXPECT_EQ(s->Alerts().back().message, std::string(reinterpret_cast<char*>(text + 1), text[0]));
  EXPECT_FALSE(view->GetMultiCropMode());
  EXPECT_EQ(CCapMgr::GetCapValue(kCapGercC, -1), 2u);
}

TEST_F(MultipleCropTest, EachDocumentGetsItsCropOrOneCropHoldsThemAllForOneImagePerTransfer) {
  ImageModules().searchOnImage = SearchDouble;
  struct Case {
    const char* what;
    std::vector<TRect<double>> documents;
    bool oneImagePerTransfer;
    long crops;
    bool skipAdjust;
  };
  const Case cases[] = {
      {"two documents",
       {TRect<double>(5, 5, 30, 25), TRect<double>(40, 30, 70, 55)},
       false,
       2,
       false},
      {"two, one image per transfer",
       {TRect<double>(5, 5, 30, 25), TRect<double>(40, 30, 70, 55)},
       true,
       1,
       true},
      {"one, one image per transfer", {TRect<double>(5, 5, 30, 25)}, true, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CAdvMain* main = BuildWith(PreviewFromPng(PREVIEW_PNG, 150));
    ASSERT_NE(main, nullptr);
    // Set before the command runs, since the search double reads it at that moment.
    sDocuments = k.documents;
    SetCap(kCapSingleScanMode, k.oneImagePerTransfer ? 1 : 0);
    main->OnMultipleCrop();
    EXPECT_TRUE(view->GetMultiCropMode());
    TArray<SPoly> crops;
    view->GetPolyCrop(crops);
    EXPECT_EQ(long(crops.GetCount()), k.crops);
    // The flag marks several documents merged into one crop. A single document under the same
    // setting leaves it clear, as the third case shows.
    EXPECT_EQ(CVellumixUITestAccess::Preview(w)->GetSkipAdjustImageFlag() != 0, k.skipAdjust);
    SetCap(kCapSingleScanMode, 0);
    view->SetImage(nullptr);
    // Each case builds a window of its own. Setting w to null afterwards keeps TearDown from using
    // the deleted one.
    delete w;
    w = nullptr;
  }
}

TEST_F(MultipleCropTest, TheResolutionIsCappedWhileItLastsAndTheMenuComesBackAfter) {
  ImageModules().searchOnImage = SearchDouble;
  sDocuments = {TRect<double>(5, 5, 30, 25), TRect<double>(40, 30, 70, 55)};
  CAdvMain* main = BuildWith(PreviewFromPng(PREVIEW_PNG, 150));
  ASSERT_NE(main, nullptr);
  auto* resolution = dynamic_cast<LPopupButton*>(w->GetPageAdvanced()->FindPaneByID(Fcc("aRes")));
  ASSERT_NE(resolution, nullptr);
  // 600 lies above the limit, so both axes are expected to drop to 300 once the crops are made.
  CCapMgr::SetCapValue(ICAP_XRESOLUTION, 600, TWTY_UINT32);
  CCapMgr::SetCapValue(ICAP_YRESOLUTION, 600, TWTY_UINT32);
  main->OnMultipleCrop();
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32), 300u);
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_YRESOLUTION, TWTY_UINT32), 300u);
  EXPECT_EQ(resolution->GetMenuID(), 16012);
  main->OnResetMultipleCrop();
  EXPECT_FALSE(view->GetMultiCropMode());
  // Only the menu is checked on the way back. Nothing here says which resolution holds after the
  // reset.
  EXPECT_EQ(resolution->GetMenuID(), 16030);
}

}  // namespace
