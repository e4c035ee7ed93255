// The advanced panel's crop on the window built under the model's controller:
// the crop values and data size, the limits a crop keeps, and proportions.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/tests/CropTestAccess.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/multicrop/tests/support/MultiCropTestSupport.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/classlib/LPopupButton.h"

// The tests drive the advanced panel's crop code with known rectangles and compare the crop, the
// stored size values and the texts that result. The Crop fixture builds the window and puts
// output, free and preview resolution all at 300, so a crop pixel is an output pixel and 300 of
// them make an inch. A size entry runs from the typed field through OnImageSizeEdit to the view's
// crop, and OnCropChanged then brings the stored values in line. The access classes open the
// private members a test has to set directly.
class CAdvMainCropTestAccess {
 public:
  static void SetPurpose(CAdvMain* main, CPurposeItem* item) { main->mAdvPurposeItem = item; }
  static void SetPopup(CAdvMain* main, LPopupButton* popup) { main->mAdvOutputSizePopup = popup; }
};

namespace {

using Access = CVellumixUICropTestAccess;
// An empty Pascal string: the single byte is its length.
const unsigned char kNoName[] = {0};

// Prints in the order R() takes its arguments, so a failure can be held against the case tables
// directly.
std::string Show(const TRect<double>& r) {
  return "(" + std::to_string(r.top) + ", " + std::to_string(r.left) + ", " +
         std::to_string(r.bottom) + ", " + std::to_string(r.right) + ")";
}

// Made at 300 dpi like the fixture's resolutions, so Inches(2) matches 600 crop pixels.
CImageValue Inches(double value) {
  CImageValue v;
  MakeValue_(value, 300, kUnitInches, v);
  return v;
}

class Crop : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // An ASSERT that fails in the base SetUp leaves just that function, so without this check the
    // setup would go on with no window.
    if (HasFatalFailure()) return;
    ASSERT_NE(Build(), nullptr);
    ASSERT_NE(w->GetPageAdvanced(), nullptr);
    main = w->GetPageAdvanced()->GetAdvMain();
    view = CVellumixUITestAccess::MainView(w);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(view, nullptr);
    page = w->GetPageAdvanced();
    SetU(ICAP_LIGHTPATH, 0);
    SetU(kCapThumbnail, 0);
    SetU(ICAP_SUPPORTEDSIZES, 0);
    SetU(ICAP_XRESOLUTION, 300);
    SetU(kCapCustomUnits, kUnitInches);
    SetU(kCapScale, 100);
    SetU(kCapColorMode, kColorModeColor8);
    CVellumixUITestAccess::SetStartFlags(w, true, false, false);  // advanced mode
    // These two and the preview resolution equal the output resolution, which lets the tests write
    // crops and expected sizes in the same pixels.
    SetU(kCapFreeResolution, 300);
    SetU(kCapFAUFreeResolution, 300);
    Access::SetPreviewDPI(w, 300);
    view->SetCropRect(TRect<double>(), false);
  }
  void TearDown() override {
    // The view is still null when SetUp stopped early. Rotation is put back along with the image
    // because several tests turn the view.
    if (view) {
      view->SetImage(nullptr);
      view->SetRotate(0);
    }
    MainWindowTest::TearDown();
  }

  static void SetU(TW_UINT32 id, UInt32 value) {
    CCapMgr::SetCapValue(id, CapValue(value), TWTY_UINT32);
  }
  static UInt32 U(TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, TWTY_UINT32)); }

  // The flatbed area at a resolution, the largest a glass crop may be.
  TRect<double> Glass(double dpi) {
    UInt32 from = 0;
    TRect<UInt32> area;
    // The scanner reports its area together with the resolution it is measured in, and the next
    // step converts from that to the one asked for.
    CVellumixUITestAccess::Scanner(w)->GetBookScanArea(&from, &area);
    TRect<double> out;
    GetContrastBounds<double>(short(from), TRect<double>(area), short(dpi), out);
    return out;
  }
  TRect<double> CropOf() {
    TRect<double> c;
    view->GetCropRect(c);
    return c;
  }
  // Just fills the field. The entry is taken when the test calls OnImageSizeEdit afterwards. The
  // length must fit the single byte at the front.
  void Type(PaneIDT pane, const char* text) {
    Str255 p;
    p[0] = UInt8(std::strlen(text));
    std::memcpy(p + 1, text, p[0]);
    UUI::SetDescriptor(page, long(pane), p, false);
  }
  std::string Text(LView* in, PaneIDT pane) {
    Str255 p{};
    UUI::GetDescriptor(in, long(pane), p);
    return std::string(reinterpret_cast<char*>(p + 1), p[0]);
  }

  CAdvMain* main = nullptr;
  CImageView* view = nullptr;
  LView* page = nullptr;
};

// ---- Limits ----

