// The preview run of the scanning window, with the preview played band by
// band by the test in place of the preview thread: the start and its
// set-up, the rows reaching the pane, the least useful row count of a
// cancelled run, the end of a run with its crop, file and sound, a failed
// run, and the progress of image processing on film.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageQueue.h"
#include "core/base/ShowMessage.h"
#include "core/dialogs/DialogAlert.h"
#include "core/film/FilmErrors.h"
#include "core/film/tests/support/FilmTestSupport.h"
#include "core/mainwindow/FilmImageMaker.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/PreviewRunTestAccess.h"
#include "core/mainwindow/tests/ThumbnailTestSupport.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CPreProgDialog.h"
#include "core/uikit/CSoundThread.h"
#include "platform/events/Input.h"

namespace {

using Access = CVellumixUIPreviewRunTestAccess;
using previewtest::ScriptedScanner;

constexpr ResIDT kProgressID = 209;

UInt32 Cap(TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, -1)); }

// The film preview image the film unit will make: the film image double.
CFImage* MakeTestFilm(const Rect& bounds, long resolution, long, long samples, long, EImageClass) {
  return new filmtest::TestFilmImage(bounds, resolution, samples);
}

// Counts the passes it is asked to play, and plays none.
class CountingSound : public CSoundThread {
 public:
  void Resume() override { ++plays; }
  int plays = 0;
};

std::string MessageText(SInt16 code) {
  Str255 text{};
  ShowMessage(code, text, true);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class PreviewRun : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_NE(Build(), nullptr);
    CImage::Register(kImageClassTag, &CImage::CreateImage);
    deviceScanner_ = Access::Scanner(w);
    Access::Scanner(w) = &scanner;
    SetCap(kCapPreviewCropType, 2);
  }
  void TearDown() override {
    if (w) {
      // A run a test left half-way: the image the scanner holds is the
      // window's or no one's.
      CImage* held = nullptr;
      scanner.GetPreviewImage(&held);
      if (held != Access::Preview(w)) delete held;
      Access::Scanner(w) = deviceScanner_;
    }
    ui::SetFilmImageMaker(nullptr);
    MainWindowTest::TearDown();
  }

  // A film holder of an inch by an inch and a third at the basic resolution.
  void StartFilm() {
    SetCap(ICAP_LIGHTPATH, 1);
    SetCap(kCapThumbnail, 0);
    ui::SetFilmImageMaker(&MakeTestFilm);
    TRect<UInt32> holder(0, 0, 1200, 1600);
    iop->GetScanner()->SetFilmScanArea(holder);
  }
  // Starts a preview and answers the height of the image it will fill.
  long Start() {
    w->OnPreview(false);
    CImage* image = nullptr;
    scanner.GetPreviewImage(&image);
    return image ? image->GetHeight() : 0;
  }
  // The dialog shows once the device work has reported its progress.
  void ClickCancel() {
    LWindow* progress = LWindow::FindWindowByID(kProgressID);
    ASSERT_NE(progress, nullptr);
    scanner.ReportStep(3);
    ASSERT_TRUE(s->Click(progress, "PCaB"));
    s->Pump(1);
    ASSERT_EQ(scanner.GetScanError(), userCanceledErr);
  }
  // The dialog closes at the idle time after the run.
  void ClosedAtIdle() {
    for (int pass = 0; pass < 20 && LWindow::FindWindowByID(kProgressID); ++pass) s->Pump(1);
    EXPECT_EQ(LWindow::FindWindowByID(kProgressID), nullptr);
  }
  CImage* Shown() { return CVellumixUITestAccess::MainView(w)->GetImage(); }

  ScriptedScanner scanner;

 private:
  CScanner* deviceScanner_ = nullptr;
};

