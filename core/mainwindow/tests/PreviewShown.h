// The scanning window with a preview a test puts in its main view: the
// window owns the preview and the fixture deletes it at the end.
#pragma once

#include "core/image/CImage.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/uikit/CImageView.h"

class PreviewShownTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_NE(Build(), nullptr);
    view = CVellumixUITestAccess::MainView(w);
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    if (w) {
      if (view) view->SetImage(nullptr);
      delete CVellumixUITestAccess::Preview(w);
      CVellumixUITestAccess::SetPreview(w, nullptr);
      CVellumixUITestAccess::SetPreviewPresent(w, false);
      CVellumixUITestAccess::SetZoom(w, 0);
    }
    MainWindowTest::TearDown();
  }
  // The window shows this image as its preview.
  void Show(CImage* image) {
    CVellumixUITestAccess::SetPreview(w, image);
    view->SetImage(image);
  }

  CImageView* view = nullptr;
};
