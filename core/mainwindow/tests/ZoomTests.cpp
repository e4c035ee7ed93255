// The zoomed preview of the scanning window: the area and resolution a
// zoomed preview takes, zooming and undoing on the emulated scanner's glass,
// the focused film frame shown alone in thumbnail mode and back, and the
// double click on a film preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/CThread.h"
#include "core/base/MessageQueue.h"
#include "core/device/CPreviewThread.h"
#include "core/device/CScanner.h"
#include "core/film/tests/support/FilmTestSupport.h"
#include "core/mainwindow/ThumbnailGridMaker.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/ThumbnailTestSupport.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/resources/Resources.h"

// Opens the zoom state of the window to these tests. Frame and DPI return references, so a test
// can set the starting state as well as read the result.
class CVellumixUIZoomTestAccess {
 public:
  static void Prepare(CVellumixUI* ui, const TRect<double>& crop) {
    ui->PrepareZoomedPreview(crop);
  }
  static TRect<double>& Frame(CVellumixUI* ui) { return ui->mPreviewFrameRect; }
  // The crop as it was before zooming, held at the zoomed resolution, so it has to be converted
  // before it is compared with a 75 dpi rectangle.
  static const TRect<double>& RestoreCrop(CVellumixUI* ui) { return ui->mZoomRestoreCrop; }
  static UInt32& DPI(CVellumixUI* ui) { return ui->mPreviewDPI; }
  // The one-cell grid showing a film frame alone. It is null again once the zoom is undone.
  static CThumbnailListView* ZoomList(CVellumixUI* ui) { return ui->mThumbnailListView; }
};