TEST_F(PreviewRun, StartsWithTheWindowDisabledAndThePreviewFrameSnappedToTheScanner) {
  const long height = Start();
  ASSERT_GT(height, 0);
  EXPECT_EQ(scanner.starts, 1);
  EXPECT_FALSE(w->IsEnabled()) << "no setting changes while the rows come";
  EXPECT_TRUE(Access::RowsAccepted(w));
  EXPECT_EQ(Access::ThumbnailCheck(w), 1u);
  ASSERT_NE(LWindow::FindWindowByID(kProgressID), nullptr);
  EXPECT_FALSE(LWindow::FindWindowByID(kProgressID)->IsVisible())
      << "shown by the scanner once its device work is under way";
  scanner.ReportStep(1);
  EXPECT_FALSE(LWindow::FindWindowByID(kProgressID)->IsVisible());
  scanner.ReportStep(2);
  EXPECT_TRUE(LWindow::FindWindowByID(kProgressID)->IsVisible());

  // A normal preview is neither mirrored nor inverted once its rows come.
  SetCap(kCapMirror, 1);
  SetCap(kCapNegaPosi, 1);

  scanner.Band(0, 8);
  EXPECT_EQ(Cap(kCapMirror), 0u);
  EXPECT_EQ(Cap(kCapNegaPosi), 0u);
  EXPECT_EQ(Access::RowsShown(w), 8);
  EXPECT_EQ(Shown(), Access::Preview(w));
  EXPECT_EQ(s->Caption(LWindow::FindWindowByID(kProgressID), "pPrc"),
            std::to_string(8 * 100 / height) + "%");

  scanner.Band(8, height);
  scanner.End();
  EXPECT_TRUE(w->IsEnabled());
  EXPECT_FALSE(Access::RowsAccepted(w));
  EXPECT_EQ(Access::Preview(w)->GetImageHeight(), height);
  EXPECT_TRUE(w->PreviewImageFileExists(1));
}

// The threshold is held in fixed point; the image takes it as a whole level.
TEST_F(PreviewRun, TheImageItFillsTakesTheThresholdAsAWholeLevel) {
  CCapMgr::SetCapValue(ICAP_THRESHOLD, 100, TWTY_UINT32);
  ASSERT_GT(Start(), 0);
  CImage* image = nullptr;
  scanner.GetPreviewImage(&image);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetThreshold(), 100);
}

TEST_F(PreviewRun, TheScanAreaCoversWholePixelsOfTheBasicResolutionFromTheTruncatedOrigin) {
  struct Case {
    TRect<double> frame;  // left, top, right, bottom
    UInt32 dpi;
    SInt16 basic;
    Rect area;  // top, left, bottom, right
  };
  const Case cases[] = {
      {{0, 0, 1000.7, 800.2}, 75, 1200, {0, 0, 800, 1000}},
      {{10.9, 20.5, 1010.9 + 0.7, 820.5 + 0.2}, 75, 1200, {20, 10, 820, 1010}},
      // 300 pixels at 1200 dpi are 400 at 1600; a width of 100.9 is 403.6 of
      // them, so 403 and back 100.75: 100 pixels.
      {{0, 0, 100.9, 50.0}, 300, 1200, {0, 0, 50, 100}},
  };
  for (const Case& c : cases) {
    Access::Frame(w) = c.frame;
    Access::PreviewDPI(w) = c.dpi;
    scanner.basicResolution = c.basic;
    const Rect area = w->GetPreviewScanArea();
    EXPECT_EQ(area.top, c.area.top);
    EXPECT_EQ(area.left, c.area.left);
    EXPECT_EQ(area.bottom, c.area.bottom);
    EXPECT_EQ(area.right, c.area.right);
  }
}

