// The automatic crop on synthetic previews: the colour test, the border
// measure, the trimming of uniform borders, the engine's document and
// photographs (search doubles), and the tool's minimum crop and output
// sizes; then a glass preview on the emulated scanner with the product's
// multi-crop engine still missing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/CThread.h"
#include "core/image/CropPolygon.h"
#include "core/image/ImageModules.h"
#include "core/mainwindow/tests/CropTestAccess.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/PreviewRunTestAccess.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/windowmgr/Menus.h"

namespace {

using Preview = CVellumixUIPreviewRunTestAccess;

constexpr ResIDT kProgressID = 209;

unsigned long Pack(int r, int g, int b) {
  const UInt8 bytes[4] = {0, UInt8(r), UInt8(g), UInt8(b)};
  UInt32 v;
  std::memcpy(&v, bytes, 4);
  return v;
}

std::string Show(const Rect& r) {
  return "(" + std::to_string(r.top) + ", " + std::to_string(r.left) + ", " +
         std::to_string(r.bottom) + ", " + std::to_string(r.right) + ")";
}

bool Same(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// A 24-bit preview painted by a function of the pixel position.
CImage* Painted(SInt16 width, SInt16 height,
                const std::function<void(long x, long y, UInt8 rgb[3])>& paint, long dpi = 75) {
  auto* image = new CImage(Rect{0, 0, height, width}, dpi, 8, 3, 0, kImageReflective, 0);
  const size_t rowBytes = size_t(image->GetRowBytes());
  std::vector<UInt8> raw(rowBytes * size_t(height), 0);
  for (long y = 0; y < height; ++y)
    for (long x = 0; x < width; ++x) paint(x, y, &raw[size_t(y) * rowBytes + size_t(x) * 3]);
  image->SetRawData(0, height, raw.data());
  return image;
}

void Fill(UInt8 rgb[3], int r, int g, int b) {
  rgb[0] = UInt8(r), rgb[1] = UInt8(g), rgb[2] = UInt8(b);
}

// What the search doubles answer: the documents block selection finds and
// the photographs the photograph search finds (its first polygon is the
// area of all of them), in preview pixels.
struct Engine {
  std::vector<TRect<double>> blocks;
  std::vector<TRect<double>> photographs;
  SInt32 searchResult = 0;
  int searches = 0;
};
Engine sEngine;

SInt32 BlocksDouble(UInt32, bool, const SBlockSelectionParam&, TArray<Rect>* areas) {
  for (const TRect<double>& b : sEngine.blocks) areas->AddItem(Rect(b));
  return 0;
}

SInt32 SearchDouble(const SMCImageInfo&, SInt32, TArray<SPoly>* polygons, unsigned long* count) {
  ++sEngine.searches;
  if (sEngine.searchResult != 0) return sEngine.searchResult;
  polygons->RemoveAllItemsAfter(0);
  for (const TRect<double>& p : sEngine.photographs) polygons->AddItem(SPoly(p));
  *count = sEngine.photographs.size();
  return 0;
}

class AutoCrop : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    savedModules_ = ImageModules();
    sEngine = Engine{};
    ASSERT_NE(Build(), nullptr);
    view = CVellumixUITestAccess::MainView(w);
    ASSERT_NE(view, nullptr);
    SetCap(ICAP_LIGHTPATH, 0);
    SetCap(kCapThumbnail, 0);
  }
  void TearDown() override {
    if (view) view->SetImage(nullptr);
    ImageModules() = savedModules_;
    MainWindowTest::TearDown();
  }