namespace {

using Access = CVellumixUIZoomTestAccess;

// The progress window, which can outlast the last rows of a preview by a few passes.
constexpr ResIDT kProgressID = 209;

// Left, top, right, bottom.
TRect<double> R(double l, double t, double r, double b) { return TRect<double>(l, t, r, b); }

// Converts a rectangle between resolutions. From 75 to 300 dpi, (100, 150, 300, 250) becomes (400,
// 600, 1200, 1000).
TRect<double> At(const TRect<double>& rect, double from, double to) {
  TRect<double> out;
  out.left = rect.left * to / from;
  out.top = rect.top * to / from;
  out.right = out.left + rect.Width() * to / from;
  out.bottom = out.top + rect.Height() * to / from;
  return out;
}

// Compares side by side with a tolerance in pixels, since converting between resolutions leaves
// rounding errors that exact equality would reject.
void ExpectNear(const TRect<double>& actual, const TRect<double>& expected, double within) {
  EXPECT_NEAR(actual.left, expected.left, within);
  EXPECT_NEAR(actual.top, expected.top, within);
  EXPECT_NEAR(actual.right, expected.right, within);
  EXPECT_NEAR(actual.bottom, expected.bottom, within);
}

// The zoom button's text as a C++ string. The Pascal string keeps its length in byte 0, and starts
// zeroed, so a missing button gives an empty title.
std::string Title(LWindow* window) {
  Str255 text{};
  if (LPane* button = window->FindPaneByID(Fcc("ZomB"))) button->GetDescriptor(text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}
// Reads the expected title from the string resource instead of spelling it out. Item 9 is shown
// when zooming is offered and item 10 while zoomed.
std::string Item(SInt16 index) {
  Str255 text{};
  ::GetIndString(text, 17001, index);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Without a view this answers a default rectangle.
TRect<double> CropOf(CImageView* view) {
  TRect<double> crop;
  if (view) view->GetCropRect(crop);
  return crop;
}

class ZoomedArea : public MainWindowTest {};

// Calls the area calculation alone, without a scan. The crop grows around its centre, is held to
// 5:1 and cut at the preview frame. Then a resolution is chosen that fills the pane without
// passing 4000 pixels.
TEST_F(ZoomedArea, GrowsTheCropAQuarterAtMostFiveToOneAndFillsThePaneUnder4000Pixels) {
  ASSERT_NE(Build(), nullptr);
  LPane* framePane = w->FindPaneByID(Fcc("PFrm"));
  ASSERT_NE(framePane, nullptr);
  SDimension16 builtSize;
  // Some cases resize the pane, so the built size is kept for the others.
  framePane->GetFrameSize(builtSize);
  CImageView* view = CVellumixUITestAccess::MainView(w);

  struct Case {
    const char* what;
    TRect<double> frame, crop;     // at 75 dpi
    SInt16 paneWidth, paneHeight;  // 0: as built
    TRect<double> zoomed;          // at 75 dpi
    UInt32 dpi;                    // 0: whatever fills the pane
  };
  // First case: 400 x 100 grows by a quarter to 500 x 125 around (400, 350), giving 150 to 650 and
  // 287.5 to 412.5. Second: 600 x 100 would be 750 x 125, so the height is raised to 750 / 5 =
  // 150. Fourth: 125 wide around 60 starts at -2.5 and is cut to 0.
  const Case cases[] = {
      {"4:1 kept", R(0, 0, 1000, 1000), R(200, 300, 600, 400), 0, 0, R(150, 287.5, 650, 412.5), 0},
      {"6:1 held at 5:1", R(0, 0, 1000, 1000), R(200, 300, 800, 400), 0, 0, R(125, 275, 875, 425),
       0},
      {"square", R(0, 0, 1000, 1000), R(200, 300, 400, 500), 0, 0, R(175, 275, 425, 525), 0},
      {"tall, cut at the frame's edge", R(0, 0, 1000, 1000), R(10, 300, 110, 700), 0, 0,
       R(0, 250, 122.5, 750), 0},
      // 402 dpi snaps to 600, where the area is 4400 pixels wide.
      {"a 600 dpi area over 4000 pixels steps down", R(0, 0, 1000, 1000), R(100, 100, 540, 400),
       2400, 1800, R(45, 62.5, 595, 437.5), 300},
      // Still 5000 pixels wide at 75 dpi: previewed there.
      {"over 4000 pixels at the lowest resolution", R(0, 0, 5000, 200), R(250, 50, 4750, 150), 0, 0,
       R(0, 0, 5000, 200), 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    framePane->ResizeFrameTo(c.paneWidth ? c.paneWidth : builtSize.width,
                             c.paneHeight ? c.paneHeight : builtSize.height, false);
    // The previous case left the window zoomed, with another frame and resolution. All of it goes
    // back to a normal 75 dpi preview first.
    Access::DPI(w) = 75;
    Access::Frame(w) = c.frame;
    CVellumixUITestAccess::SetZoom(w, 0);
    view->SetCropRect(c.crop, false);

    Access::Prepare(w, c.crop);
    const UInt32 dpi = Access::DPI(w);
    EXPECT_NE(w->IsZoomInMode(), 0u);
    // Compared at 75 dpi, because the resolution picked in most cases depends on the size the pane
    // was built with.
    ExpectNear(At(Access::Frame(w), dpi, 75), c.zoomed, 1e-9);
    ExpectNear(At(Access::RestoreCrop(w), dpi, 75), c.crop, 1e-9);
    // The view has to use exactly the window's frame, or crops would be measured against a
    // different area.
    EXPECT_EQ(view->GetImageFrame(), Access::Frame(w));
    EXPECT_TRUE(CropOf(view).IsEmpty()) << "the crop comes back with the zoomed image";
    const Rect area = w->GetPreviewScanArea();
    if (c.dpi) {
      EXPECT_EQ(dpi, c.dpi);
    } else {
      // The pane decides which of these it is. 75 would mean that the preview was not enlarged at
      // all.
      EXPECT_TRUE(dpi == 150 || dpi == 300 || dpi == 600) << dpi;
      SDimension16 pane;
      framePane->GetFrameSize(pane);
      // Just the longer side has to fill the pane. A square area counts as wide.
      const bool wide = c.zoomed.Width() >= c.zoomed.Height();
      EXPECT_GE(wide ? area.right - area.left : area.bottom - area.top,
                wide ? pane.width : pane.height)
          << "the zoomed image fills the pane";
    }
    // At 75 dpi there is no lower step to fall back to, so the limit cannot be kept there: the
    // last case stays 5000 pixels wide.
    if (dpi > 75) EXPECT_LE(std::max(area.right - area.left, area.bottom - area.top), 4000);
  }
  framePane->ResizeFrameTo(builtSize.width, builtSize.height, false);
}

// Heard after the window: whether the preview thread's last message came.
class RunEnd : public CMessageHandler {
 public:
  void HandleMessage(SInt32 message, unsigned long first, unsigned long end) override {
    // A rows message with both numbers zero marks the end of a run. Ordinary bands have a nonzero
    // end.
    if (message == kMsgPreviewRows && first == 0 && end == 0) ended = true;
  }
  bool ended = false;
};

// Runs real previews on the emulated scanner. Each test starts with a finished normal preview at
// 75 dpi in the view.
class ZoomRoad : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so it has to be looked
    // for here before going on.
    if (HasFatalFailure()) return;
    // Set before the window is built, because opening the window already queues the first preview.
    SetCap(kCapPreviewCropType, 2);
    SetCap(kCapPreviewType, 0);
    ASSERT_NE(Build(), nullptr);
    view = CVellumixUITestAccess::MainView(w);
    ASSERT_NE(view, nullptr);
    // Nothing needs starting here, so the start function is empty.
    RunUntilEnded([] {});  // the preview queued when the window opened
    ASSERT_NE(Preview(), nullptr);
  }
  // Starts a run and plays it to its end on the emulated scanner.
  template <typename Start>
  void RunUntilEnded(Start start) {
    // Made before the run starts, so the last message cannot slip past. Being newer than the
    // window, it hears that message after the window has dealt with it.
    RunEnd heard;
    start();
    // The pass limit turns a run that never ends into a failed test instead of a hang. Yield gives
    // the preview thread its turns.
    for (int pass = 0; pass < 40000 && !heard.ended; ++pass) {
      s->Pump(1);
      CThread::Yield();
    }
    ASSERT_TRUE(heard.ended);
    // Waits for the progress window to close, but gives up after 50 passes.
    for (int pass = 0; pass < 50 && LWindow::FindWindowByID(kProgressID); ++pass) s->Pump(1);
  }
  void ClickZoom() { w->ListenToMessage(Fcc("ZomB"), nullptr); }
  CImage* Preview() { return CVellumixUITestAccess::Preview(w); }

  CImageView* view = nullptr;
};

// Zooming in scans again at a higher resolution, while undoing puts back the saved preview. The
// crop has to survive both ways, converted each time.
TEST_F(ZoomRoad, ZoomingAndUndoingOnTheGlassComesBackTo75DpiFromTheSavedPreview) {
  EXPECT_EQ(Access::DPI(w), 75u);
  // Remembered to recognise the normal preview when it comes back.
  const long height = Preview()->GetHeight();
  const TRect<double> normalFrame = Access::Frame(w);
  const TRect<double> crop = R(100, 150, 300, 250);
  view->SetCropRect(crop, false);
  w->UpdateControls();
  EXPECT_EQ(Title(w), Item(9));

  // Mirror and negative/positive were chosen on the normal preview.
  SetCap(kCapMirror, 1);
  SetCap(kCapNegaPosi, 1);
  // Zooming in needs a scan, so the click is played through to the last rows message.
  RunUntilEnded([&] { ClickZoom(); });
  const UInt32 zoomedDPI = Access::DPI(w);
  EXPECT_NE(w->IsZoomInMode(), 0u);
  EXPECT_GT(zoomedDPI, 75u);
  ASSERT_NE(Preview(), nullptr);
  EXPECT_EQ(UInt32(Preview()->GetResolution()), zoomedDPI);
  EXPECT_EQ(Title(w), Item(10));
  // The same area in finer pixels: at 300 dpi the left side would move from 100 to 400.
  ExpectNear(CropOf(view), At(crop, 75, zoomedDPI), 1e-6);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapMirror, -1), 1u) << "kept by a zoomed preview";
  EXPECT_EQ(CCapMgr::GetCapValue(kCapNegaPosi, -1), 1u);
  EXPECT_TRUE(Preview()->GetMirror()) << "and applied to its image";
  EXPECT_TRUE(Preview()->GetNegaPosi());
  EXPECT_TRUE(view->GetMirror());
  TRect<double> zoomedCrop = CropOf(view);

