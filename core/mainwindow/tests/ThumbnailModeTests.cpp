// Film thumbnail mode of the scanning window: the thumbnail tool, the
// worker's step with the scripted worker, the frames' progress, sizing a
// detected frame, the focus moving between frames, the ticks and the
// film-view housekeeping.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageQueue.h"
#include "core/device/CScanner.h"
#include "core/film/tests/support/FilmTestSupport.h"
#include "core/mainwindow/UserFiles.h"
#include "core/mainwindow/tests/FilesTestAccess.h"
#include "core/mainwindow/tests/ImageAreaPanes.h"
#include "core/mainwindow/tests/ThumbnailTestSupport.h"
#include "core/tone/CAdvTone.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CPreProgDialog.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/files/Files.h"

namespace {

using thumbtest::ThumbnailWindowTest;

// Adds film images, access to the panel's scale field, and checks on tool icons, preview files and
// queued messages to the thumbnail window fixture.
class ThumbnailModeTest : public ThumbnailWindowTest {
 protected:
  // A film preview held by the window.
  filmtest::TestFilmImage* FilmPreview() {
    // The window owns its preview.
    auto* preview = new filmtest::TestFilmImage(Rect{0, 0, 240, 300});
    CVellumixUITestAccess::SetPreview(w, preview);
    return preview;
  }
  // A frame of 240 rows by 160 columns. It comes as a bare pointer, so the caller must hand it to
  // the window or hold it in a smart pointer.
  static filmtest::TestFilmImage* FilmFrame() {
    return new filmtest::TestFilmImage(Rect{0, 0, 240, 160});
  }
  // The icon shown by a tool button.
  bool ShowsIcon(PaneIDT pane, long icon) {
    auto* button = dynamic_cast<LControlPane*>(w->FindPaneByID(pane));
    if (!button) return false;
    ControlButtonContentInfo content{};
    button->GetDataTag(0, kControlIconContentTag, sizeof content, &content, nullptr);
    return content.u.iconRef == CIconDB::GetIconDB()->GetIcon(icon);
  }
  // The text of the panel's scale field.
  std::string ScaleShown() {
    LPane* field = w->GetPageAdvanced()->FindPaneByID(Fcc("aSca"));
    if (!field) return {};
    Str255 text{};
    field->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }
  // Builds the Pascal string by hand: the length goes into byte 0, so value may have at most 255
  // characters. Without a scale field the call does nothing.
  static void SetScaleShown(CVellumixUI* w, const char* value) {
    Str255 text{};
    text[0] = static_cast<unsigned char>(std::strlen(value));
    std::memcpy(text + 1, value, text[0]);
    if (LPane* field = w->GetPageAdvanced()->FindPaneByID(Fcc("aSca"))) field->SetDescriptor(text);
  }
  // Writes both preview files, so that deleting them shows.
  void WritePreviewFiles() {
    for (SInt16 name : {ui::kPreviewFile0Name, ui::kPreviewFile1Name}) {
      FSSpec location{};
      const OSErr err = ui::UserFileLocation(name, &location);
      // A file not found is fine at this point: the location is still usable for creating the
      // file.
      ASSERT_TRUE(err == noErr || err == fnfErr) << err;
      const UInt8 byte = 0;
      ASSERT_EQ(vx::files::WriteFileAtomically(vx::PathFromFSSpec(location), &byte, 1), noErr);
    }
    ASSERT_TRUE(w->PreviewImageFileExists(0) && w->PreviewImageFileExists(1));
  }
  // True only when both files are gone; one file left behind makes it false.
  bool NoPreviewFiles() { return !w->PreviewImageFileExists(0) && !w->PreviewImageFileExists(1); }
  // Looks for the message by its number. Having no current queue counts as not queued.
  static bool Queued(SInt32 message) {
    CMessageSender* queue = CMessageSender::GetCurrentSender();
    return queue && queue->ContainsMessage(message, nullptr, nullptr);
  }
};

TEST_F(ThumbnailModeTest, AtStartUpTheToolKeepsTheStoredModeAndShowsItsIcons) {
  struct Case {
    UInt32 stored;
    long simpleIcon, advancedIcon;
  };
  for (const Case c : {Case{1, 20510, 20320}, Case{0, 20512, 20322}}) {
    SCOPED_TRACE(c.stored);
    SetCap(kCapThumbnail, SInt32(c.stored));
    // With the state at no UI, the call only brings the icons in line with the stored mode. The
    // same call with the UI shown switches the mode, as the tests below rely on, so the state is
    // put back straight after it.
    iop->SetState(kStateNoUI);
    w->OnThumbnailTool();
    iop->SetState(kStateUIShown);
    EXPECT_EQ(CCapMgr::GetCapValue(kCapThumbnail, -1), c.stored);
    // Simple and advanced mode have different tool buttons, so only the button of the mode the
    // window is in is checked.
    if (w->IsSimpleMode())
      EXPECT_TRUE(ShowsIcon(Fcc("SThu"), c.simpleIcon));
    else
      EXPECT_TRUE(ShowsIcon(Fcc("ThuB"), c.advancedIcon));
  }
}

TEST_F(ThumbnailModeTest, TheToolOverAFilmPreviewEntersTheModeAndTellsThePanelOnce) {
  filmtest::TestFilmImage* preview = FilmPreview();
  SetCap(kCapThumbnail, 0);
  SetCap(kCapMirror, 1);
  UUI::SetValue(w, Fcc("tRlr"), 1);
  LPane* scroller = w->FindPaneByID(Fcc("ImgS"));
  ASSERT_NE(scroller, nullptr);
  ASSERT_EQ(InsetInImageArea(scroller).left, 25) << "the rulers are on";
  CMessageSender* queue = CMessageSender::GetCurrentSender();
  ASSERT_NE(queue, nullptr);
  // Clears out any 2010 left from setting up and then queues exactly one. If the tool merely added
  // its own, two would be waiting at the end.
  queue->RemoveMessage(2010, false);
  queue->PostMessage(w->GetPageAdvanced()->GetAdvMain(), 2010, 0, 0, 0);

  w->OnThumbnailTool();
  EXPECT_EQ(CCapMgr::GetCapValue(kCapThumbnail, -1), 1u);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapMirror, -1), 0u) << "the window is reset";
  EXPECT_EQ(InsetInImageArea(scroller).left, 0) << "the rulers went";
  EXPECT_EQ(InsetInImageArea(scroller).top, 0);
  EXPECT_EQ(UUI::GetValue(w, Fcc("tRlr")), 0);
  EXPECT_EQ(preview->GetScale(), 100u);
  EXPECT_TRUE(w->IsThumbnailModeChanging());
  // The drop in the queue's length when 2010 is removed is the number of copies that were waiting,
  // whatever other messages are queued.
  const UInt32 before = queue->GetMsgQCount();
  queue->RemoveMessage(2010, false);
  EXPECT_EQ(before - queue->GetMsgQCount(), 1u) << "2010 is posted once";
}