  // The preview the window and its view show; the window owns it.
  CImage* Put(CImage* image) {
    CVellumixUITestAccess::SetPreview(w, image);
    view->SetImage(image);
    return image;
  }
  void UseEngineDoubles() {
    ImageModules().blockSelection = &BlocksDouble;
    ImageModules().searchOnImage = &SearchDouble;
  }
  // A fixed output size chosen in the page's size popup, or the free one;
  // chosen quietly, as the panel would otherwise crop at once.
  void ChooseSize(bool fixed) {
    LPopupButton* popup = SizePopup();
    ASSERT_NE(popup, nullptr);
    MenuRef menu = popup->GetMacMenuH();
    for (UInt16 at = 1; at <= CountMenuItems(menu); ++at) {
      URefCon refCon = 0;
      GetMenuItemRefCon(menu, at, &refCon);
      auto* item = dynamic_cast<COutputSizeItem*>(reinterpret_cast<CSimItem*>(refCon));
      if (item && bool(item->IsFreeCropItem()) != fixed) {
        StStopBroadcaster quiet(popup);
        popup->SetValue(at);
        ASSERT_EQ(bool(w->IsRatioFixedMode()), fixed);
        return;
      }
    }
    FAIL() << "no " << (fixed ? "fixed" : "free") << " output size offered";
  }
  LPopupButton* SizePopup() {
    return dynamic_cast<LPopupButton*>(
        w->FindPaneByID(w->IsSimpleMode() ? Fcc("sOsz") : Fcc("SOSz")));
  }
  // The crop a person left: set without telling the window, whose automatic
  // tone would otherwise take over these bare images' curves.
  void LeaveCrop(const Rect& crop) {
    StStopBroadcaster quiet(view);
    view->SetCropRect(crop, false);
  }
  Rect ViewCrop() {
    Rect r;
    view->GetCropRect(r);
    return r;
  }

  CImageView* view = nullptr;

 private:
  SImageModules savedModules_;
};

// ---- Colours ----