  // The crop moved on the zoomed preview comes back converted.
  zoomedCrop.OffsetRect(double(zoomedDPI / 75) * 8, 0);
  view->SetCropRect(zoomedCrop, false);
  // Clicked without running a scan: the checks that follow expect the normal preview back as soon
  // as the call returns.
  ClickZoom();
  EXPECT_EQ(w->IsZoomInMode(), 0u);
  EXPECT_EQ(Access::DPI(w), 75u);
  ASSERT_NE(Preview(), nullptr);
  EXPECT_EQ(Preview()->GetResolution(), 75);
  EXPECT_EQ(Preview()->GetHeight(), height) << "the saved normal preview";
  EXPECT_EQ(Access::Frame(w), normalFrame);
  EXPECT_EQ(view->GetImage(), Preview());
  // The shift of 8 pixels at 75 dpi was made at the zoomed resolution, where it is 32 pixels at
  // 300 dpi. Converted back it must be 8 again.
  TRect<double> moved = crop;
  moved.OffsetRect(8, 0);
  ExpectNear(CropOf(view), moved, 1e-6);
  EXPECT_EQ(Title(w), Item(9));
}

// A zoom cannot be carried into simple mode, so changing the page has to restore the normal
// preview on its own, without a click on the zoom button.
TEST_F(ZoomRoad, SwitchingToSimpleModeUndoesTheZoomFirst) {
  // Tab 2 is the advanced page and tab 1 the simple one, as the mode checks confirm.
  CVellumixUITestAccess::PageTabs(w)->SetValue(2);
  ASSERT_TRUE(w->IsAdvancedMode());
  view->SetCropRect(R(100, 150, 300, 250), false);
  w->UpdateControls();
  RunUntilEnded([&] { ClickZoom(); });
  ASSERT_NE(w->IsZoomInMode(), 0u);

  CVellumixUITestAccess::PageTabs(w)->SetValue(1);
  EXPECT_TRUE(w->IsSimpleMode());
  EXPECT_EQ(w->IsZoomInMode(), 0u);
  EXPECT_EQ(Access::DPI(w), 75u);
  ASSERT_NE(Preview(), nullptr);
  EXPECT_EQ(Preview()->GetResolution(), 75);
}