TEST_F(ThumbnailModeTest, LeavingKeepsTheZoomedFramesTickOverTheGrids) {
  SThumbnail record;
  for (int n = 1; n <= 3; ++n) w->AddThumbnailImage(FilmFrame(), record, false);
  // Frame 3 loses its tick in the grid, so a tick found on it at the end can only have come from
  // the zoomed cell.
  CThumbnailListView::SetSelect(3, false);
  // The one-cell list holds frame 3 (unlisted grids own no images).
  std::unique_ptr<CImage> zoomed(FilmFrame());
  auto* zoomCell = new multicroptest::TestThumbnailGrid(1, 1, false, true, w);
  zoomCell->AddThumbnail(zoomed.get(), false);
  // The cell takes the number of the frame it enlarges. The tick has to go to frame 3, not to
  // frame 1 as the cell's own position would suggest.
  zoomCell->cells[0].number = 3;
  zoomCell->SetCheck(1, true);
  CVellumixUIThumbnailTestAccess::SetZoomList(w, zoomCell);
  CVellumixUITestAccess::SetZoom(w, 1);

  w->OnThumbnailTool();
  EXPECT_EQ(CCapMgr::GetCapValue(kCapThumbnail, -1), 0u);
  // Each frame has one bit in the check state, starting with bit 0 for frame 1, so frame 3 is 1 <<
  // 2 = 4.
  EXPECT_EQ(CVellumixUIThumbnailTestAccess::CheckState(w) & 4u, 4u);
}