// Fewer rows than 96 at 600 dpi are no useful preview: 12 at 75 dpi and 48
// at 300 dpi on film.
TEST_F(PreviewRun, ACancelKeepsTheRowsThatArrivedOnlyFromTheLeastUsefulCount) {
  struct Case {
    bool film;
    long rows;
    bool kept;
  };
  const Case cases[] = {{false, 10, false}, {false, 20, true}, {true, 40, false}, {true, 60, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.film ? "film, " : "glass, ") + std::to_string(c.rows) + " rows");
    w->DeletePreview();
    w->DeletePreviewImage(1);
    if (c.film) StartFilm();
    const long height = Start();
    ASSERT_GT(height, c.rows);
    EXPECT_EQ(Access::PreviewDPI(w), c.film ? 300u : 75u);
    scanner.Band(0, c.rows);
    ClickCancel();
    scanner.End();
    ClosedAtIdle();

    EXPECT_TRUE(w->IsEnabled());
    EXPECT_FALSE(Access::RowsAccepted(w));
    if (c.kept) {
      ASSERT_NE(Access::Preview(w), nullptr);
      EXPECT_EQ(Access::Preview(w)->GetImageHeight(), c.rows) << "trimmed to what arrived";
      EXPECT_EQ(Shown(), Access::Preview(w));
      EXPECT_TRUE(w->PreviewImageFileExists(1));
    } else {
      EXPECT_EQ(Access::Preview(w), nullptr);
      EXPECT_EQ(Shown(), nullptr);
      EXPECT_FALSE(w->PreviewImageFileExists(1));
    }
    EXPECT_EQ(Access::PartialFilm(w), c.film && c.kept);
    // The cancel was the person's: nothing to close the driver for.
    EXPECT_FALSE(CIop::GetExitDriverFlag());
  }
}

TEST_F(PreviewRun, RowsAfterTheRunHaveEndedChangeNothing) {
  const long height = Start();
  scanner.AllBands(32);
  scanner.End();
  CImage* preview = Access::Preview(w);
  ASSERT_NE(preview, nullptr);
  CMessageHandler::SendToAll(kMsgPreviewRows, 0, 5);
  CMessageHandler::SendToAll(kMsgPreviewRows, 0, 0);
  EXPECT_EQ(Access::Preview(w), preview);
  EXPECT_EQ(Access::RowsShown(w), height);
  EXPECT_TRUE(w->IsEnabled());
}

TEST_F(PreviewRun, TheCropPreferenceOfOneKeepsTheCropAcrossANewPreview) {
  CAdvMain* advanced = w->GetPageAdvanced()->GetAdvMain();
  SetCap(kCapPreviewCropType, 1);
  Start();
  scanner.AllBands(40);
  scanner.End();
  CImageView* view = CVellumixUITestAccess::MainView(w);
  const TRect<double> crop{30, 40, 230, 190};
  view->SetCropRect(crop, false);

  Start();
  EXPECT_EQ(advanced->GetSavedCrop(), crop);
  TRect<double> shown;
  view->GetCropRect(shown);
  EXPECT_EQ(shown, crop) << "the new preview starts with the old crop";
  scanner.AllBands(40);
  scanner.End();
}

