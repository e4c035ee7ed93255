// The window's default crops and preview frame on the window built under the
// model's controller: the film holders' crops, the document-size and film
// resets, the crop messages of the preview view and the cropping answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageQueue.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/FilmHolderTables.h"
#include "core/mainwindow/tests/CropTestAccess.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/ThumbnailTestSupport.h"
#include "core/multicrop/tests/support/MultiCropTestSupport.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CImageView.h"
#include "platform/classlib/LControl.h"
#include "platform/events/Events.h"
#include "platform/time/Ticks.h"

namespace {

using Access = CVellumixUICropTestAccess;

// Builds the window anew for each test and starts it on the glass, outside film thumbnail mode;
// each test then changes the capabilities it is about. The rectangles made with R read top, left,
// bottom, right, so R(10, 10, 100, 130) is 120 wide and 90 high.
class DefaultCrop : public MainWindowTest {
 protected:
  // A fatal failure in the base set-up returns only from that function, so it has to be checked
  // here before the window is used. The capabilities are written after Build, so that nothing done
  // while building can overwrite them.
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Build(), nullptr);
    main = w->GetPageAdvanced()->GetAdvMain();
    view = CVellumixUITestAccess::MainView(w);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(view, nullptr);
    SetU(ICAP_LIGHTPATH, 0);
    SetU(kCapThumbnail, 0);
    SetU(ICAP_XRESOLUTION, 300);
    SetU(kCapCustomUnits, kUnitInches);
    SetU(kCapScale, 100);
    // The film area from the device origin (left, top, right, bottom).
    TRect<UInt32> film(2000, 3000, 16000, 30000);
    // The area's corner lies away from zero, so a crop that was not shifted to it cannot match by
    // accident.
    CVellumixUITestAccess::Scanner(w)->SetFilmScanArea(film);
  }
  // The view is still null when the set-up stopped early. Otherwise it lets go of its image before
  // the base class takes the window down.
  void TearDown() override {
    if (view) view->SetImage(nullptr);
    MainWindowTest::TearDown();
  }
  static void SetU(TW_UINT32 id, UInt32 value) {
    CCapMgr::SetCapValue(id, CapValue(value), TWTY_UINT32);
  }
  static UInt32 U(TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, TWTY_UINT32)); }
  TRect<double> CropOf() {
    TRect<double> c;
    view->GetCropRect(c);
    return c;
  }

  // Both are borrowed from the window and stay null until SetUp has built it, which TearDown
  // relies on.
  CAdvMain* main = nullptr;
  CImageView* view = nullptr;
};

TEST_F(DefaultCrop, TheFilmHoldersGiveOneCropPerFrameOfTheChosenSize) {
  UInt32 dpi = 0;
  TRect<UInt32> area;
  // Resolution and area are read back from the scanner, so the expected crops are shifted by the
  // same origin the window sees.
  CVellumixUITestAccess::Scanner(w)->GetFilmScanArea(&dpi, &area);
  // The counts and table rows below are expected for this device type; with another one the test
  // stops here.
  ASSERT_EQ(CScanner::GetDeviceType(kDeviceField3), 0);
  struct Case {
    UInt32 size;
    ArrayIndexT crops;
    Rect32 first;
  };
  // Size 0 is compared with the first sleeve frame and size 1 with the first mount frame. Size 3
  // has a single frame, found in the film size table at the size plus one, row 4.
  const Case cases[] = {
      {0, 12, *sFilm35mmSleeveItems.GetValue(1)},
      {1, 4, *sFilm35mmMountItems.GetValue(1)},
      {3, 1, *sFilmSizeItems.GetValue(4)},
  };
  for (const Case& c : cases) {
    SetU(kCapFilmSize, c.size);
    TArray<TRect<double>> crops;
    w->Get35mmFilmDefaultCrop(&crops, dpi);
    ASSERT_EQ(crops.GetCount(), c.crops) << c.size;
    TRect<double> expected(c.first);
    expected.OffsetRect(-double(area.left), -double(area.top));
    EXPECT_EQ(crops[1], expected) << c.size;
  }
  // Film size 3 is 56 x 56 mm: 5291 pixels square at 2400 dpi.
  SetU(kCapFilmSize, 3);
  TArray<TRect<double>> crops;
  w->Get35mmFilmDefaultCrop(&crops, 2400);
  ASSERT_EQ(crops.GetCount(), 1);
  // 56 / 25.4 * 2400 is 5291.3; the tolerance is tiny, so the crop must be a whole number of
  // pixels.
  EXPECT_NEAR(crops[1].Width(), 5291, 1e-9);
  EXPECT_NEAR(crops[1].Height(), 5291, 1e-9);
}