TEST_F(ThumbnailModeTest, TheStepRunsTheWorkerWhoseFramesFillTheGrid) {
  // The scripted worker records the parameters and the resumes it gets. Its messages arrive only
  // when the test calls Deliver, so each stage can be checked in turn.
  auto* worker = new filmtest::TestThumbnailThread;
  CVellumixUIThumbnailTestAccess::SetWorker(w, worker);
  filmtest::TestFilmImage* preview = FilmPreview();
  SetCap(kCapUIOffMode, 0x0102);
  CCapMgr::SetCapValue(ICAP_XRESOLUTION, 600, TWTY_UINT32);
  // Holds the preview's refresh lock before the step, so that the count of 0 read after the frames
  // have arrived shows it was released.
  preview->DisableRefresh();

  w->EnterThumbnailMode(false);
  ASSERT_EQ(worker->params.size(), 1u);
  const SThumbnailParam& param = worker->params[0];
  EXPECT_EQ(param.image, preview);
  // The frames are made at the scan's real resolution for 600 dpi (held in
  // fixed point by the store).
  const bool dust =
      CCapMgr::GetCapValue(kCapColorMode, -1) != 0 && CCapMgr::GetCapValue(kCapRemoveDust, -1) != 3;
  UInt32 x = 0, y = 0;
  // The expected values come from the scanner's own conversion with the same dust setting, so the
  // test holds whatever real resolution stands for 600 dpi.
  CScanner::GetRealScanRes(1, false, 600, false, dust, x, y);
  EXPECT_EQ(param.xResolution, x);
  EXPECT_EQ(param.yResolution, y);
  EXPECT_EQ(std::vector<int>(param.flags, param.flags + 4), (std::vector<int>{1, 2, 0, 0}));
  EXPECT_EQ(worker->resumes, 1);
  EXPECT_EQ(CVellumixUIThumbnailTestAccess::RunFlags(w), 2u);
  EXPECT_EQ(preview->GetMERatio(), 100);

  // The frame count must come before the frames: it sets the maximum, from which the grid takes
  // its size.
  long frames = 3;
  worker->Deliver(Fcc("TmCt"), &frames);
  EXPECT_EQ(CVellumixUI::GetThumbnailMaximum(), 3);
  for (long n = 1; n <= 3; ++n) {
    SThumbnailInfo info{n, 3, FilmFrame(), 1};
    worker->Deliver(Fcc("TmIm"), &info);
  }
  CThumbnailListView* grid = CThumbnailListView::GetCurrentListView();
  ASSERT_NE(grid, nullptr);
  long rows = 0, columns = 0;
  grid->GetDimension(rows, columns);
  // Packs both sizes into one number: 2 rows and 2 columns give 2 * 10 + 2 = 22. Three frames
  // leave one of the four cells empty.
  EXPECT_EQ(rows * 10 + columns, 22);
  EXPECT_EQ(grid->GetThumbnailCount(), 3);

  EXPECT_TRUE(w->UnderThumbnailProcessing());
  EXPECT_EQ(CVellumixUITestAccess::Preview(w)->GetRefreshLock()->Get(), 0);
  EXPECT_EQ(CVellumixUIThumbnailTestAccess::RowsShown(w), 240);

  // A rebuild marks its run.
  w->EnterThumbnailMode(true);
  // The ordinary run had flags 2; the rebuild adds 4 to it, which makes 6.
  EXPECT_EQ(CVellumixUIThumbnailTestAccess::RunFlags(w), 6u);
  EXPECT_EQ(CThumbnailListView::GetImageCount(), 0) << "the old frames go first";
}

