// A titled group box: a tab carrying the title in white bold, a band of the
// tab's colour across the top, a white content area and a bottom strip of
// the same colour, rounded at the tab's top corners and the strip's bottom
// ones, with a soft shadow to the right and below while the view is enabled
// and active. Greyed over while it is disabled or inactive.
//
// The kit offers it; no window of the driver uses it, so it is not
// registered with the class registrar.
#pragma once

#include "platform/classlib/LView.h"
#include "platform/quickdraw/QuickDraw.h"

class CSimpleView : public LView {
 public:
  static constexpr ClassIDT class_ID = Fcc("SmpV");
  // The tab is the bold title's width and this much more; the title is
  // centred between margins of half of it.
  static constexpr SInt16 kTabExtra = 60;
  static constexpr SInt16 kTabHeight = 18;
  static constexpr SInt16 kBandHeight = 24;
  static constexpr SInt16 kStripHeight = 6;
  static constexpr SInt16 kShadow = 2;

  // The view's layout fields, then the band colour (red, green, blue) and
  // the title.
  explicit CSimpleView(LStream* inStream);
  ~CSimpleView() override;

  StringPtr GetDescriptor(Str255 outDescriptor) const override;
  void SetDescriptor(ConstStringPtr inDescriptor) override;
  void ApplyForeAndBackColors() const override;

  // The drawing frame (the local frame less the shadow's room) and the
  // title tab within it.
  void CalcDrawFrame(Rect& outFrame) const;
  void CalcTitleTab(Rect& outTab) const;

 protected:
  void DrawSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;

 private:
  // The box's outline over the drawing frame, into ioOutline.
  void MakeOutline(RgnHandle ioOutline) const;

  Str255 mTitle;
  RGBColor mBandColor;
};