TEST_F(Crop, TheLargestAreaIsTheGlassCappedByTheDocumentOrTheWholeFilm) {
  const TRect<double> glass = Glass(300);
  ASSERT_FALSE(glass.IsEmpty());
  double mw = 0, mh = 0;
  TRect<double> rect;
  main->GetMaxAreaSize(kColorModeColor8, 300, &mw, &mh, &rect, nullptr, false);
  // 10208 / 4 is 2552 and 14032 / 4 is 3508 pixels. Each side is capped on its own, so a glass
  // narrower but longer than the document yields a mix of both.
  EXPECT_DOUBLE_EQ(mw, Min_(glass.Width(), 10208.0 / 4));
  EXPECT_DOUBLE_EQ(mh, Min_(glass.Height(), 14032.0 / 4));
  EXPECT_DOUBLE_EQ(rect.left, glass.left);
  // The cap takes from the right and keeps the glass's left edge, so the area doesn't always start
  // at zero.
  EXPECT_DOUBLE_EQ(rect.right, glass.left + mw);

  // A code the table lacks has no size: the glass alone.
  SetU(ICAP_SUPPORTEDSIZES, 7);
  main->GetMaxAreaSize(kColorModeGray8, 300, &mw, &mh, nullptr, nullptr, false);
  EXPECT_DOUBLE_EQ(mw, glass.Width());
  EXPECT_DOUBLE_EQ(mh, glass.Height());

  // Film thumbnail mode: the frame image, unless the whole film is asked.
  // The film area from the device origin (left, top, right, bottom).
  TRect<UInt32> film(2000, 3000, 16000, 30000);
  CVellumixUITestAccess::Scanner(w)->SetFilmScanArea(film);
  UInt32 filmDpi = 0;
  CVellumixUITestAccess::Scanner(w)->GetFilmScanArea(&filmDpi, &film);
  // The resolution is a divisor in the expectations below.
  ASSERT_GT(filmDpi, 0u);
  SetU(ICAP_LIGHTPATH, 1);
  SetU(kCapThumbnail, 1);
  CImage frame(Rect{0, 0, 400, 300}, 600, 8, 3, 0, kImageReflective, 0);
  main->GetMaxAreaSize(kColorModeColor8, 300, &mw, &mh, &rect, &frame, true);
  EXPECT_NEAR(mw, double(film.Width()) * 300 / filmDpi, 1e-6);
  EXPECT_NEAR(mh, double(film.Height()) * 300 / filmDpi, 1e-6);
  // The film area was set with its top at 3000, yet the whole-film rectangle begins at 0: it is
  // measured from the film's own corner.
  EXPECT_DOUBLE_EQ(rect.top, 0);
  main->GetMaxAreaSize(kColorModeColor8, 300, &mw, &mh, nullptr, &frame, false);
  // The frame is 300 wide and 400 high at 600 dpi, which at 300 dpi is 150 by 200.
  EXPECT_DOUBLE_EQ(mw, 150);
  EXPECT_DOUBLE_EQ(mh, 200);
}

// The minimum is 48 pixels at 300 dpi, 0.16 inches or 0.4064 cm, which cut to two decimals reads
// 0.40. Typing 0.40 therefore means the minimum and becomes 0.4064, while 0.39 is refused and left
// as typed. The limit is the same length at each resolution tried.
TEST_F(Crop, ATypedSizeBelowTheMinimumIsRaisedOnlyWhenItShowedTheMinimum) {
  SetU(kCapCustomUnits, kUnitCentimeters);
  struct Case {
    UInt32 dpi;
    double cm;
    bool accepted;
    double after;
  };
  const Case cases[] = {
      {300, 0.40, true, 0.4064},  {600, 0.40, true, 0.4064}, {1200, 0.40, true, 0.4064},
      {300, 0.39, false, 0.39},   {1200, 0.39, false, 0.39}, {300, 1.0, true, 1.0},
      {300, 500.0, false, 500.0},
  };
  for (const Case& c : cases) {
    SetU(ICAP_XRESOLUTION, c.dpi);
    CImageValue width, height;
    MakeValue_(c.cm, c.dpi, kUnitCentimeters, width);
    // The height stays at a valid 2 cm so that the width alone decides the answer.
    MakeValue_(2.0, c.dpi, kUnitCentimeters, height);
    EXPECT_EQ(bool(main->CheckInputRange(true, width, height)), c.accepted) << c.dpi << " " << c.cm;
    EXPECT_NEAR(width.GetCm(-1, false), c.after, 1e-9) << c.dpi << " " << c.cm;
  }
}