// The scanner lost after the first band of a zoomed run: the person is told,
// the driver is to be closed, and the rows shown are the zoomed ones at the
// resolution the window holds.
TEST_F(ZoomRoad, AScannerLostMidZoomEndsInAnErrorWithTheZoomedRowsKept) {
  view->SetCropRect(R(100, 150, 300, 250), false);
  w->UpdateControls();
  // Alerts are counted from here, so earlier ones are not taken for the scanner's.
  const size_t alerts = s->Alerts().size();
  class LoseScanner : public CMessageHandler {
   public:
    explicit LoseScanner(EmulatorAccess& emu) : emu_(emu) {}
    void HandleMessage(SInt32 message, unsigned long, unsigned long end) override {
      // The counter moves only for a message that carries rows, so the connection is cut once,
      // after the first band, and the closing (0, 0) is not counted.
      if (message == kMsgPreviewRows && end != 0 && bands++ == 0) emu_->DisconnectAt(1);
    }
    int bands = 0;

   private:
    EmulatorAccess& emu_;
  } lose(emu);
  // Given ahead of the run, since the alert can come up while the messages are being pumped.
  s->Answer(1);  // the alert's OK
  // The run must still send its closing rows message after the loss. Otherwise this would use up
  // its passes and fail.
  RunUntilEnded([&] { ClickZoom(); });
  EXPECT_NE(iop->GetScanner()->GetScanError(), noErr);
  // The alert may follow the end of the run, so some more passes are allowed for it.
  for (int pass = 0; pass < 50 && s->Alerts().size() == alerts; ++pass) s->Pump(1);
  EXPECT_GT(s->Alerts().size(), alerts);
  EXPECT_TRUE(CIop::GetExitDriverFlag());
  EXPECT_TRUE(w->IsEnabled());
  ASSERT_NE(Preview(), nullptr);
  EXPECT_NE(w->IsZoomInMode(), 0u);
  // Image and window must agree on the resolution even after a broken run, because crops are
  // converted with the window's value.
  EXPECT_EQ(UInt32(Preview()->GetResolution()), Access::DPI(w));
  EXPECT_EQ(view->GetImage(), Preview());
  // The flag is static and would carry over into the tests that follow.
  CIop::SetExitDriverFlag(false);
}

