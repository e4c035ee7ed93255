// The scanning window's frame and panes without the controller's set-up,
// which needs a scanner: what a window benchmark measures is the layout, the
// drawing and the panel code that runs on them.
#pragma once

#include "core/mainwindow/CVellumixUI.h"

namespace bench {

constexpr ResIDT kMainWindowID = 128;

class FrameOnly : public CVellumixUI {
 public:
  explicit FrameOnly(LStream* inStream) : CVellumixUI(inStream) {}
  void FinishCreateSelf() override { LWindow::FinishCreateSelf(); }
};

}  // namespace bench