// The start is 300 wide and 200 high, and the entry is 150. At rotations 1 and 3 the width field
// sets the vertical extent. A ratio other than 0 is the entered height over the entered width: 150
// wide at ratio 2 gives 300 high, and 150 high gives 75 wide. Rotation and mirror decide which
// edge stays, so unrotated the left edge holds, and mirrored the right one does.
TEST_F(Crop, ATypedSizeMovesOneEdgeByRotationFieldRatioAndMirror) {
  struct Case {
    long rotation;
    bool widthField;
    double ratio;
    bool mirror;
    TRect<double> after;
  };
  const Case cases[] = {
      {0, true, 0, false, R(100, 100, 300, 250)},   {0, true, 0, true, R(100, 250, 300, 400)},
      {0, true, 2, false, R(100, 100, 400, 250)},   {0, false, 0, false, R(100, 100, 250, 400)},
      {0, false, 2, true, R(100, 325, 250, 400)},   {1, true, 0, false, R(150, 100, 300, 400)},
      {1, true, 0.5, true, R(150, 325, 300, 400)},  {1, false, 0, true, R(100, 250, 300, 400)},
      {1, false, 0.5, false, R(0, 100, 300, 250)},  {2, true, 0, false, R(100, 250, 300, 400)},
      {2, true, 0, true, R(100, 100, 300, 250)},    {2, false, 2, false, R(150, 325, 300, 400)},
      {2, false, 2, true, R(150, 100, 300, 175)},   {3, true, 0, false, R(100, 100, 250, 400)},
      {3, true, 0.5, false, R(100, 325, 250, 400)}, {3, false, 0, true, R(100, 100, 300, 250)},
      {3, false, 2, false, R(100, 250, 175, 400)},
  };
  for (const Case& c : cases) {
    view->SetRotate(c.rotation);
    view->SetMirror(c.mirror);
    // Both ratios get the same value, so the result does not hang on which of the two the rotation
    // selects.
    view->SetDimensionsRatio(c.ratio, c.ratio);
    view->SetCropRect(R(100, 100, 300, 400), false);
    EXPECT_TRUE(main->SetCropWH(c.widthField, 150, nullptr, false));
    EXPECT_EQ(CropOf(), c.after) << c.rotation << (c.widthField ? " width" : " height") << " ratio "
                                 << c.ratio << (c.mirror ? " mirrored " : " ") << Show(CropOf());
  }
  // A height whose implied width leaves the bounds changes nothing.
  view->SetRotate(0);
  view->SetMirror(false);
  // At this ratio a height of 150 asks for a width of 15000.
  view->SetDimensionsRatio(0.01, 0.01);
  view->SetCropRect(R(100, 100, 300, 400), false);
  EXPECT_FALSE(main->SetCropWH(false, 150, nullptr, false));
  EXPECT_EQ(CropOf(), R(100, 100, 300, 400));
}

// The minimum is 48 pixels. A height of 47 is raised to it, but 47.996 reads 48.00 at two decimals
// and is left exactly as it is, which spares a crop that is off by rounding alone.
TEST_F(Crop, ACropJustBelowTheMinimumIsRaisedAndOneAtItAtTwoDecimalsIsNot) {
  CImage image(Rect{0, 0, 800, 600}, 300, 8, 3, 0, kImageReflective, 0);
  view->SetImage(&image);
  view->SetImageFrame(R(0, 0, 800, 600));
  struct Case {
    double height;
    bool corrected;
    double after;
  };
  for (const Case& c : {Case{47, true, 48}, Case{47.996, false, 47.996}, Case{200, false, 200}}) {
    view->SetCropRect(R(10, 10, 10 + c.height, 210), false);
    EXPECT_EQ(bool(main->CorrectMinCropSize(200, c.height)), c.corrected) << c.height;
    EXPECT_DOUBLE_EQ(CropOf().Height(), c.after) << c.height;
  }
  // A size of zero by zero is no crop at all, not one that is too small.
  EXPECT_FALSE(main->CorrectMinCropSize(0, 0));
  // The image is local to this test, so the view has to let go of it before it is destroyed.
  view->SetImage(nullptr);
}

TEST_F(Crop, ACropPastItsBoundIsSlidBackOrShrunkToItsProportions) {
  const TRect<double> bound = R(0, 0, 100, 200);
  struct Case {
    TRect<double> crop;
    TRect<double> after;
  };
  // The first crop, 600 by 300, has the bound's proportions and shrinks to fill it. The second is
  // 80 wide and 30 past the right edge, so it moves 30 left; the third moves up by 20. Sliding
  // keeps the size.
  const Case cases[] = {
      {R(-10, -10, 290, 590), R(0, 0, 100, 200)},  // larger both ways
      {R(50, 150, 90, 230), R(50, 120, 90, 200)},  // past the right edge only
      {R(80, 20, 120, 60), R(60, 20, 100, 60)},    // past the bottom only
      {R(10, 10, 50, 50), R(10, 10, 50, 50)},      // inside
  };
  for (const Case& c : cases) {
    // CheckMaxCrop changes the rectangle it is given, so it works on a copy of the table's entry.
    TRect<double> crop = c.crop;
    main->CheckMaxCrop(nullptr, bound, crop);
    EXPECT_EQ(crop, c.after) << Show(c.crop) << " -> " << Show(crop);
  }
}

