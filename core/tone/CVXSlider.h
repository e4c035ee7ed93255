// The horizontal slider of the tone windows. It draws only its thumb, an
// icon, over what the window shows behind it, maps the thumb's position to
// a value, and broadcasts its pane id while dragged: with a pointer to the
// value at each step, with null when the drag ends. Layout class "VXSd";
// the layout adds minimum, maximum and value.
#pragma once

#include "platform/MacTypes.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LView.h"
#include "platform/quickdraw/Icons.h"

class LStream;

class CVXSlider : public LView, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = Fcc("VXSd");
  static constexpr long kThumbIconID = 20108;

  explicit CVXSlider(LStream* inStream);
  ~CVXSlider() override;

  // Stores the value as given (no clamping, no broadcast) and draws it.
  void SetValue(SInt32 inValue) override;
  SInt32 GetValue() const override { return SInt32(mValue); }
  long GetMinValue() const { return mMinimum; }
  long GetMaxValue() const { return mMaximum; }

  // The handle of a value: 15 pixels around its position, the frame's
  // height.
  void GetHandleRect(Rect& outRect, long value) const;
  // The value at a horizontal position, within minimum..maximum.
  long DPtoLP(long x) const;
  // The horizontal position of a value.
  long LPtoDP(long value) const;

  void StartTrack(const Point& inPoint);
  void ContinueTrack(const Point& inPoint);
  void EndTrack(const Point& inPoint);

 protected:
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void DrawSelf() override;
  // Throws the memory error (-108 when none is reported) without icon 20108.
  void FinishCreateSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;

 private:
  // The 16 x 16 thumb: widened right for hit tests, and for drawing too
  // unless that leaves the frame.
  Rect ThumbRect(bool forDrawing) const;
  void SetTransform(IconTransformType transform);

  bool mTracking = false;
  IconRef mThumbIcon = nullptr;  // the registry owns it
  long mValue = 0;
  long mMinimum = 0;
  long mMaximum = 0;
  IconTransformType mTransform = kTransformNone;
};
