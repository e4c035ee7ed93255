// The frame around the main window's preview area ("PFrV"): a sunken bevel
// with a dark line inside it on a grey ground, and, while a single preview
// shows (its scroller "ImgS" visible), a thin frame with a drop shadow
// around the image area "Imge". The bevel shows only while the frame is
// active and enabled; otherwise the window shows through the outer ring
// and the line is grey.
#pragma once

#include "platform/classlib/LView.h"

class CPreviewFrame : public LView {
 public:
  static constexpr ClassIDT class_ID = Fcc("PFrV");
  static constexpr PaneIDT kImageAreaID = Fcc("Imge");
  static constexpr PaneIDT kImageScrollerID = Fcc("ImgS");

  explicit CPreviewFrame(LStream* inStream);

  void ApplyForeAndBackColors() const override;
  void GetForeAndBackColors(RGBColor* outFore, RGBColor* outBack) const override;

 protected:
  void DrawSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;
};