TEST_F(Crop, RemovableAndForcedResetFollowZoomFilmThumbnailsItemAndCrop) {
  COutputSizeItem freeSize(SSimItemDesc(0x4BF00001, 0, kNoName, 0.0, 0.0, UInt32(0), 0));
  COutputSizeItem fixed(SSimItemDesc(0x43F00002, 0, kNoName, 7200.0, 4800.0, UInt32(0), 0));
  ASSERT_TRUE(freeSize.IsFreeCropItem());
  ASSERT_FALSE(fixed.IsFreeCropItem());
  struct Case {
    bool zoom, film, thumbnails;
    COutputSizeItem* item;
    bool emptyCrop;
    bool removable, forced;
  };
  // A fixed size can't go without a crop: the mode is not removable, and an empty crop forces a
  // reset. Zoom, or film without thumbnails, also ends removability for a free size. With film and
  // thumbnails both on, even zoom leaves it removable.
  const Case cases[] = {
      {false, false, false, nullptr, true, true, false},
      {false, false, false, &freeSize, true, true, false},
      {false, false, false, &fixed, true, false, true},
      {false, false, false, &fixed, false, false, false},
      {true, false, false, &freeSize, true, false, false},
      {false, true, false, &freeSize, true, false, true},
      {false, true, true, &freeSize, true, true, false},
      {true, true, true, nullptr, true, true, false},
  };
  CVellumixUITestAccess::SetPreviewPresent(w, true);
  for (const Case& c : cases) {
    CVellumixUITestAccess::SetZoom(w, c.zoom);
    SetU(ICAP_LIGHTPATH, c.film);
    SetU(kCapThumbnail, c.thumbnails);
    view->SetCropRect(c.emptyCrop ? TRect<double>() : R(0, 0, 100, 100), false);
    // The row number, counted from 0, comes from the case's position in the array.
    const std::string row = std::to_string(&c - cases);
    EXPECT_EQ(bool(main->IsRemovableCropMode(c.item)), c.removable) << row;
    EXPECT_EQ(bool(main->IsForceResetCrop(c.item)), c.forced) << row;
  }
  CVellumixUITestAccess::SetZoom(w, 0);
}

TEST_F(Crop, ADocumentSizeChoiceAsksOnlyWhenAPreviewWouldBeLost) {
  CImage* preview = new CImage(Rect{0, 0, 60, 40}, 75, 8, 3, 0, kImageReflective, 0);
  CVellumixUITestAccess::SetPreview(w, preview);
  TItem<UInt32>* sizes = main->GetSupportedSizeItems();
  // Positions in the list of sizes for codes 0 and 1; the assertions below take zero or less to
  // mean that the code is absent.
  const long glass = sizes->GetIndex(0), letter = sizes->GetIndex(1);
  ASSERT_GT(glass, 0);
  ASSERT_GT(letter, 0);
  auto* popup = dynamic_cast<LControl*>(page->FindPaneByID(Fcc("aPSz")));
  ASSERT_NE(popup, nullptr);
  // The maximum goes first so that the value set next lies within the control's range.
  popup->SetMaxValue(long(sizes->GetCount()));
  popup->SetValue(glass);
  // Above the minimum crop (48 pixels at 300 dpi), which the panel would
  // otherwise raise it to.
  view->SetCropRect(R(5, 5, 60, 60), false);
  ASSERT_EQ(CropOf(), R(5, 5, 60, 60));

  // The current size: nothing asked.
  main->OnPaperSize(glass, false, true, true, true);
  EXPECT_TRUE(s->Alerts().empty());

  // Declined: capability, popup and crop stay.
  s->Answer(2);
  // The answer has to be queued before the call, because the question is put while the call runs.
  main->OnPaperSize(letter, true, true, true, true);
  EXPECT_EQ(s->Alerts().size(), 1u);
  EXPECT_EQ(U(ICAP_SUPPORTEDSIZES), 0u);
  EXPECT_EQ(popup->GetValue(), glass);
  EXPECT_EQ(CropOf(), R(5, 5, 60, 60));

  // Agreed without applying: the size and popup change.
  s->Answer(1);
  main->OnPaperSize(letter, false, true, true, true);
  EXPECT_EQ(U(ICAP_SUPPORTEDSIZES), 1u);
  EXPECT_EQ(popup->GetValue(), letter);
}

// ---- Values ----

TEST_F(Crop, AnEmptyCropIsTheWholeAreaAndAnySmallCropTheMinimum) {
  const TRect<double> glass = Glass(300);
  CImageValue w, h;
  // A size of zero by zero stands for no crop and yields the largest area.
  main->CalcCropSize(0, 0, &w, &h, nullptr);
  EXPECT_DOUBLE_EQ(w.GetPx(-1, false), Min_(glass.Width(), 2552.0));
  EXPECT_DOUBLE_EQ(h.GetPx(-1, false), Min_(glass.Height(), 3508.0));
  const UInt64 area = UInt64(w.GetPx(-1, false)) * UInt64(h.GetPx(-1, false));
  // Eight-bit colour takes three bytes a pixel. Each side is cut to whole pixels before
  // multiplying, as in the area above.
  EXPECT_EQ(main->GetCurrentImageSize(w, h, 100, nullptr), 3 * area);

  main->CalcCropSize(10, 10, &w, &h, nullptr);
  // A 10 by 10 crop comes back as 48 pixels, and 48 / 300 is 0.16 inches, times 2.54 is 0.4064 cm.
  EXPECT_DOUBLE_EQ(w.GetPx(-1, false), 48);
  EXPECT_DOUBLE_EQ(w.GetIn(-1, false), 0.16);
  EXPECT_NEAR(w.GetCm(-1, false), 0.4064, 1e-12);
}