TEST(AutoCropColour, NearMeansWithin95OnEveryChannelAndTheFourthByteIsIgnored) {
  struct Case {
    unsigned long a, b;
    bool near;
  };
  const Case cases[] = {
      {Pack(200, 100, 50), Pack(105, 100, 50), true},    // 95 below on red
      {Pack(105, 100, 50), Pack(200, 100, 50), true},    // and above
      {Pack(200, 100, 50), Pack(104, 100, 50), false},   // 96
      {Pack(0, 100, 50), Pack(0, 196, 50), false},       // green alone
      {Pack(0, 100, 50), Pack(0, 100, 146), false},      // blue alone
      {Pack(255, 255, 255), Pack(160, 160, 160), true},  // every channel at 95
      {Pack(10, 20, 30) | 0xFFu, Pack(10, 20, 30), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bool(IsNearColor(c.a, c.b)), c.near) << std::hex << c.a << " " << c.b;
}

// ---- Border measure ----

TEST_F(AutoCrop, TheBorderColourIsTheStripSumOverTwoPixelsMoreThanItHolds) {
  // Each side's strip in 200, everything else 0; the left strip is read
  // from one column in, so column 0 (in 250 between the strips) is not.
  const SInt16 width = 20, height = 12;
  CImage* image = Painted(width, height, [](long x, long y, UInt8 rgb[3]) {
    const bool strip = y <= 1 || y >= 10 || x == 1 || x == 2 || x >= 18;
    Fill(rgb, x == 0 && !strip ? 250 : strip ? 200 : 0, strip ? 100 : 0, strip ? 10 : 0);
  });
  Put(image);
  Rect whole{0, 0, height, width};
  struct Case {
    EnhImageSide side;
    long along;  // pixels in one row or column of the strip
  };
  for (const Case c : {Case{kSideTop, width}, Case{kSideBottom, width}, Case{kSideRight, height},
                       Case{kSideLeft, height}}) {
    unsigned long colour = 1;
    ASSERT_EQ(w->FindBorderColor(image, c.side, &colour, whole), 0) << c.side;
    const long n = 2 * c.along + 2, strip = 2 * c.along;
    EXPECT_EQ(colour, Pack(int(200 * strip / n), int(100 * strip / n), int(10 * strip / n)))
        << "side " << c.side;
  }

  // At most 3 pixels wide or high, nothing is measured.
  for (SInt16 w3 : {3, 4}) {
    std::unique_ptr<CImage> thin(
        Painted(w3, SInt16(7 - w3), [](long, long, UInt8 rgb[3]) { Fill(rgb, 255, 255, 255); }));
    unsigned long colour = 7;
    Rect r{0, 0, SInt16(7 - w3), w3};
    EXPECT_EQ(w->FindBorderColor(thin.get(), kSideTop, &colour, r), -1) << w3;
    EXPECT_EQ(colour, 7u);
  }
}

// ---- Trimming ----

// A photograph on white paper with dust to its left, none of which stops
// the scan: a speck of two pixels (each with one differing neighbour), and
// a speck in column 1 whose differing neighbours lie in column 0, which
// never counts.
CImage* PhotoOnPaper() {
  return Painted(60, 40, [](long x, long y, UInt8 rgb[3]) {
    if (x >= 17 && x < 45 && y >= 9 && y < 31)
      Fill(rgb, 40, 90, 160);
    else if (((x == 6 || x == 7) && y == 20) || (x == 0 && y >= 11 && y <= 13) ||
             (x == 1 && y == 12))
      Fill(rgb, 0, 0, 0);
    else
      Fill(rgb, 255, 255, 255);
  });
}

TEST_F(AutoCrop, TrimmingMovesEachSideToThePhotographPastASingleDustSpeck) {
  CImage* image = Put(PhotoOnPaper());
  Rect r{0, 0, 0, 0};  // empty: the whole preview less one
  EXPECT_EQ(w->AutoCrop(image, r), 0);
  EXPECT_TRUE(Same(r, Rect{9, 17, 30, 44})) << Show(r);

  // A given rectangle is trimmed from where it lies.
  r = Rect{2, 10, 38, 50};
  w->AutoCrop(image, r);
  EXPECT_TRUE(Same(r, Rect{9, 17, 30, 44})) << Show(r);

  // A near colour (within 95 of white) is border: nothing to trim to.
  std::unique_ptr<CImage> pale(
      Painted(30, 20, [](long x, long, UInt8 rgb[3]) { Fill(rgb, 255, x > 10 ? 170 : 255, 255); }));
  r = Rect{1, 1, 19, 29};
  w->AutoCrop(pale.get(), r);
  EXPECT_TRUE(Same(r, Rect{1, 1, 19, 29})) << Show(r);

  // Without an image the rectangle stays.
  r = Rect{0, 0, 0, 0};
  EXPECT_EQ(w->AutoCrop(nullptr, r), 0);
  EXPECT_TRUE(Same(r, Rect{0, 0, 0, 0}));
}

TEST_F(AutoCrop, AThreePixelPreviewKeepsItsCropAndTheToolShrinksItByOne) {
  Put(Painted(40, 3, [](long x, long, UInt8 rgb[3]) { Fill(rgb, x < 20 ? 255 : 0, 0, 0); }));
  Rect r{0, 5, 3, 30};
  w->AutoCrop(CVellumixUITestAccess::Preview(w), r);
  EXPECT_TRUE(Same(r, Rect{0, 5, 3, 30})) << Show(r);
  const Rect applied = w->DoApplyAutoCrop(Rect{0, 5, 3, 30});
  EXPECT_TRUE(Same(applied, Rect{1, 6, 2, 29})) << Show(applied);
}

TEST_F(AutoCrop, ZoomedTheCropIsTrimmedInImagePixelsAndMovedBackToTheFrame) {
  Put(PhotoOnPaper());
  const TRect<double> frame = CVellumixUICropTestAccess::PreviewFrame(w);
  CVellumixUITestAccess::SetZoom(w, 1);
  CVellumixUICropTestAccess::SetPreviewFrame(w, TRect<double>(100.7, 50.2, 160.7, 90.2));
  // Zoomed, even a whole crop is trimmed rather than searched.
  UseEngineDoubles();
  Rect applied = w->DoApplyAutoCrop(Rect{0, 0, 0, 0});
  EXPECT_TRUE(Same(applied, Rect{59, 117, 80, 144})) << Show(applied);
  applied = w->DoApplyAutoCrop(Rect{52, 110, 88, 150});
  EXPECT_TRUE(Same(applied, Rect{59, 117, 80, 144})) << Show(applied);
  EXPECT_EQ(sEngine.searches, 0);
  CVellumixUITestAccess::SetZoom(w, 0);
  CVellumixUICropTestAccess::SetPreviewFrame(w, frame);
}

// ---- The engine's crop ----

TEST_F(AutoCrop, AWholePreviewTakesTheDocumentOrThePhotographsByOutputSize) {
  Put(PhotoOnPaper());
  UseEngineDoubles();
  // Two photographs: the second found lies nearer the origin.
  sEngine.blocks = {TRect<double>(5, 5, 30, 20), TRect<double>(35, 2, 55, 15)};
  sEngine.photographs = {TRect<double>(4.5, 2, 55, 36), TRect<double>(5, 20, 30, 36),
                         TRect<double>(12.9, 2.5, 55.2, 15.7)};
  struct Case {
    bool fixed;
    Rect crop;  // given to the tool's step
    Rect expected;
  };
  const Case cases[] = {
      // Free: the area that holds them all (converted, cut).
      {false, Rect{0, 0, 0, 0}, Rect{2, 4, 36, 55}},
      {false, Rect{0, 0, 40, 60}, Rect{2, 4, 36, 55}},
      // Fixed: the one nearest the top-left corner.
      {true, Rect{0, 0, 0, 0}, Rect{2, 12, 15, 55}},
  };
  for (const Case& c : cases) {
    ChooseSize(c.fixed);
    sEngine.searches = 0;
    const Rect r = w->DoApplyAutoCrop(c.crop);
    EXPECT_TRUE(Same(r, c.expected)) << Show(r) << " fixed " << c.fixed;
    EXPECT_EQ(sEngine.searches, 1);
  }

  // Equal distances: the earlier photograph; a negative edge is cut to 0.
  ChooseSize(true);
  sEngine.photographs = {TRect<double>(0, 0, 60, 40), TRect<double>(3, 4, 20, 20),
                         TRect<double>(4, 3, 30, 30), TRect<double>(-2, 6, 10, 12)};
  Rect r{0, 0, 0, 0};
  w->NewAutoCrop(r);
  EXPECT_TRUE(Same(r, Rect{4, 3, 20, 20})) << Show(r);
  sEngine.photographs = {TRect<double>(0, 0, 60, 40), TRect<double>(-2.5, 6, 10, 12)};
  w->NewAutoCrop(r);
  EXPECT_TRUE(Same(r, Rect{6, 0, 12, 10})) << Show(r);

  // One block: the document itself, with no photograph search.
  ChooseSize(true);
  sEngine.blocks = {TRect<double>(7, 3, 50, 33)};
  sEngine.searches = 0;
  w->NewAutoCrop(r);
  EXPECT_TRUE(Same(r, Rect{3, 7, 33, 50})) << Show(r);
  EXPECT_EQ(sEngine.searches, 0);
}

TEST_F(AutoCrop, AFailedOrEmptySearchTakesTheWholePreviewLessOne) {
  Put(PhotoOnPaper());
  // The product: no engine, block selection answers an error.
  Rect r{0, 0, 0, 0};
  EXPECT_NE(w->NewAutoCrop(r), 0);
  EXPECT_TRUE(Same(r, Rect{0, 0, 39, 59})) << Show(r);

  UseEngineDoubles();
  sEngine.blocks = {};
  r = Rect{0, 0, 0, 0};
  EXPECT_EQ(w->NewAutoCrop(r), 0);
  EXPECT_TRUE(Same(r, Rect{0, 0, 39, 59})) << Show(r);

  sEngine.blocks = {TRect<double>(5, 5, 30, 20), TRect<double>(35, 2, 55, 15)};
  sEngine.searchResult = -20071;
  r = Rect{0, 0, 0, 0};
  EXPECT_EQ(w->NewAutoCrop(r), -20071);
  EXPECT_TRUE(Same(r, Rect{0, 0, 39, 59})) << Show(r);

  // Without a preview image there is nothing to crop.
  std::unique_ptr<CImage> gone(CVellumixUITestAccess::Preview(w));
  CVellumixUITestAccess::SetPreview(w, nullptr);
  view->SetImage(nullptr);
  const Rect none = w->DoApplyAutoCrop(Rect{1, 2, 30, 40});
  EXPECT_TRUE(EmptyRect(&none));
}

// ---- The tool ----

TEST_F(AutoCrop, TheToolSetsTheTrimmedCropOrNoneBelowTheMinimumOnAFreeSize) {
  ChooseSize(false);
  Put(PhotoOnPaper());
  LeaveCrop(Rect{2, 10, 38, 50});
  w->OnAutoCropTool();
  EXPECT_TRUE(Same(ViewCrop(), Rect{9, 17, 30, 44})) << Show(ViewCrop());

  // A crop 13 pixels wide at 75 dpi is 52 at 300 and stays; 12 are 48, at
  // the minimum, and the crop goes.
  std::vector<std::unique_ptr<CImage>> earlier;
  for (long columns : {14L, 13L}) {
    earlier.emplace_back(CVellumixUITestAccess::Preview(w));
    Put(Painted(60, 40, [columns](long x, long y, UInt8 rgb[3]) {
      const bool photo = x >= 10 && x < 10 + columns && y >= 5 && y < 35;
      Fill(rgb, photo ? 0 : 255, photo ? 0 : 255, 255);
    }));
    LeaveCrop(Rect{1, 1, 39, 59});
    w->OnAutoCropTool();
    const Rect crop = ViewCrop();
    if (columns == 14)
      EXPECT_TRUE(Same(crop, Rect{5, 10, 34, 23})) << Show(crop);
    else
      EXPECT_TRUE(EmptyRect(&crop)) << Show(crop);
  }
}

TEST_F(AutoCrop, KeptProportionsDoNotBendTheFoundCropAndStayOn) {
  ChooseSize(false);
  Put(PhotoOnPaper());
  LPane* keep = w->FindPaneByID(Fcc("KPro"));
  ASSERT_NE(keep, nullptr);
  const bool visible = keep->IsVisible();
  {
    StStopBroadcaster quiet(dynamic_cast<LBroadcaster*>(keep));
    keep->SetValue(1);
  }
  LeaveCrop(Rect{2, 10, 38, 50});
  w->OnAutoCropTool();
  EXPECT_TRUE(Same(ViewCrop(), Rect{9, 17, 30, 44})) << Show(ViewCrop());
  EXPECT_EQ(UUI::GetValue(w, Fcc("KPro")), 1);
  EXPECT_EQ(bool(keep->IsVisible()), visible);
  EXPECT_EQ(w->GetDisableUpdateCount()->Get(), 0);
}

TEST_F(AutoCrop, OnAFixedSizeTheToolHandsTheCropToThePanelsRatio) {
  ChooseSize(true);
  COutputSizeItem* item = w->GetOutputSizeItem(nullptr, nullptr);
  ASSERT_NE(item, nullptr);
  Put(PhotoOnPaper());
  LeaveCrop(Rect{2, 10, 38, 50});
  w->OnAutoCropTool();
  TRect<double> crop;
  view->GetCropRect(crop);
  ASSERT_FALSE(crop.IsEmpty());
  double width = 0, height = 0;
  ASSERT_TRUE(w->GetOutputDimension(kUnitPixels, width, height, nullptr));
  EXPECT_NEAR(crop.Width() / crop.Height(), width / height, 0.05)
      << "crop " << crop.Width() << " x " << crop.Height();
}

// ---- On the emulated scanner ----

// The window as a first start builds it previews the glass at once.
class GlassAutoCrop : public MainWindowTest {};

TEST_F(GlassAutoCrop, WithTheEngineMissingAPreviewEndsWithTheWholePreviewLessOne) {
  SetCap(kCapPreviewCropType, 0);
  SetCap(kCapPreviewType, 0);
  ASSERT_NE(Build(), nullptr);
  SetCap(ICAP_LIGHTPATH, 0);
  auto done = [&] {
    CImage* preview = Preview::Preview(w);
    return preview && preview->GetImageHeight() == preview->GetHeight() && w->IsEnabled() &&
           !LWindow::FindWindowByID(kProgressID);
  };
  for (int pass = 0; pass < 20000 && !done(); ++pass) {
    s->Pump(1);
    CThread::Yield();
  }
  ASSERT_TRUE(done());
  CImage* preview = Preview::Preview(w);
  const Rect expected{0, 0, SInt16(preview->GetHeight() - 1), SInt16(preview->GetWidth() - 1)};
  Rect crop;
  CVellumixUITestAccess::MainView(w)->GetCropRect(crop);
  EXPECT_TRUE(Same(crop, expected)) << Show(crop) << " for " << Show(expected);

  // A crop drawn inside the glass is trimmed to the chart, whose edge lies a
  // few pixels in from the glass's on every side.
  CImageView* view = CVellumixUITestAccess::MainView(w);
  const Rect drawn{2, 2, SInt16(expected.bottom - 1), SInt16(expected.right - 1)};
  view->SetCropRect(drawn, true);
  w->OnAutoCropTool();
  view->GetCropRect(crop);
  EXPECT_TRUE(crop.top > drawn.top + 1 && crop.left > drawn.left + 1 &&
              crop.bottom < drawn.bottom - 1 && crop.right < drawn.right - 1)
      << Show(crop);
  EXPECT_TRUE(crop.top < 20 && crop.left < 20 && crop.bottom > expected.bottom - 20 &&
              crop.right > expected.right - 20)
      << "the chart stays whole: " << Show(crop);
}

}  // namespace
