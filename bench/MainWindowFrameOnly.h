// The scanning window's frame and panes without the controller's set-up,
// which needs a scanner: what a window benchmark measures is the layout, the
// drawing, the files and the panel code that runs on them.
#pragma once

#include "core/mainwindow/CVellumixUI.h"
#include "platform/classlib/URegistrar.h"

namespace bench {

constexpr ResIDT kMainWindowID = 128;

class FrameOnly : public CVellumixUI {
 public:
  explicit FrameOnly(LStream* inStream) : CVellumixUI(inStream) {}
  void FinishCreateSelf() override { LWindow::FinishCreateSelf(); }

  // Makes the window under top; its pages are bare views.
  static CVellumixUI* Make(LCommander* top) {
    RegisterClassID_(FrameOnly, CVellumixUI::class_ID);
    RegisterClassID_(LView, Fcc("PgSm"));
    RegisterClassID_(LView, Fcc("PgAd"));
    RegisterClassID_(LView, Fcc("AdSV"));
    return dynamic_cast<CVellumixUI*>(LWindow::CreateWindow(kMainWindowID, top));
  }
};

}  // namespace bench