TEST_F(Crop, TheDataSizeFollowsTheColourMode) {
  struct Case {
    EColorMode mode;
    double w, h;
    UInt64 bytes;
  };
  // A black and white row is rounded up to whole bytes, so 9 pixels take 2 bytes and ten rows 20.
  // Grey takes 1 or 2 bytes a pixel and colour 3 or 6. The last case, 6 bytes times ten thousand
  // million pixels, needs a 64-bit count.
  const Case cases[] = {
      {kColorModeBlackWhite, 1, 10, 10}, {kColorModeBlackWhite, 9, 10, 20},
      {kColorModeBlackWhite, 8, 10, 10}, {kColorModeGray8, 9, 10, 90},
      {kColorModeGray16, 9, 10, 180},    {EColorMode(3), 9, 10, 270},
      {kColorModeColor16, 9, 10, 540},   {kColorModeColor16, 100000, 100000, 60000000000ull},
  };
  for (const Case& c : cases) {
    SetU(kCapColorMode, c.mode);
    CImageValue w, h;
    MakeValue_(c.w, 300, kUnitPixels, w);
    MakeValue_(c.h, 300, kUnitPixels, h);
    EXPECT_EQ(main->GetCurrentImageSize(w, h, 100, nullptr), c.bytes) << int(c.mode) << " " << c.w;
  }
}

TEST_F(Crop, TheDataSizeTextTakesItsUnitAndTheLargeLookFrom100MB) {
  SetU(kCapColorMode, kColorModeGray8);
  struct Case {
    double bytes;
    const char* text;
    ResIDT traits;
  };
  // Units step by 1024 and decimals are cut, not rounded: 1048575 bytes are 1023.999 KB and read
  // 1023.99. Closing zeros go, and 5 bytes, which would cut to 0.00, read 0.01. The traits change
  // exactly at 104857600 bytes, which is 100 MB.
  const Case cases[] = {
      {5, "0.01 KB", 130},          {1048575, "1023.99 KB", 130}, {1048576, "1 MB", 130},
      {104857599, "99.99 MB", 130}, {104857600, "100 MB", 131},   {1073741824, "1 GB", 131},
      {1536, "1.5 KB", 130},
  };
  LPane* size = w->FindPaneByID(Fcc("DaSi"));
  ASSERT_NE(size, nullptr);
  for (const Case& c : cases) {
    CImageValue width, height;
    // With 8-bit grey and a height of 1, the width in pixels is the number of bytes, so each case
    // can name its size directly.
    MakeValue_(c.bytes, 300, kUnitPixels, width);
    MakeValue_(1, 300, kUnitPixels, height);
    main->StatusNum(width, height);
    EXPECT_EQ(Text(w, Fcc("DaSi")), c.text) << c.bytes;
    EXPECT_EQ(size->GetTextTraitsID(), c.traits) << c.bytes;
  }
}

TEST_F(Crop, MovingTheFrameKeepsTheStoredValuesExactly) {
  // Inches and centimetres as typed, not as the pixels would make them.
  CImageValue width, height;
  MakeValue_(448, 300, kUnitPixels, width);
  MakeValue_(256, 300, kUnitPixels, height);
  // 448 pixels at 300 dpi would be 1.4933 inches and 256 pixels 2.167 cm. The stored 1.49 and 2.2
  // differ from these, so recalculating from the frame would show.
  width.SetIn(1.49, -1);
  height.SetCm(2.2, -1);
  main->SetImageValue(width, height, 0);
  view->SetCropRect(R(64, 64, 64 + 256, 64 + 448), false);
  const TRect<double> moved = R(128, 192, 128 + 256, 192 + 448);
  view->SetCropRect(moved, false);
  main->OnCropChanged(moved);
  CImageValue w, h;
  main->GetImageValue(w, h, 0);
  EXPECT_EQ(w.GetIn(-1, false), 1.49);
  EXPECT_EQ(h.GetCm(-1, false), 2.2);
  // Comparing the bytes also covers the units that are not read one by one above.
  EXPECT_EQ(std::memcmp(&w, &width, sizeof w), 0);
  EXPECT_EQ(std::memcmp(&h, &height, sizeof h), 0);

  // Resized, the values follow the frame.
  const TRect<double> resized = R(128, 192, 128 + 300, 192 + 448);
  view->SetCropRect(resized, false);
  main->OnCropChanged(resized);
  main->GetImageValue(w, h, 0);
  EXPECT_DOUBLE_EQ(h.GetIn(-1, false), 1.0);
  // The sides are judged separately: the width did not change and keeps its typed 1.49, while the
  // height is now 300 pixels, or one inch.
  EXPECT_EQ(w.GetIn(-1, false), 1.49);
}