// A frame's one-cell grid: its cell carries the frame's number, and focusing
// it leaves the listed grids' focus where it is.
class ZoomCellGrid : public multicroptest::ViewGrid {
 public:
  // One row and one column, not listed among the ordinary grids, with focus marks on.
  ZoomCellGrid(const SPaneInfo& pane, long first)
      : ViewGrid(pane, 1, 1, false, true), first_(first) {}
  long AddThumbnail(CImage* image, bool redraw) override {
    const long position = ViewGrid::AddThumbnail(image, redraw);
    // A position of 0 means that no cell was added, and then there is no new cell to number.
    // Otherwise the base's number is replaced, so the cell still counts as, say, frame 2.
    if (position) cells.back().number = SInt16(first_);
    return position;
  }
  // Positions count from 1, and this grid has just that one. The base is not called, since the
  // shared focus must stay on the listed frame. Listeners hear the change before the mark is set
  // and again after.
  void Focus(long position, bool) override {
    if (position != 1 || cells.empty()) return;
    BroadcastMessage(msg_FocusChanging, &cells[0]);
    cells[0].focused = 1;
    BroadcastMessage(msg_FocusChanged, &cells[0]);
  }

 private:
  long first_;
};

// Thumbnail mode with grids that hold real image views, so that crop, mirror and turn can be
// carried between the listed frame and the frame shown alone.
class FilmZoom : public thumbtest::ThumbnailWindowTest {
 protected:
  void SetUp() override {
    ThumbnailWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // Replaces the maker installed by the base SetUp. The base TearDown removes whichever one is
    // set.
    ui::SetThumbnailGridMaker(&MakeGrid);
  }
  // Three frames, the second focused; answers its view.
  CImageView* ThreeFramesSecondFocused() {
    SThumbnail record;
    for (int n = 1; n <= 3; ++n)
      w->AddThumbnailImage(new filmtest::TestFilmImage(Rect{0, 0, 240, 160}), record, false);
    // Focus goes to the middle frame, so code that simply took the first or last frame would be
    // noticed.
    CThumbnailListView::SetFocus(2, false);
    SThumbnail focused;
    if (!CThumbnailListView::GetFocusedThumbnail(focused, nullptr) || focused.number != 2) {
      ADD_FAILURE() << "frame 2 is not focused";
      return nullptr;
    }
    return focused.view;
  }
  // Cell 1 is the only cell of the zoomed grid. Null when there is no such cell.
  CImageView* ZoomedView() {
    SThumbnail cell;
    return CThumbnailListView::GetThumbnailInfo(Access::ZoomList(w), 1, cell) ? cell.view : nullptr;
  }