TEST_F(ThumbnailModeTest, TheWorkersOtherMessagesReachTheirOperations) {
  FilmPreview();
  UInt32 outsideTable = 99;
  SCapsResult detected{};
  detected.frame = TRect<unsigned long>(TRect<double>(12, 34, 56, 78));
  // Starts from a size other than 0, so that the 0 read below shows that the message with 99
  // changed it.
  SetCap(kCapFilmSize, 5);
  WritePreviewFiles();
  w->ListenToMessage(Fcc("TmFs"), &outsideTable);
  w->ListenToMessage(Fcc("CpFs"), &detected);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapFilmSize, -1), 0u) << "a size outside the table";
  const TRect<long> area = CVellumixUIFilesTestAccess::CapsArea(w);
  // Goes through the same conversion to double and back to whole numbers as the detected frame, so
  // the comparison is free of rounding differences.
  const TRect<long> expected(TRect<double>(detected.frame));
  EXPECT_EQ((std::vector<long>{area.left, area.top, area.right, area.bottom}),
            (std::vector<long>{expected.left, expected.top, expected.right, expected.bottom}))
      << "the frame-detection area";

  // An aborted step throws the preview away with the detected frames.
  w->ListenToMessage(Fcc("TmAb"), nullptr);
  EXPECT_EQ(CVellumixUITestAccess::Preview(w), nullptr);
  const TRect<long> cleared = CVellumixUIFilesTestAccess::CapsArea(w);
  EXPECT_EQ((std::vector<long>{cleared.left, cleared.top, cleared.right, cleared.bottom}),
            (std::vector<long>{0, 0, 0, 0}));
  EXPECT_TRUE(NoPreviewFiles());
}

TEST_F(ThumbnailModeTest, ThreeFramesShowTheirThirdsOfTheProgressThenTheWhole) {
  LWindow* dialog = LWindow::CreateWindow(CPreProgDialog::kLayoutID, w);
  ASSERT_NE(dialog, nullptr);
  // The dialog has to exist first: the call finds it and returns it. The bar is read only
  // afterwards, which gives the leading 0 in the list.
  ASSERT_EQ(w->SetThumbnailProgress(nullptr), dialog);
  auto* bar = dynamic_cast<LControl*>(dialog->FindPaneByID(Fcc("pPrg")));
  ASSERT_NE(bar, nullptr);
  std::vector<long> shown{bar->GetValue()};
  for (UInt32 frame = 1; frame <= 3; ++frame) {
    // The callback's user value holds the frame number in the upper 16 bits and the number of
    // frames in the lower 16, so frame 2 of 3 is 0x00020003.
    UInt32 user = (frame << 16) | 3;
    for (unsigned long rows : {80ul, 160ul, 240ul}) {
      CVellumixUI::ThumbnailIPCallback(rows, 240, &user);
      shown.push_back(bar->GetValue());
    }
  }
  // Each frame covers 33 points, and 80 of its 240 rows are 11 of them: frame 2 starts from 33 and
  // shows 44, 55 and 66. The last step ends at 100 instead of 99, so the bar is full.
  EXPECT_EQ(shown, (std::vector<long>{0, 11, 22, 33, 44, 55, 66, 77, 88, 100}));
  delete dialog;
}

TEST_F(ThumbnailModeTest, DetectedFramesAreSizedByThePreference) {
  struct Case {
    UInt32 preference;
    Rect expected;
  };
  // Rect order is top, left, bottom, right, so the frame is 80 high and 100 wide. Preference 0
  // enlarges it by 5 percent to 84 x 105, 2 shrinks it to 76 x 95 and 1 leaves it alone. Of the 5
  // columns, 2 fall on the left side and 3 on the right.
  for (const Case c : {Case{0, Rect{8, 18, 92, 123}}, Case{2, Rect{12, 22, 88, 117}},
                       Case{1, Rect{10, 20, 90, 120}}}) {
    SCOPED_TRACE(c.preference);
    SetCap(kCapThumbnailSizeType, SInt32(c.preference));
    // The message changes the rectangle in place, so every pass needs a new one.
    Rect frame{10, 20, 90, 120};
    w->ListenToMessage(Fcc("ThSz"), &frame);
    EXPECT_EQ(
        (std::vector<int>{frame.top, frame.left, frame.bottom, frame.right}),
        (std::vector<int>{c.expected.top, c.expected.left, c.expected.bottom, c.expected.right}));
  }
}