TEST_F(PreviewRun, TheFinishedSoundPlaysOncePerFinishedRunUnlessSuppressed) {
  auto* sound = new CountingSound;
  CSoundThread* own = Access::SoundThread(w);
  Access::SoundThread(w) = sound;
  FSSpec file{};
  file.name[0] = 4;
  std::memcpy(file.name + 1, "Ding", 4);
  CCapMgr::SetCapValue(kCapSoundFileSpec, CapValue(&file), -1);
  SetCap(kCapTellToFinishSound, 1);

  struct Case {
    const char* run;
    bool cancel;
    bool suppress;
    int plays;
  };
  const Case cases[] = {{"finished", false, false, 1},
                        {"cancelled with rows kept", true, false, 0},
                        {"finished, suppressed once", false, true, 0},
                        {"finished after the suppressed one", false, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    sound->plays = 0;
    Access::SoundSuppress(w) = c.suppress;
    Start();
    if (c.cancel) {
      scanner.Band(0, 30);
      ClickCancel();
      scanner.End();
    } else {
      scanner.AllBands(50);
      scanner.End();
    }
    ClosedAtIdle();
    EXPECT_EQ(sound->plays, c.plays);
    EXPECT_FALSE(Access::SoundSuppress(w));
  }
  Access::SoundThread(w) = own;
  sound->DeleteThread();
}

// A device error: the alert comes from the preview thread (posted as 1800
// when the device would not start), the preview shown before comes back,
// and the driver is closed after the alert; the window stays usable
// meanwhile. A zoomed preview keeps the one it zooms in on until its rows
// come.
TEST_F(PreviewRun, ADeviceErrorBeforeTheFirstRowPutsThePreviousPreviewBack) {
  Start();
  scanner.AllBands(64);
  scanner.End();
  CImage* previous = Access::Preview(w);
  ASSERT_NE(previous, nullptr);

  constexpr SInt16 kDeviceError = 9;
  w->DoPreview(true);
  ASSERT_EQ(scanner.starts, 2);
  EXPECT_FALSE(w->IsEnabled());
  CMessageSender::GetCurrentSender()->PostMessage(nullptr, kMsgShowError, kDeviceError, 0, 0);
  scanner.End(kDeviceError);

  EXPECT_EQ(Access::Preview(w), previous);
  EXPECT_EQ(Shown(), previous);
  CImage* held = nullptr;
  scanner.GetPreviewImage(&held);
  EXPECT_EQ(held, previous);
  unsigned long code = 0, flag = 0;
  ASSERT_TRUE(CMessageSender::GetCurrentSender()->ContainsMessage(kMsgShowError, &code, &flag));
  EXPECT_EQ(code, UInt32(kDeviceError));
  EXPECT_EQ(flag, 0xFFFFFFFFul) << "the alert marks the driver for exit";
  EXPECT_TRUE(w->IsEnabled());
  EXPECT_EQ(Access::RunFlags(w), 0u);
  EXPECT_FALSE(Access::RowsAccepted(w));
}

TEST_F(PreviewRun, AnErrorWithoutAQueuedAlertMarksTheDriverForExitAtOnce) {
  const long height = Start();
  scanner.Band(0, height / 2);
  scanner.End(-20001);
  EXPECT_TRUE(CIop::GetExitDriverFlag());
  EXPECT_TRUE(w->IsEnabled());
  EXPECT_NE(Access::Preview(w), nullptr) << "the rows shown stay";
}

TEST_F(PreviewRun, AFilmImageThatCannotBeMadeSaysWhyAndStartsNothing) {
  SetCap(ICAP_LIGHTPATH, 1);
  SetCap(kCapThumbnail, 0);
  const size_t alerts = s->Alerts().size();
  w->OnPreview(false);
  EXPECT_EQ(scanner.starts, 0);
  EXPECT_TRUE(w->IsEnabled());
  ASSERT_EQ(s->Alerts().size(), alerts + 1);
  EXPECT_EQ(s->Alerts().back().message, MessageText(kErrFilmFramesUnavailable))
      << "not the memory message";
  EXPECT_EQ(LWindow::FindWindowByID(kProgressID), nullptr);
}

TEST_F(PreviewRun, AFinishedFilmPreviewHandsOverToTheThumbnailStep) {
  StartFilm();
  auto* worker = new filmtest::TestThumbnailThread;
  CVellumixUIThumbnailTestAccess::SetWorker(w, worker);
  Start();
  scanner.AllBands(100);
  scanner.End();
  EXPECT_EQ(worker->resumes, 1);
  EXPECT_EQ(Access::RunFlags(w), 3u);
  EXPECT_FALSE(w->IsEnabled()) << "controls and window wait for the thumbnail step";
}

// The person's clicks and keys for the driver's windows must not reach them
// while an image is processed: a click on Preview or Command-1 would start a
// preview in the middle of it.
TEST_F(PreviewRun, ImageProcessingProgressDropsClicksAndKeysForTheWindow) {
  SetCap(ICAP_LIGHTPATH, 1);
  w->Show();
  w->Select();
  LPane* button = w->FindPaneByID(Fcc("PrvB"));
  ASSERT_NE(button, nullptr);
  Rect frame;
  button->CalcPortFrameRect(frame);
  Point where{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)};
  w->PortToGlobalPoint(where);
  kit::Input::Click(where);
  kit::Input::Key('1', 0x12, cmdKey);

  UInt32 record = MakeUInt32_(1, 2);
  for (unsigned long done : {10ul, 20ul, 40ul}) w->ImageProDlgCallBackSelf(done, 40, &record);
  EXPECT_EQ(scanner.starts, 0);
  EventRecord left{};
  EXPECT_FALSE(EventAvail(mDownMask | keyDownMask, &left)) << "dropped, not kept for later";
  EXPECT_EQ(HiWord_(record), 2) << "the second image's share comes next";
  CVellumixUI::CloseProgressWindow();
}

