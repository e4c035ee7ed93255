/*
 * Answers a control's questions about state, frame and colours from its pane; with no pane it
 * reports disabled, inactive, an empty rectangle and black on white.
 */
#include "platform/classlib/LGAControlImp.h"

#include "platform/quickdraw/QuickDraw.h"

LGAControlImp::LGAControlImp(LStream* inStream) : LControlImp(inStream) {}

Boolean LGAControlImp::IsEnabled() const { return mControlPane && mControlPane->IsEnabled(); }

Boolean LGAControlImp::IsActive() const { return mControlPane && mControlPane->IsActive(); }

void LGAControlImp::CalcLocalControlRect(Rect& outRect) const {
  outRect = {0, 0, 0, 0};
  if (mControlPane) mControlPane->CalcLocalFrameRect(outRect);
}

Boolean LGAControlImp::GetForeAndBackColors(RGBColor* outFore, RGBColor* outBack) const {
  if (mControlPane) {
    // The qualified call bypasses virtual dispatch, so an override in the pane's own class is not
    // run.
    mControlPane->LPane::GetForeAndBackColors(outFore, outBack);  // the superview's
    return true;
  }
  if (outFore) *outFore = RGBColor{0, 0, 0};
  if (outBack) *outBack = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  return true;
}

// Asks through the virtual getter, so a subclass overriding only that also changes what is set
// here.
void LGAControlImp::ApplyForeAndBackColors() const {
  RGBColor fore, back;
  GetForeAndBackColors(&fore, &back);
  RGBForeColor(&fore);
  RGBBackColor(&back);
}