TEST_F(Crop, ATypedWidthIsCheckedMovesTheFrameOrIsRefused) {
  struct Case {
    long rotation;
    PaneIDT pane;
    const char* text;
    bool byUser;
    UInt8 refused;
    size_t alerts;
    TRect<double> after;
    const char* shown;
  };
  // An accepted "1" makes the width 300 pixels and is rewritten as "1.00". At rotation 1 the width
  // is vertical, so 0.5 inches leaves 150 pixels above the fixed bottom edge, from 250 to 400. A
  // height of 900 inches is refused and the old text returns; the alert appears only for an entry
  // by the user.
  const Case cases[] = {
      {0, Fcc("aWid"), "2.00", true, 0, 0, R(100, 100, 400, 700), "2.00"},  // unchanged
      {0, Fcc("aWid"), "1", true, 0, 0, R(100, 100, 400, 400), "1.00"},
      {1, Fcc("aWid"), "0.5", true, 0, 0, R(250, 100, 400, 700), "0.50"},
      {0, Fcc("aHei"), "900", true, 1, 1, R(100, 100, 400, 700), "1.00"},
      {0, Fcc("aHei"), "900", false, 1, 0, R(100, 100, 400, 700), "1.00"},
  };
  for (const Case& c : cases) {
    view->SetRotate(c.rotation);
    view->SetDimensionsRatio(0, 0);
    view->SetCropRect(R(100, 100, 400, 700), false);  // 2 x 1 inches
    main->SetImageValue(Inches(2), Inches(1), 0);
    // Alerts pile up over the cases, so each case is judged by the difference.
    const size_t before = s->Alerts().size();
    if (c.alerts) s->Answer(1);
    Type(c.pane, c.text);
    const UInt8 refused = main->OnImageSizeEdit(long(c.pane), c.byUser);
    const std::string row = std::to_string(&c - cases);
    EXPECT_EQ(refused, c.refused) << row;
    EXPECT_EQ(s->Alerts().size() - before, c.alerts) << row;
    EXPECT_EQ(Text(page, c.pane), c.shown) << row;
    EXPECT_EQ(CropOf(), c.after) << row << " " << Show(CropOf());
  }
}

TEST_F(Crop, InFilmThumbnailModeAConfirmedWidthChangesTheFocusedFrameOnly) {
  SetU(ICAP_LIGHTPATH, 1);
  SetU(kCapThumbnail, 1);
  TRect<UInt32> film(0, 0, 20000, 30000);
  CVellumixUITestAccess::Scanner(w)->SetFilmScanArea(film);
  multicroptest::TestThumbnailGrid grid(1, 2);
  CImage first(Rect{0, 0, 1200, 1200}, 300, 8, 3, 0, kImageReflective, 0);
  CImage second(Rect{0, 0, 1200, 1200}, 300, 8, 3, 0, kImageReflective, 0);
  grid.AddThumbnail(&first, false);
  grid.AddThumbnail(&second, false);
  // The main view is made the first cell's view, so the crop being edited belongs to frame 1,
  // which then gets the focus.
  grid.cells[0].view = view;
  grid.Focus(1, false);
  view->SetImage(&first);
  // Both frames start with the same size, so a change that reached the wrong frame would show in
  // frame 2.
  for (long frame : {1L, 2L}) CThumbnailListView::SetImageValue(Inches(2), Inches(1), frame);
  view->SetCropRect(R(100, 100, 400, 700), false);

  Type(Fcc("aWid"), "1");
  ASSERT_EQ(main->OnImageSizeEdit(long(Fcc("aWid")), true), 0);
  main->OnCropChanged(CropOf());  // the frame's crop message
  CImageValue w1, h1, w2, h2;
  ASSERT_TRUE(CThumbnailListView::GetImageValue(w1, h1, 1));
  ASSERT_TRUE(CThumbnailListView::GetImageValue(w2, h2, 2));
  EXPECT_DOUBLE_EQ(w1.GetIn(-1, false), 1);
  EXPECT_DOUBLE_EQ(w2.GetIn(-1, false), 2);
  EXPECT_DOUBLE_EQ(h2.GetIn(-1, false), 1);
  view->SetImage(nullptr);
}

// ---- Proportions ----

