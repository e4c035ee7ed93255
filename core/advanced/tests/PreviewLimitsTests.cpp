// What the panel's scale limit and the simple page's swap button do once a
// preview shows: a free-size image above the scale's resolution limit is
// scaled back to 100 %, the swap button is offered only for a fixed size
// that fits the preview, where cropping is available, and a size the menu
// lacks falls back to the free size with its default crop.

#include <gtest/gtest.h>

#include "core/advanced/tests/AdvMainTestAccess.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/tests/CropTestAccess.h"
#include "core/uikit/CImageView.h"

namespace {

constexpr UInt32 kFree = 0x4B000001;
constexpr UInt32 kA4 = 0x43000100;

class PreviewLimits : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    if (HasFatalFailure()) return;
    BuildPanel();
    if (HasFatalFailure()) return;
    BuildOutputSizeMenu();
    if (HasFatalFailure()) return;
    SetValue(ICAP_LIGHTPATH, 0);
    SetValue(kCapThumbnail, 0);
    SetValue(ICAP_XRESOLUTION, 300);
    CVellumixUICropTestAccess::SetPreviewDPI(w, 300);
    view = CVellumixUITestAccess::MainView(w);
    ASSERT_NE(view, nullptr);
    image.SetPurItemID(purpose->GetItemID());
    view->SetImage(&image);
    CVellumixUITestAccess::SetPreview(w, &image);
  }
  void TearDown() override {
    if (view) view->SetImage(nullptr);
    if (w) CVellumixUITestAccess::SetPreview(w, nullptr);
    PanelTest::TearDown();
  }
  void Choose(UInt32 id) {
    main->SetCurrentOutputSizeItemID(id);
    image.SetOutItemID(id, false);
    popup->SetValue(w->FindItemFromSimID(popup, id));
  }

  CImage image{Rect{0, 0, 3000, 2400}, 300, 8, 3, 0, kImageReflective, 0};
  CImageView* view = nullptr;
};

TEST_F(PreviewLimits, AFreeSizeImageAboveTheLimitsResolutionIsScaledTo100) {
  struct Case {
    UInt32 resolution, scale;
    bool film;  // on film without a frame: no cropping, nothing changes
    UInt32 after;
  };
  const Case cases[] = {
      {1200, 150, false, 150},
      {4800, 150, false, 100},
      {4800, 50, false, 100},  // below the limit too: the only scale there
      {4800, 150, true, 150},
  };
  Choose(kFree);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.resolution << " dpi, " << c.scale << " %, film " << c.film);
    SetValue(ICAP_LIGHTPATH, 0);
    image.SetScale(c.scale);
    SetValue(kCapScale, c.scale);
    SetValue(ICAP_XRESOLUTION, c.resolution);
    SetValue(kCapFreeResolution, c.resolution);  // the image's output resolution
    SetValue(kCapFAUFreeResolution, c.resolution);
    if (c.film) {
      SetValue(ICAP_LIGHTPATH, 1);
      CVellumixUITestAccess::SetPreview(w, nullptr);
      CVellumixUITestAccess::SetPreviewPresent(w, false);
      ASSERT_FALSE(w->IsAvailableCropMode());
    }
    main->SetScaleMax();
    EXPECT_EQ(image.GetScale(), c.after);
    CVellumixUITestAccess::SetPreview(w, &image);
  }
}

TEST_F(PreviewLimits, TheSwapButtonIsOfferedForAFixedSizeThatFitsWhereCroppingIsAvailable) {
  CPageSimple* simple = w->GetPageSimple();
  ASSERT_NE(simple, nullptr);
  LPane* swap = simple->FindPaneByID(Fcc("sAsp"));
  ASSERT_NE(swap, nullptr);
  struct Case {
    const char* name;
    UInt32 id;
    TRect<double> frame;
    bool film, enabled, refused;
  };
  // The size is tried turned (the swap flag the button asks with): a square
  // frame holds A4 both ways.
  const TRect<double> glass(0, 0, 3600, 3600);
  const Case cases[] = {
      {"A4 on the glass", kA4, glass, false, true, false},
      {"the free size", kFree, glass, false, false, false},
      // 100 x 100 preview pixels hold no A4 at 100 %: refused, the free size
      // comes back.
      {"A4 on a small preview", kA4, TRect<double>(0, 0, 100, 100), false, false, true},
      {"A4 on film without a preview", kA4, glass, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetValue(ICAP_LIGHTPATH, 0);
    CVellumixUITestAccess::SetPreview(w, &image);
    view->SetImage(&image);
    CVellumixUICropTestAccess::SetPreviewFrame(w, c.frame);
    Choose(c.id);
    if (c.film) {
      SetValue(ICAP_LIGHTPATH, 1);
      view->SetImage(nullptr);
      CVellumixUITestAccess::SetPreview(w, nullptr);
      CVellumixUITestAccess::SetPreviewPresent(w, false);
      ASSERT_FALSE(w->IsAvailableCropMode());
    }
    s->Answer(1);  // a refusal's alert
    main->OnCommonOutputSizeItem(w->FindItemFromSimID(popup, c.id), false, false, nullptr, popup,
                                 false, false, false);
    EXPECT_EQ(bool(swap->IsEnabled()), c.enabled);
    EXPECT_EQ(!Shown().empty(), c.refused) << "the refusal is shown";
  }
}

TEST_F(PreviewLimits, AMissingSizeFallsBackToTheFreeSizeAndTheDefaultCrop) {
  CVellumixUICropTestAccess::SetPreviewFrame(w, TRect<double>(0, 0, 2400, 3000));
  // On the glass the free size's default is no crop at all.
  TRect<double> def;
  w->GetNormalDefaultCrop(def);
  const TRect<double> dragged = R(10, 20, 110, 220);
  ASSERT_NE(def, dragged);
  for (bool missing : {false, true}) {
    SCOPED_TRACE(missing);
    Choose(kFree);
    view->SetCropRect(dragged, false);
    if (missing) main->SetCurrentOutputSizeItemID(0x43999999);
    main->BuildPurposeItem(false, false, false, false, false);
    EXPECT_EQ(main->GetCurrentOutputSizeItemID(), kFree);
    TRect<double> crop;
    view->GetCropRect(crop);
    EXPECT_EQ(crop, missing ? def : dragged) << "only a missing size resets the crop";
  }
}

}  // namespace