 private:
  static CThumbnailListView* MakeGrid(const SPaneInfo& pane, const SViewInfo&, long rows,
                                      long columns, long first, bool listed, bool focusMarks) {
    // The window asks for an unlisted grid when it shows one frame alone, and that is how the two
    // kinds are told apart.
    if (!listed) return new ZoomCellGrid(pane, first);
    return new multicroptest::ViewGrid(pane, rows, columns, listed, focusMarks);
  }
};

// The settings a zoom has to copy from the frame's own view and back: crop, kept proportions,
// mirror and quarter turns.
struct ViewLook {
  TRect<double> crop;
  double turned, upright;
  bool mirror;
  SInt32 rotation;
};
ViewLook LookOf(CImageView* view) {
  // The two ratios are placeholders here, filled by the call on the next line.
  ViewLook look{CropOf(view), 0, 0, view->GetMirror() != 0, view->GetRotate()};
  view->GetDimensionsRatio(look.turned, look.upright);
  return look;
}
// Compared exactly: the values are expected to be handed over between the views unchanged, with no
// conversion of resolution in between.
void ExpectLook(CImageView* view, const ViewLook& expected) {
  const ViewLook look = LookOf(view);
  EXPECT_EQ(look.crop, expected.crop);
  EXPECT_EQ(look.turned, expected.turned);
  EXPECT_EQ(look.upright, expected.upright);
  EXPECT_EQ(look.mirror, expected.mirror);
  EXPECT_EQ(look.rotation, expected.rotation);
}

TEST_F(FilmZoom, TheButtonShowsTheFocusedFrameAloneAndBackCarryingWhatWasDoneThere) {
  CImageView* own = ThreeFramesSecondFocused();
  ASSERT_NE(own, nullptr);
  CImage* image = own->GetImage();
  // The panel keeps the ratio of a crop whose proportions are kept.
  own->SetDimensionsRatio(0.8, 1.25);
  own->SetMirror(true);
  own->SetRotate(1);
  // 80 wide and 100 high, which matches the ratio of 0.8 set above.
  own->SetCropRect(R(10, 20, 90, 120), false);
  // Read back from the view instead of written out, so whatever the view made of the settings is
  // what the zoomed view must show.
  const ViewLook before = LookOf(own);
  // Frame 2 starts without a tick, so the tick found at the end must have come from the zoom.
  ASSERT_FALSE(CThumbnailListView::IsSelect(2));
  w->UpdateControls();
  ASSERT_EQ(Title(w), Item(9));
  LPane* grid = CThumbnailListView::GetCurrentListView();
  ASSERT_NE(grid, nullptr);

  w->ListenToMessage(Fcc("ZomB"), nullptr);
  EXPECT_NE(w->IsZoomInMode(), 0u);
  CImageView* alone = ZoomedView();
  ASSERT_NE(alone, nullptr);
  EXPECT_NE(alone, own);
  // Both views show the same image object, not a copy.
  EXPECT_EQ(alone->GetImage(), image);
  ExpectLook(alone, before);
  EXPECT_TRUE(Access::ZoomList(w)->GetCheck(1)) << "ticked while the interface is shown";
  EXPECT_EQ(grid->GetVisibleState(), triState_Off);
  // While zoomed, the window's current view is the frame alone, so tools act on that one.
  EXPECT_EQ(w->GetImageView(false), alone);
  EXPECT_EQ(Title(w), Item(10));

  // What is done to the frame alone goes back to its own view.
  const ViewLook after{R(30, 40, 60, 80), 0.75, 4.0 / 3, false, 2};
  // The ratio goes in before the crop, and the crop fits it: 30 / 40 = 0.75.
  alone->SetDimensionsRatio(after.turned, after.upright);
  alone->SetMirror(after.mirror);
  alone->SetRotate(after.rotation);
  alone->SetCropRect(after.crop, false);
  w->ListenToMessage(Fcc("ZomB"), nullptr);
  EXPECT_EQ(w->IsZoomInMode(), 0u);
  EXPECT_EQ(Access::ZoomList(w), nullptr);
  // The changed settings replace the old ones on the listed view, even the mirror that was on
  // before.
  ExpectLook(own, after);
  EXPECT_TRUE(CThumbnailListView::IsSelect(2)) << "the tick too";
  EXPECT_NE(grid->GetVisibleState(), triState_Off);
  EXPECT_EQ(Title(w), Item(9));
}

