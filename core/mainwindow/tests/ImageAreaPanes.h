// The panes of the window's image area "Imge", which the window moves and
// resizes when it lays the preview out again.
#pragma once

#include <vector>

#include "core/uikit/CRuler.h"
#include "platform/classlib/LPane.h"
#include "platform/classlib/LView.h"

// Where a pane sits inside its superview: top and left from the superview's
// top-left corner, bottom and right from its bottom-right corner.
inline Rect InsetInImageArea(const LPane* pane) {
  Rect frame{}, area{};
  pane->CalcPortFrameRect(frame);
  if (const LView* super = pane->GetSuperView()) super->CalcPortFrameRect(area);
  return Rect{SInt16(frame.top - area.top), SInt16(frame.left - area.left),
              SInt16(frame.bottom - area.bottom), SInt16(frame.right - area.right)};
}

// The rulers the window placed in its image area.
inline std::vector<CRuler*> RulersInImageArea(LView* window) {
  std::vector<CRuler*> rulers;
  auto* area = window ? dynamic_cast<LView*>(window->FindPaneByID(Fcc("Imge"))) : nullptr;
  if (!area) return rulers;
  const TArray<LPane*>& panes = area->GetSubPanes();
  for (ArrayIndexT n = 1; n <= panes.GetCount(); ++n) {
    LPane* pane = nullptr;
    if (panes.FetchItemAt(n, pane)) {
      if (auto* ruler = dynamic_cast<CRuler*>(pane)) rulers.push_back(ruler);
    }
  }
  return rulers;
}