TEST_F(Crop, KeepingProportionsTakesTheCropsRatiosAndAWidthEntryFollowsThem) {
  view->SetCropRect(R(0, 0, 1800, 1200), false);  // 4 x 6 inches
  main->KeepProportions(true, view, 0);
  double turned = 0, upright = 0;
  // The first ratio is width over height, 1200 / 1800, and the second its inverse, 1800 / 1200 or
  // 1.5.
  view->GetDimensionsRatio(turned, upright);
  EXPECT_NEAR(turned, 4.0 / 6, 1e-12);
  EXPECT_NEAR(upright, 1.5, 1e-12);
  EXPECT_EQ(CropOf(), R(0, 0, 1800, 1200));

  // The stored size must agree with the crop before the entry, which is then a real change from 4
  // to 2 inches. The width becomes 600 pixels and the height follows as 600 times 1.5, or 900.
  main->SetImageValue(Inches(4), Inches(6), 0);
  Type(Fcc("aWid"), "2");
  EXPECT_EQ(main->OnImageSizeEdit(long(Fcc("aWid")), true), 0);
  EXPECT_EQ(CropOf(), R(0, 0, 900, 600));

  // A free crop dragged to 3 x 5 inches keeps exactly that when locked.
  view->SetDimensionsRatio(0, 0);
  view->SetCropRect(R(30, 30, 1530, 930), false);
  main->KeepProportions(true, view, 0);
  EXPECT_EQ(CropOf(), R(30, 30, 1530, 930));
}

// The crop is 301 pixels square, while the stored size is 1 by 2 inches. Without the lock the crop
// becomes 300 wide and 600 high from the same top left corner; with it the crop stays and just the
// ratios are cleared.
TEST_F(Crop, FreeingProportionsReappliesTheStoredSizeUnlessTheDimensionsLockIsHeld) {
  for (bool locked : {true, false}) {
    view->SetDimensionsRatio(1, 1);
    view->SetCropRect(R(10, 20, 311, 321), false);
    main->SetImageValue(Inches(1), Inches(2), 0);
    {
      StDisableDimensionsCrop hold(locked ? main : nullptr);
      main->KeepProportions(false, view, 0);
    }
    // Starting from 1 shows that the zeros were written by the call.
    double turned = 1, upright = 1;
    view->GetDimensionsRatio(turned, upright);
    EXPECT_EQ(turned, 0);
    EXPECT_EQ(upright, 0);
    EXPECT_EQ(CropOf(), locked ? R(10, 20, 311, 321) : R(10, 20, 610, 320)) << locked;
  }
}

TEST_F(Crop, AFixedSizeGrowsACropToItsProportionsAtTheSameTopLeft) {
  COutputSizeItem sixByFour(SSimItemDesc(0x43F00003, 0, kNoName, 7200.0, 4800.0, UInt32(0), 0));
  struct Case {
    TRect<double> crop, after;
  };
  // The size's proportions are 3 to 2. A 1200 square is widened to 1800, and a crop 1800 wide and
  // 600 high is heightened to 1200. The side that is too short grows, and the longer one is not
  // cut.
  for (const Case& c : {Case{R(50, 70, 1250, 1270), R(50, 70, 1250, 1870)},
                        Case{R(50, 70, 650, 1870), R(50, 70, 1250, 1870)}}) {
    TRect<double> crop = c.crop;
    main->CropAfterAdjustingRatio(crop, true, &sixByFour, false);
    EXPECT_EQ(crop, c.after) << Show(crop);
  }
}

TEST_F(Crop, AFrameMadeTurnedKeepsItsShrunkCropAgainstItsRightEdge) {
  SetU(ICAP_LIGHTPATH, 1);
  SetU(kCapThumbnail, 1);
  CImage turned(Rect{0, 0, 100, 200}, 300, 8, 3, 3, kImageReflective, 0);
  CImage upright(Rect{0, 0, 100, 200}, 300, 8, 3, 0, kImageReflective, 0);
  for (CImage* image : {&turned, &upright}) {
    view->SetImage(image);
    // The crop is 400 high in a bound of 100, so it is scaled by a quarter to 100 high and 12.5
    // wide. The frame made with rotation 3 has it at the right, from 187.5 to 200, the upright one
    // at the left.
    TRect<double> crop = R(0, 0, 400, 50);
    main->ExpandRectSelf(R(0, 0, 100, 200), crop);
    EXPECT_EQ(crop, image == &turned ? R(0, 187.5, 100, 200) : R(0, 0, 100, 12.5));
  }
  view->SetImage(nullptr);
}