TEST_F(FilmZoom, ADoubleClickInThumbnailModeZoomsOnlyWithoutAPointAndSeveralCells) {
  ASSERT_NE(ThreeFramesSecondFocused(), nullptr);
  CMessageSender* queue = CMessageSender::GetCurrentSender();
  ASSERT_NE(queue, nullptr);
  CAdvMain* panel = w->GetPageAdvanced()->GetAdvMain();
  struct Case {
    const char* what;
    long maximum;
    bool withPoint;
    bool zooms, reposts;
  };
  // A zoom needs both no point and more than one cell. With a single cell the waiting live preview
  // is still posted again, while a given point leaves it as it was.
  const Case cases[] = {
      {"one cell", 1, false, false, true},
      {"several cells", 4, false, true, true},
      {"a point given", 4, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The maximum is static. The base fixture saved it before the test and puts it back.
    CVellumixUI::SetThumbnailMaximum(c.maximum);
    w->UpdateControls();
    // A live preview waits with no view.
    queue->RemoveMessage(2000, false);
    // Posted with a target of 0. A nonzero target found later shows that the double click replaced
    // this message.
    queue->PostMessage(panel, 2000, 1ul << 16, 0, 600);
    Point where{5, 5};
    w->ListenToMessage(Fcc("TFDc"), c.withPoint ? &where : nullptr);
    EXPECT_EQ(w->IsZoomInMode() != 0, c.zooms);
    unsigned long request = 0, target = 0;
    ASSERT_TRUE(queue->ContainsMessage(2000, &request, &target));
    EXPECT_EQ(target != 0, c.reposts) << "posted again at once, for the current view";
    // Undoes the zoom, so the next case starts from the grid again.
    if (w->IsZoomInMode()) w->ListenToMessage(Fcc("ZomB"), nullptr);
  }
  queue->RemoveMessage(2000, false);
}

// The crop the view broadcasts first while it is heard: what was put on it
// before its listeners answered.
class FirstCrop : public LListener {
 public:
  explicit FirstCrop(CImageView* view) { view->AddListener(this); }
  void ListenToMessage(MessageT message, void* param) override {
    // Keeps the first crop that is not empty. Later broadcasts, such as those after a listener
    // adjusted the crop, are ignored.
    if (message != msg_CropChanged || !crop.IsEmpty() || !param) return;
    crop = *static_cast<const TRect<double>*>(param);
  }
  TRect<double> crop;
};

// A film strip preview without thumbnail mode, built by hand and not scanned. The frames come from
// the window's own default crops, so the tests follow that calculation.
class FilmDoubleClick : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Build(), nullptr);
    SetCap(ICAP_LIGHTPATH, 1);
    SetCap(kCapThumbnail, 0);
    SetCap(kCapFilmSize, 0);
    SetCap(ICAP_XRESOLUTION, 300);
    SetCap(kCapCustomUnits, kUnitInches);
    SetCap(kCapScale, 100);
    // The film area from the device origin (left, top, right, bottom).
    TRect<UInt32> film(2000, 3000, 16000, 30000);
    CVellumixUITestAccess::Scanner(w)->SetFilmScanArea(film);
    view = CVellumixUITestAccess::MainView(w);
    ASSERT_NE(view, nullptr);
    // The window and the frame rectangles must use the same resolution, since the frames are
    // compared directly with crops in preview pixels.
    Access::DPI(w) = 300;
    w->Get35mmFilmDefaultCrop(&frames, 300);
    // The cases use the second and third frames, so at least three must fit on the strip.
    ASSERT_GE(frames.GetCount(), 3);
    // The preview frame of the film area holds every frame.
    TRect<double> strip = frames[1];
    for (long n = 2; n <= long(frames.GetCount()); ++n) strip.UnionRect(frames[n]);
    // The preview starts at 0, so the right and bottom sides of the union are enough to hold every
    // frame.
    Access::Frame(w) = R(0, 0, strip.right, strip.bottom);
    // A grey film preview of the area, owned by the window.
    auto* preview =
        new filmtest::TestFilmImage(Rect{0, 0, SInt16(strip.bottom), SInt16(strip.right)}, 300, 1);
    CVellumixUITestAccess::SetPreview(w, preview);
    view->SetImage(preview);
  }
  // The middle of a frame, in whole pixels. A Point takes the vertical part first.
  static Point Inside(const TRect<double>& frame) {
    return Point{SInt16(frame.top + frame.Height() / 2), SInt16(frame.left + frame.Width() / 2)};
  }

  CImageView* view = nullptr;
  // Counts from 1, so frames[1] is the first frame.
  TArray<TRect<double>> frames;
};

