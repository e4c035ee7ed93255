// A view that draws itself and its subpanes into an offscreen world first
// and then copies the part its frame reveals onto the window in one step,
// so what it shows never appears half drawn. When no world can be made it
// draws straight onto the window.
#pragma once

#include "platform/classlib/LView.h"

class LOffscreenView : public LView {
 public:
  static constexpr ClassIDT class_ID = Fcc("offv");

  explicit LOffscreenView(LStream* inStream) : LView(inStream) {}

  void Draw(RgnHandle inSuperDrawRgn) override;
};