TEST_F(ThumbnailModeTest, FocusMovingBringsTheFramesSettings) {
  CPageAdvanced* page = w->GetPageAdvanced();
  ASSERT_NE(page, nullptr);
  SThumbnail first, second;
  w->AddThumbnailImage(FilmFrame(), first, false);
  auto* frame = FilmFrame();
  // The second frame gets an item, a scale and units that differ from the window's 250 percent and
  // centimeters, so that each value found after the focus moves shows where it came from.
  frame->SetPurItemID(0x1234);
  frame->SetScale(150);
  w->AddThumbnailImage(frame, second, false);
  frame->SetUnits(long(kUnitPixels));
  SetCap(kCapCustomUnits, SInt32(kUnitCentimeters));
  SetScaleShown(w, "250");

  // The frame's item ids are not on record before it has had the focus; the same question is
  // answered with true further down.
  ASSERT_FALSE(CThumbnailListView::GetCurrentItemID(nullptr, nullptr, frame));
  // Nine inches is a marker. Reading it back first proves that it was stored, so its absence later
  // shows that the focus change replaced it.
  const CImageValue unset(9, 300, kUnitInches);
  CThumbnailListView::SetImageValue(unset, unset, 2);
  {
    CImageValue width, height;
    ASSERT_TRUE(CThumbnailListView::GetImageValue(width, height, 2));
    ASSERT_EQ(width.GetValue(kUnitInches, 2, false), 9.0);
  }
  // Leaves a zoom state and a queued 2004 behind; moving the focus must turn the first into crop
  // and take the second out of the queue.
  w->SetViewState(viewState_Zoom);
  CMessageSender::GetCurrentSender()->PostMessage(page->GetAdvMain(), 2004, 0, 0, 0);
  auto* grid =
      dynamic_cast<multicroptest::TestThumbnailGrid*>(CThumbnailListView::GetCurrentListView());
  ASSERT_NE(grid, nullptr);
  grid->Focus(2, false);  // "TFCi", then "TFCd"
  unsigned long purpose = 0;
  EXPECT_TRUE(CThumbnailListView::GetCurrentItemID(&purpose, nullptr, frame)) << "other item ids";
  EXPECT_EQ(purpose, 0x1234u);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapCustomUnits, -1), UInt32(kUnitPixels));
  CImageValue width, height;
  ASSERT_TRUE(CThumbnailListView::GetImageValue(width, height, 2));
  EXPECT_NE(width.GetValue(kUnitInches, 2, false), 9.0) << "the crop values follow";
  EXPECT_EQ(page->FindPaneByID(Fcc("aSca"))->GetUserCon(), 150) << "the frame's scale";
  ASSERT_NE(w->GetImageView(false), nullptr);
  EXPECT_EQ(w->GetImageView(false)->GetViewState(), viewState_Crop) << "not moved by a click";
  EXPECT_FALSE(Queued(2004));

  // The focused frame is ticked by 2100; a zoomed one in its own cell.
  EXPECT_FALSE(CThumbnailListView::IsSelect(2));
  w->HandleMessage(2100, 0, 0);
  EXPECT_TRUE(CThumbnailListView::IsSelect(2));
  std::unique_ptr<CImage> zoomed(FilmFrame());
  auto* zoomCell = new multicroptest::TestThumbnailGrid(1, 1, false, true, w);
  CVellumixUIThumbnailTestAccess::SetZoomList(w, zoomCell);
  CVellumixUITestAccess::SetZoom(w, 1);
  zoomCell->AddThumbnail(zoomed.get(), false);
  w->HandleMessage(2100, 0, 0);
  EXPECT_TRUE(zoomCell->GetCheck(1));
  // The zoomed cell only borrows its image from the smart pointer above, so the panes must go
  // before that pointer leaves scope and deletes the image.
  w->DeleteThumbnailPanes();
}

