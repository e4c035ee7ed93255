// The scanning window's frame and panes without the controller's set-up,
// which needs a scanner: for the benchmarks of its layout, drawing and files.
#pragma once

#include "core/mainwindow/CVellumixUI.h"
#include "platform/classlib/URegistrar.h"

class CVellumixUIFrameOnly : public CVellumixUI {
 public:
  static constexpr ResIDT kLayoutID = 128;
  explicit CVellumixUIFrameOnly(LStream* inStream) : CVellumixUI(inStream) {}
  void FinishCreateSelf() override { LWindow::FinishCreateSelf(); }

  // Makes the window under top; its pages are bare views.
  static CVellumixUI* Make(LCommander* top) {
    RegisterClassID_(CVellumixUIFrameOnly, CVellumixUI::class_ID);
    RegisterClassID_(LView, Fcc("PgSm"));
    RegisterClassID_(LView, Fcc("PgAd"));
    RegisterClassID_(LView, Fcc("AdSV"));
    return dynamic_cast<CVellumixUI*>(LWindow::CreateWindow(kLayoutID, top));
  }
};
