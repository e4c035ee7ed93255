// Where a pane sits inside its superview, which the window may move and
// resize when it lays the preview out again.
#pragma once

#include "platform/classlib/LPane.h"
#include "platform/classlib/LView.h"

// Top and left from the superview's top-left corner; bottom and right from
// its bottom-right corner.
inline Rect InsetInImageArea(const LPane* pane) {
  Rect frame{}, area{};
  pane->CalcPortFrameRect(frame);
  if (const LView* super = pane->GetSuperView()) super->CalcPortFrameRect(area);
  return Rect{SInt16(frame.top - area.top), SInt16(frame.left - area.left),
              SInt16(frame.bottom - area.bottom), SInt16(frame.right - area.right)};
}