TEST_F(DefaultCrop, ADetectedFrameIsOnlyClampedAndOneOutsideTheFrameGivesTheWholeFrame) {
  const TRect<double> frame = R(0, 0, 877, 638);
  Access::SetPreviewFrame(w, frame);
  Access::SetPreviewDPI(w, 75);
  struct Case {
    TRect<double> detected, crop;
  };
  // The frame is 877 high and 638 wide. In the second case the bottom goes from 1000 to 877 and
  // the right from 700 to 638; in the third the top, 900, is already below the frame, so nothing
  // is left to clamp.
  const Case cases[] = {
      {R(10, 20, 100, 200), R(10, 20, 100, 200)},
      {R(500, 600, 1000, 700), R(500, 600, 877, 638)},
      {R(900, 700, 1000, 800), frame},
  };
  for (const Case& c : cases) {
    w->SetCapsCropArea(c.detected);
    TRect<double> crop;
    w->GetFilmSizeCrop(crop);
    EXPECT_EQ(crop, c.crop);
  }
  // Without a detected frame: the film size's frame, converted.
  w->SetCapsCropArea(TRect<double>());
  SetU(kCapFilmSize, 1);
  UInt32 dpi = 0;
  TRect<UInt32> area;
  CVellumixUITestAccess::Scanner(w)->GetFilmScanArea(&dpi, &area);
  // Size 1 is row 2 of the table. Its frame is first shifted to the film area's corner and then
  // converted from the scanner's resolution to the preview's 75 dpi.
  TRect<double> slide(*sFilmSizeItems.GetValue(2)), expected;
  slide.OffsetRect(-double(area.left), -double(area.top));
  GetContrastBounds<double>(short(dpi), slide, 75, expected);
  TRect<double> crop;
  w->GetFilmSizeCrop(crop);
  EXPECT_EQ(crop, expected);
}

TEST_F(DefaultCrop, ADocumentSizeResetsThePreviewFrameAndPutsTheSavedCropBack) {
  SetU(ICAP_SUPPORTEDSIZES, 0);
  for (bool clear : {false, true}) {
    // All three start at 1 in each pass, so the zeros read afterwards can only come from the
    // reset.
    SetU(ICAP_ORIENTATION, 1);
    SetU(kCapMirror, 1);
    SetU(kCapNegaPosi, 1);
    main->SetSavedCrop(R(10, 10, 100, 130));
    // Clears the panel's size, so that the 480 x 360 checked below must have been reported by
    // SetPaperSize.
    main->SetImageValue(CImageValue(), CImageValue(), 0);
    w->SetPaperSize(false, false, clear, false);
    EXPECT_EQ(w->GetPreviewDPI(), 75u);
    EXPECT_EQ(Access::PreviewFrame(w), R(0, 0, 877, 638));
    EXPECT_EQ(U(ICAP_ORIENTATION), 0u);
    EXPECT_EQ(U(kCapMirror), 0u);
    EXPECT_EQ(U(kCapNegaPosi), 0u);
    CImageValue width, height;
    main->GetImageValue(width, height, 0);
    if (clear) {
      EXPECT_TRUE(CropOf().IsEmpty());
      EXPECT_TRUE(main->GetSavedCrop().IsEmpty());
    } else {
      EXPECT_EQ(CropOf(), R(10, 10, 100, 130));
      // Reported to the panel: 120 x 90 preview pixels at 75 dpi, at 300 dpi.
      EXPECT_DOUBLE_EQ(width.GetPx(-1, false), 480);
      EXPECT_DOUBLE_EQ(height.GetPx(-1, false), 360);
    }
  }
}