TEST_F(ThumbnailModeTest, FilmViewHousekeepingClearsThePreviewAndTheView) {
  CImageView* view = CVellumixUITestAccess::MainView(w);
  ASSERT_NE(view, nullptr);
  // Every setting that the housekeeping resets is first moved away from its resting value;
  // otherwise the checks below would pass without any reset.
  view->SetRotate(1);
  view->SetMirror(true);
  view->SetCropRect(TRect<double>(10, 10, 50, 50), false);
  UUI::SetValue(w->GetPageAdvanced(), Fcc("KPro"), 1);
  SetScaleShown(w, "250");
  WritePreviewFiles();
  // Left in multiple crop, its resolution menu capped.
  view->SetMultiCropMode(true, false);
  auto* resolution = dynamic_cast<LPopupButton*>(w->GetPageAdvanced()->FindPaneByID(Fcc("aRes")));
  ASSERT_NE(resolution, nullptr);
  resolution->SetMenuID(16012);
  // A zoomed preview shown, which the housekeeping throws away.
  view->SetImage(FilmPreview());
  CVellumixUITestAccess::SetPreviewPresent(w, true);
  CVellumixUITestAccess::SetZoom(w, 1);
  w->SetFilmViewMode(true);
  EXPECT_EQ(CVellumixUITestAccess::Preview(w), nullptr);
  EXPECT_EQ(view->GetImage(), nullptr);
  EXPECT_FALSE(w->IsPreviewPresent());
  EXPECT_EQ(w->IsZoomInMode(), 0u);
  EXPECT_FALSE(view->GetMultiCropMode());
  EXPECT_EQ(resolution->GetMenuID(), 16002) << "the film's resolutions";
  EXPECT_TRUE(NoPreviewFiles());
  EXPECT_EQ(ScaleShown(), "100");
  EXPECT_EQ(UUI::GetValue(w->GetPageAdvanced(), Fcc("KPro")), 0) << "proportions not kept";
  TRect<double> crop;
  view->GetCropRect(crop);
  EXPECT_TRUE(crop.IsEmpty());
  EXPECT_EQ(view->GetRotate(), 0);
  EXPECT_FALSE(view->GetMirror());

  // The scroller shows outside thumbnail mode only; the grids go with it.
  LPane* scroller = w->FindPaneByID(Fcc("ImgS"));
  ASSERT_NE(scroller, nullptr);
  w->SetFilmViewMode(false);
  EXPECT_EQ(scroller->GetVisibleState(), triState_Off);
  SThumbnail record;
  // Puts a grid in place first, so that finding no current grid after the mode is off means it was
  // removed.
  w->AddThumbnailImage(FilmFrame(), record, false);
  SetCap(kCapThumbnail, 0);
  w->SetFilmViewMode(false);
  EXPECT_NE(scroller->GetVisibleState(), triState_Off);
  EXPECT_EQ(CThumbnailListView::GetCurrentListView(), nullptr);

  // Hiding and showing a pane works in thumbnail mode only.
  LPane* area = w->FindPaneByID(Fcc("Imge"));
  // The starting state is remembered and not assumed: with the mode off the call must leave it as
  // it is, and with the mode on it must switch it.
  const ETriState shown = area->GetVisibleState();
  w->HideAndShowThumbView(w, Fcc("Imge"));
  EXPECT_EQ(area->GetVisibleState(), shown);
  SetCap(kCapThumbnail, 1);
  w->HideAndShowThumbView(w, Fcc("Imge"));
  // Only off against not off is compared, since a pane that is shown inside a hidden one is latent
  // and not on.
  EXPECT_NE(area->GetVisibleState() == triState_Off, shown == triState_Off);
}

}  // namespace
