// Little arrows: a control whose upper half raises the value by one and
// lower half lowers it by one. Pressing an arrow steps at once and then
// once more for every moment the button stays down on it, so holding it
// repeats; each step that changes the value broadcasts the value message
// with the new value. The value stays within the minimum and maximum.
#pragma once

#include "platform/classlib/LControl.h"

class LLittleArrows : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = Fcc("larr");
  explicit LLittleArrows(LStream* inStream) : LControlPane(inStream) {}

 protected:
  SInt16 FindHotSpot(Point local) const override;
  Boolean PointInHotSpot(Point local, SInt16 hotSpot) const override;
  Boolean TrackHotSpot(SInt16 hotSpot, Point local, EventModifiers modifiers) override;
  void HotSpotAction(SInt16 hotSpot, Boolean currInside, Boolean prevInside) override;
  void HotSpotResult(SInt16 hotSpot) override;
  void DrawSelf() override;
  // The arrow's half of the frame, in local coordinates.
  void CalcArrowRect(SInt16 hotSpot, Rect& outRect) const;

  SInt16 mPushedPart = 0;  // drawn pushed while tracked
};