TEST_F(DefaultCrop, AFilmTypeResetTakesTheFilmPreviewResolutionAndTheWholeFilm) {
  SetU(ICAP_LIGHTPATH, 1);
  ASSERT_EQ(CVellumixUITestAccess::Scanner(w)->ChangeTheLamp(true, 0, false), noErr);
  // A crop is set first, so that finding it empty afterwards proves the reset removed it.
  view->SetCropRect(R(1, 1, 50, 50), false);
  w->SetFilmType(false, true, false);
  EXPECT_EQ(w->GetPreviewDPI(), 300u);
  double width = 0, height = 0;
  main->GetMaxAreaSize(kColorModeColor8, 300, &width, &height, nullptr, nullptr, true);
  EXPECT_GT(width, 0);
  EXPECT_EQ(Access::PreviewFrame(w), R(0, 0, height, width));
  EXPECT_TRUE(CropOf().IsEmpty());
  EXPECT_EQ(U(ICAP_ORIENTATION), 0u);
}

TEST_F(DefaultCrop, TheCropDimensionIsRoundedAndAnEmptyCropIsTheImage) {
  SDimension32 size{};
  // 99.6 cut down would give 99 and 100.4 raised would give 101; only rounding to nearest makes
  // both 100.
  const TRect<double> crop = R(0, 0, 99.6, 100.4);
  w->GetCropDimension(size, &crop, nullptr);
  EXPECT_EQ(size.width, 100);
  EXPECT_EQ(size.height, 100);
  CImage image(Rect{0, 0, 30, 70}, 75, 8, 3, 0, kImageReflective, 0);
  view->SetImage(&image);
  view->SetCropRect(TRect<double>(), false);
  w->GetCropDimension(size, nullptr, nullptr);
  EXPECT_EQ(size.width, 70);
  EXPECT_EQ(size.height, 30);
  // The image lives on the stack, so the view must drop it before the test returns.
  view->SetImage(nullptr);
}

TEST_F(DefaultCrop, AClickTicksTheFilmFrameOnceAndLaterWhenZoomed) {
  CMessageSender* sender = CMessageSender::GetCurrentSender();
  ASSERT_NE(sender, nullptr);
  // Empties the queue, so that the count and the lookups below see only this test's messages.
  sender->RemoveMessage(-1, true);
  // Outside film thumbnail mode: nothing.
  w->OnImageViewClick();
  EXPECT_FALSE(sender->ContainsMessage(2100, nullptr, nullptr));

  SetU(ICAP_LIGHTPATH, 1);
  SetU(kCapThumbnail, 1);
  sender->PostMessage(w, 2100, 7, 0, 1000);
  w->OnImageViewClick();
  EXPECT_EQ(sender->GetMsgQCount(), 1u) << "one still queued: nothing more";

  sender->RemoveMessage(-1, true);
  w->OnImageViewClick();
  ASSERT_TRUE(sender->ContainsMessage(2100, nullptr, nullptr));
  sender->DispatchMessage();
  EXPECT_FALSE(sender->ContainsMessage(2100, nullptr, nullptr)) << "due at once";

  CVellumixUITestAccess::SetZoom(w, 1);
  w->OnImageViewClick();
  sender->DispatchMessage();
  EXPECT_TRUE(sender->ContainsMessage(2100, nullptr, nullptr)) << "due after a double click";
  // Moves the test clock on by the double-click time instead of waiting for it.
  vx::AdvanceClock(GetDblTime());
  sender->DispatchMessage();
  EXPECT_FALSE(sender->ContainsMessage(2100, nullptr, nullptr));
  CVellumixUITestAccess::SetZoom(w, 0);

  // A crop drag ticks at once and drops the queued ticks: zoomed, the frame
  // in the one-cell list is ticked.
  CImage zoomed(Rect{0, 0, 10, 10}, 75, 8, 3, 0, kImageReflective, 0);
  auto zoomCell = std::make_unique<multicroptest::TestThumbnailGrid>(1, 1, false, true);
  zoomCell->AddThumbnail(&zoomed, false);
  ASSERT_FALSE(zoomCell->GetCheck(1));
  CVellumixUIThumbnailTestAccess::SetZoomList(w, zoomCell.get());
  CVellumixUITestAccess::SetZoom(w, 1);
  // The delay keeps this tick from being due, so it can leave the queue only by being dropped.
  sender->PostMessage(w, 2100, 0, 0, 1000);
  w->OnCropChanging(R(0, 0, 10, 10));
  EXPECT_FALSE(sender->ContainsMessage(2100, nullptr, nullptr));
  EXPECT_TRUE(zoomCell->GetCheck(1));
  CVellumixUITestAccess::SetZoom(w, 0);
  // The window was given a bare pointer to the grid; it is reset before the grid is destroyed at
  // the end of the test.
  CVellumixUIThumbnailTestAccess::SetZoomList(w, nullptr);
}