TEST_F(Crop, TheSwapFlagTurnsTheSizeAndKeepProportionsShowsOffForAFixedSize) {
  // The panel offers the print sizes with A4 chosen for the preview.
  auto* popup = dynamic_cast<LPopupButton*>(w->FindPaneByID(Fcc("SOSz")));
  auto* print = dynamic_cast<CPurposeItem*>(CSimItem::FindItem(0xA0000001));
  ASSERT_NE(popup, nullptr);
  ASSERT_NE(print, nullptr);
  CVellumixUITestAccess::SetStartFlags(w, true, false, false);
  CAdvMainCropTestAccess::SetPurpose(main, print);
  print->BuildMenu(popup->GetMacMenuH(), 0);
  // The menu has to be built first, since the popup's maximum is counted from its items.
  popup->SetMaxValue(CountMenuItems(popup->GetMacMenuH()));
  popup->SetValue(1);
  CAdvMainCropTestAccess::SetPopup(main, popup);
  CCapMgr::SetCapValue(kCapPrintResolution, CapValue(300), TWTY_UINT32);
  CImage* preview = new CImage(Rect{0, 0, 60, 40}, 300, 8, 3, 0, kImageReflective, 0);
  CVellumixUITestAccess::SetPreview(w, preview);
  // The purpose and output size are recorded on the preview before the window is asked for its
  // size item, which the lookup below reads from there.
  preview->SetPurItemID(0xA0000001);
  preview->SetOutItemID(0x43000100, false);
  COutputSizeItem* a4 = w->GetOutputSizeItem(preview, nullptr);
  ASSERT_NE(a4, nullptr);
  ASSERT_FALSE(a4->IsFreeCropItem());

  double width = 0, height = 0;
  ASSERT_TRUE(w->GetOutputDimension(kUnitPixels, width, height, preview));
  EXPECT_DOUBLE_EQ(width, 2480.5);
  a4->SwapWH();
  // With -1 the swap state is looked up, so the item's swap shows; a mode of 0 or more is taken as
  // the answer itself.
  EXPECT_TRUE(main->GetCurrentSwapMode(preview, -1));
  ASSERT_TRUE(w->GetOutputDimension(kUnitPixels, width, height, preview));
  EXPECT_DOUBLE_EQ(width, 3508);
  EXPECT_DOUBLE_EQ(height, 2480.5);
  EXPECT_FALSE(main->GetCurrentSwapMode(preview, 0)) << "a given mode is the flag";
  // Undone so that the proportions part below works with the size as it was.
  a4->ResetSwapWH();

  // Locked to the size's proportions while the button shows off.
  view->SetImage(preview);
  view->SetCropRect(R(0, 0, 30, 20), false);
  ASSERT_FALSE(w->IsFreeItem(preview));
  // The button is switched on first, so reading 0 afterwards shows that the call turned it off,
  // although the ratios it set are not zero.
  UUI::SetValue(page, long(Fcc("KPro")), 1);
  main->OnKeepProportions(1, true, nullptr);
  EXPECT_EQ(UUI::GetValue(page, long(Fcc("KPro"))), 0);
  double turned = 0, upright = 0;
  view->GetDimensionsRatio(turned, upright);
  EXPECT_NE(turned, 0);
  EXPECT_NE(upright, 0);
  view->SetImage(nullptr);
}

// A quarter turn and a swap cancel each other: frames made at rotation 1 or 3 report a swap
// without one being set, and stop doing so once their output item is swapped. Rotations 0 and 2
// report the swap alone.
TEST_F(Crop, AFrameMadeAtAQuarterTurnAnswersTheOppositeSwap) {
  SetU(ICAP_LIGHTPATH, 1);
  SetU(kCapThumbnail, 1);
  for (long rotation : {0L, 1L, 2L, 3L}) {
    CImage frame(Rect{0, 0, 10, 10}, 300, 8, 3, rotation, kImageReflective, 0);
    const bool quarter = rotation == 1 || rotation == 3;
    EXPECT_EQ(bool(main->GetCurrentSwapMode(&frame, -1)), quarter) << rotation;
    frame.SwapOutputItemWH();
    EXPECT_EQ(bool(main->GetCurrentSwapMode(&frame, -1)), !quarter) << rotation;
  }
}

// ---- Look ----

TEST_F(Crop, TheSizeTextsOfA4By6InchCropAndALargeDataSizeLookAsTheirPictures) {
  auto* pages = dynamic_cast<LMultiPanelView*>(w->FindPaneByID(CVellumixUI::kPagesViewID));
  ASSERT_NE(pages, nullptr);
  w->Show();
  w->Activate();
  s->Pump(2);
  pages->SwitchToPanel(2);
  const TRect<double> crop = R(30, 40, 30 + 1800, 40 + 1200);  // 4 x 6 inches at 300 dpi
  view->SetCropRect(crop, false);
  main->OnCropChanged(crop);
  // Draws the changed texts before the window is compared with its picture.
  w->UpdatePort();
  // 1200 by 1800 pixels at 3 bytes are 6480000 bytes, or 6.179 MB, cut to two decimals.
  EXPECT_EQ(Text(w, Fcc("DaSi")), "6.17 MB");
  EXPECT_TRUE(s->MatchesGolden(w, "core/mainwindow/tests/golden/crop_4x6_in"));

  // 4 x 6 inches at 1200 dpi in 48-bit colour: 198 MB, in the large look.
  SetU(ICAP_XRESOLUTION, 1200);
  SetU(kCapColorMode, kColorModeColor16);
  // The stored size is cleared because a crop of unchanged size would otherwise keep its old
  // values, and the new resolution would not reach the data size.
  main->SetImageValue(CImageValue(), CImageValue(), 0);
  main->OnCropChanged(crop);
  w->UpdatePort();
  EXPECT_EQ(w->FindPaneByID(Fcc("DaSi"))->GetTextTraitsID(), 131);
  EXPECT_TRUE(s->MatchesGolden(w, "core/mainwindow/tests/golden/crop_4x6_in_large"));
}

}  // namespace