// Film previews with thumbnails shown, with the grid and worker doubles.
class FilmPreviewRun : public thumbtest::ThumbnailWindowTest {
 protected:
  void SetUp() override {
    ThumbnailWindowTest::SetUp();
    if (HasFatalFailure()) return;
    deviceScanner_ = Access::Scanner(w);
    Access::Scanner(w) = &scanner;
    ui::SetFilmImageMaker(&MakeTestFilm);
    TRect<UInt32> holder(0, 0, 1200, 1600);
    iop->GetScanner()->SetFilmScanArea(holder);
    worker = new filmtest::TestThumbnailThread;
    CVellumixUIThumbnailTestAccess::SetWorker(w, worker);
  }
  void TearDown() override {
    if (w) Access::Scanner(w) = deviceScanner_;
    ui::SetFilmImageMaker(nullptr);
    ThumbnailWindowTest::TearDown();
  }
  // A whole film preview, after which the worker delivers three frames.
  void PreviewThreeFrames() {
    w->OnPreview(false);
    scanner.AllBands(120);
    scanner.End();
    long frames = 3;
    worker->Deliver(Fcc("TmCt"), &frames);
    for (long n = 1; n <= 3; ++n) {
      SThumbnailInfo info{n, 3, new filmtest::TestFilmImage(Rect{0, 0, 240, 160}), 1};
      worker->Deliver(Fcc("TmIm"), &info);
    }
  }

  ScriptedScanner scanner;
  filmtest::TestThumbnailThread* worker = nullptr;

 private:
  CScanner* deviceScanner_ = nullptr;
};

TEST_F(FilmPreviewRun, TheRunEndsWhenTheThumbnailStepHasEndedWithTheFirstFrameFocused) {
  PreviewThreeFrames();
  ASSERT_GT(Access::RowsShown(w), 0);
  EXPECT_EQ(worker->resumes, 1);
  EXPECT_EQ(Access::RunFlags(w), 3u);
  EXPECT_FALSE(w->IsEnabled());

  // The worker has stopped: the window's idle time ends the run.
  w->SpendTime(EventRecord{});
  EXPECT_TRUE(w->IsEnabled());
  EXPECT_EQ(Access::RunFlags(w), 0u);
  EXPECT_EQ(CThumbnailListView::GetImageCount(), 3);
  EXPECT_EQ(CThumbnailListView::GetThumbnailCheckState(), 1u) << "the check state of a new run";
  EXPECT_EQ(CThumbnailListView::GetFocus(), 1);
  EXPECT_FALSE(w->IsThumbnailModeChanging());
}

TEST_F(FilmPreviewRun, NoToTheNewPreviewQuestionKeepsTheThumbnails) {
  PreviewThreeFrames();
  w->SpendTime(EventRecord{});
  ASSERT_EQ(scanner.starts, 1);
  int asked = 0;
  s->When(kNewPreviewDialogID, [&](LWindow* question) {
    ++asked;
    s->Click(question, " No ");
  });
  w->OnPreview(false);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(scanner.starts, 1);
  EXPECT_EQ(CThumbnailListView::GetImageCount(), 3);
  EXPECT_TRUE(w->IsEnabled());
}

}  // namespace