// The answer is true when the crop is kept and false when it was replaced or cleared. The steps
// share one window, so each builds on the light path and preview state left by the one before.
TEST_F(DefaultCrop, AnInvalidCropIsKeptWithAPreviewDefaultedOnTheGlassAndClearedOnFilm) {
  // A preview: the crop stays.
  CVellumixUITestAccess::SetPreviewPresent(w, true);
  EXPECT_TRUE(w->InVaildCancelImageCrop());
  CVellumixUITestAccess::SetPreviewPresent(w, false);

  // The glass with crop preference 0: the default crop.
  SetU(kCapPreviewCropType, 0);
  // Disabled beforehand, so that the check below shows the default crop enabling the view again.
  view->Disable();
  EXPECT_FALSE(w->InVaildCancelImageCrop());
  EXPECT_TRUE(view->IsEnabled());

  // Film outside thumbnail mode: no crop and a disabled view.
  SetU(ICAP_LIGHTPATH, 1);
  view->SetCropRect(R(0, 0, 40, 40), false);
  EXPECT_FALSE(w->InVaildCancelImageCrop());
  EXPECT_TRUE(CropOf().IsEmpty());
  EXPECT_FALSE(view->IsEnabled());
  view->Enable();

  // Film thumbnail mode without a preview: kept.
  SetU(kCapThumbnail, 1);
  EXPECT_TRUE(w->InVaildCancelImageCrop());
}

TEST_F(DefaultCrop, AFilmSizeIsWrittenAndShownAtItsPosition) {
  auto* popup = dynamic_cast<LControl*>(w->GetPageAdvanced()->FindPaneByID(Fcc("aFSz")));
  ASSERT_NE(popup, nullptr);
  // Positions count from one, so size 7 is shown at 8 and the control's range has to reach that
  // far.
  popup->SetMaxValue(8);
  for (UInt32 size : {0u, 3u, 7u}) {
    w->SetFilmSize(size);
    EXPECT_EQ(U(kCapFilmSize), size);
    EXPECT_EQ(popup->GetValue(), long(size + 1));
  }
}

// The smallest crop is 48 pixels at 300 dpi, 0.16 inch a side. On the glass cropping is available
// without a preview; on film it takes one.
TEST_F(DefaultCrop, TheMinimumCropAndCropAvailability) {
  long dpi = 0;
  SDimension32 size{};
  w->GetMinCropSize(dpi, size);
  EXPECT_EQ(dpi, 300);
  EXPECT_EQ(size.width, 48);
  EXPECT_EQ(size.height, 48);
  EXPECT_TRUE(w->IsAvailableCropMode());
  SetU(ICAP_LIGHTPATH, 1);
  EXPECT_FALSE(w->IsAvailableCropMode()) << "film without a preview";
  CVellumixUITestAccess::SetPreviewPresent(w, true);
  EXPECT_TRUE(w->IsAvailableCropMode());
}

}  // namespace