// A double click on film puts the crop on the frame under the point, or on the first frame when
// the point misses them all. Without a point, while zoomed or on the glass it puts no crop.
TEST_F(FilmDoubleClick, OnAStripPreviewCropsToTheFrameUnderThePointOrElseTheFirst) {
  const TRect<double> drawn = R(700, 900, 800, 1000);
  Point outside{-20, -20};
  Point second = Inside(frames[2]);
  Point third = Inside(frames[3]);
  struct Case {
    const char* what;
    Point* where;
    UInt32 lightPath, zoom;
    bool keepProportions;
    TRect<double> crop;  // empty: none put
  };
  CAdvMain* panel = w->GetPageAdvanced()->GetAdvMain();
  const Case cases[] = {
      {"inside the second frame", &second, 1, 0, false, frames[2]},
      {"outside every frame", &outside, 1, 0, false, frames[1]},
      {"proportions kept", &third, 1, 0, true, frames[3]},
      {"without a point", nullptr, 1, 0, false, {}},
      {"zoomed", &second, 1, 1, false, {}},
      {"on the glass", &second, 0, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetCap(ICAP_LIGHTPATH, SInt32(c.lightPath));
    // Only the zoom state is forced here. The preview and its resolution stay those of the strip.
    CVellumixUITestAccess::SetZoom(w, c.zoom);
    {
      // Keeps the panel from reacting while the test sets the box. The guard ends with the block,
      // so the panel listens again before the double click.
      StStopListener quiet(panel);
      UUI::SetValue(w, Fcc("KPro"), c.keepProportions ? 1 : 0);
    }
    view->SetCropRect(drawn, false);
    ASSERT_EQ(UUI::GetValue(w, Fcc("KPro")), c.keepProportions ? 1 : 0);
    // Attached after the drawn crop was set, so that one is not heard. If the double click puts no
    // crop, this stays empty, as the last three cases expect.
    FirstCrop put(view);
    w->ListenToMessage(Fcc("mDbl"), c.where);
    EXPECT_EQ(put.crop, c.crop) << "as the view broadcast it";
    if (c.keepProportions) {
      EXPECT_EQ(UUI::GetValue(w, Fcc("KPro")), 1) << "on again";
      EXPECT_NE(w->FindPaneByID(Fcc("KPro"))->GetVisibleState(), triState_Off);
    }
  }
  CVellumixUITestAccess::SetZoom(w, 0);
  UUI::SetValue(w, Fcc("KPro"), 0);
}

}  // namespace
