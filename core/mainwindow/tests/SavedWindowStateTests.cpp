// A preview file written for a preview that is present but has no pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mainwindow/PreviewFile.h"
#include "core/mainwindow/UserFiles.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CImageView.h"

namespace {

class SavedWindowState : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_NE(Build(), nullptr);
    // Enabled without its window, the driver would save nothing.
    SetCap(kCapUIOffMode, 0);
  }
  void TearDown() override {
    if (w) CVellumixUITestAccess::SetPreviewPresent(w, false);
    MainWindowTest::TearDown();
  }
};

// A preview that is present without pixels is written as a placeholder
// image of the preview resolution, leading and again as the one view's
// image, which carries the crop shown.
TEST_F(SavedWindowState, APreviewWithoutPixelsIsWrittenAsAPlaceholderTwice) {
  CImageView* view = CVellumixUITestAccess::MainView(w);
  ASSERT_NE(view, nullptr);
  CVellumixUITestAccess::SetPreviewPresent(w, true);
  view->SetCropRect(TRect<double>(2, 3, 30, 40), false);
  TRect<double> crop;
  view->GetCropRect(crop);
  w->SavePreviewImage(1);

  FSSpec location;
  ASSERT_EQ(ui::UserFileLocation(ui::kPreviewFile1Name, &location), noErr);
  ui::SPreviewFileContents read;
  ASSERT_EQ(ui::ReadPreviewFile(location, 8, &read), noErr);
  EXPECT_EQ(read.head.imageCount, 1u);
  EXPECT_EQ(read.head.leadingImage, 1);
  ASSERT_EQ(read.images.size(), 2u);
  for (const auto& image : read.images) {
    EXPECT_EQ(image->GetWidth(), 0);
    EXPECT_EQ(image->GetHeight(), 0);
  }
  EXPECT_EQ(read.images[1]->GetSelectInfo(), crop);
  EXPECT_EQ(CVellumixUITestAccess::Preview(w), nullptr) << "the placeholder is the file's only";
}

}  // namespace
