// What the panel's scale limit does once a preview shows: a free-size image
// above the scale's resolution limit is scaled back to 100 %, where cropping
// is available.

#include <gtest/gtest.h>

#include "core/advanced/tests/AdvMainTestAccess.h"
#include "core/mainwindow/tests/CropTestAccess.h"
#include "core/uikit/CImageView.h"

namespace {

constexpr UInt32 kFree = 0x4B000001;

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
    ui::ClearReachedNotYetBuilt();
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

  CImage image{Rect{0, 0, 3600, 2600}, 300, 8, 3, 0, kImageReflective, 0};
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

}  // namespace
