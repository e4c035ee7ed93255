// Control implementations that the kit draws itself, in its own plain look,
// rather than as a system control: they read the enabled and active states
// of their pane and may give it colours of their own.
#pragma once

#include "platform/classlib/LControl.h"

class LGAControlImp : public LControlImp {
 public:
  static constexpr ClassIDT class_ID = Fcc("gact");

  explicit LGAControlImp(LStream* inStream = nullptr);

  Boolean IsEnabled() const;
  Boolean IsActive() const;
  // The pane's frame in its local coordinates (its own: the pane is a view).
  void CalcLocalControlRect(Rect& outRect) const;

  // The colours the pane draws with; by default its superview's.
  Boolean GetForeAndBackColors(RGBColor* outFore, RGBColor* outBack) const override;
  virtual void ApplyForeAndBackColors() const;
};
