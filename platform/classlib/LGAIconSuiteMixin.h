// A control's icon suite in the kit's own looks: the suite loaded from an
// 'icns' id, the transform it is plotted with and the size it is plotted
// at. The control places it (CalcLocalIconRect, CalcIconLocation).
#pragma once

#include "platform/MacTypes.h"
#include "platform/classlib/ClassLibTypes.h"
#include "platform/quickdraw/Icons.h"
#include "platform/quickdraw/QuickDraw.h"

class LGAIconSuiteMixin {
 public:
  static constexpr SDimension16 kMiniIconSize{16, 12};
  static constexpr SDimension16 kSmallIconSize{16, 16};

  LGAIconSuiteMixin() = default;
  virtual ~LGAIconSuiteMixin();
  LGAIconSuiteMixin(const LGAIconSuiteMixin&) = delete;
  LGAIconSuiteMixin& operator=(const LGAIconSuiteMixin&) = delete;

  Handle GetIconSuiteH() const { return mIconSuiteH; }
  ResIDT GetIconResourceID() const { return mIconResID; }
  // Loads the suite of that id in place of the one held; 0, or an id with
  // no icon, leaves no suite.
  void SetIconResourceID(ResIDT inID);
  IconTransformType GetIconTransform() const { return mTransform; }
  void SetIconTransform(IconTransformType inTransform) { mTransform = inTransform; }
  SDimension16 GetIconSize() const { return mIconSize; }
  void SetIconSize(SDimension16 inSize) { mIconSize = inSize; }

  virtual void CalcLocalIconRect(Rect& outRect) = 0;
  virtual void CalcIconLocation(Point& outLocation) = 0;

 protected:
  // Plots the suite into CalcLocalIconRect with the transform.
  void PlotIconSuiteIn(const Rect& inRect) const;

  Handle mIconSuiteH = nullptr;
  ResIDT mIconResID = 0;
  IconTransformType mTransform = kTransformNone;
  SDimension16 mIconSize = kSmallIconSize;
};
