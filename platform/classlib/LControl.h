// Controls as models: a value within a minimum and a maximum, a value
// message, a descriptor and hot spots.
//
// SetValue clamps to [min, max]; when the value changes the control
// broadcasts its value message with a pointer to the new value (a 32-bit
// value). A click tracks the hot spot under the mouse with the mouse
// timeline and, when released inside it, runs HotSpotResult (a push button
// broadcasts, a check box toggles). SimulateHotSpotClick does the same
// without the mouse, for keys; it does nothing to a disabled control.
//
// LControlPane holds a control implementation, made by the registrar from
// its implementation id with an empty stream and then told the pane and
// the rest of the layout (Init); the implementation owns the window list's
// control (GetMacControl), whose kind gives the hot spot. Data tags set on
// the pane go to the implementation, which keeps them on its control unless
// it models them itself.
//
// A pane with a control is drawn and tracked through the control's event
// target: drawing sends the control-draw event (4) and a click the
// control-track event (51, with the hot spot as part code), so handlers on
// the control, its window or the application see them first; the standard
// handling, reached when every handler passed the event on, draws or
// tracks the pane through the class library.
#pragma once

#include <string>

#include "platform/classlib/LPane.h"
#include "platform/windowmgr/Controls.h"

class LControl : public LPane, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = Fcc("ctrl");

  LControl();
  explicit LControl(LStream* inStream);

  SInt32 GetValue() const override { return mValue; }
  void SetValue(SInt32 value) override;
  SInt32 GetMinValue() const { return mMinValue; }
  virtual void SetMinValue(SInt32 minValue);
  SInt32 GetMaxValue() const { return mMaxValue; }
  virtual void SetMaxValue(SInt32 maxValue);
  MessageT GetValueMessage() const { return mValueMessage; }
  void SetValueMessage(MessageT message) { mValueMessage = message; }

  virtual void BroadcastValueMessage();
  virtual void SimulateHotSpotClick(SInt16 hotSpot);

 protected:
  void ClickSelf(const SMouseDownEvent& mouseDown) override;
  // 0 when the point (local) is in no hot spot.
  virtual SInt16 FindHotSpot(Point local) const;
  virtual Boolean PointInHotSpot(Point local, SInt16 hotSpot) const;
  // Follows the mouse while the button is down; true when released inside.
  virtual Boolean TrackHotSpot(SInt16 hotSpot, Point local, EventModifiers modifiers);
  virtual void HotSpotAction(SInt16 /*hotSpot*/, Boolean /*currInside*/, Boolean /*prevInside*/) {}
  virtual void HotSpotResult(SInt16 hotSpot);

  SInt32 mValue = 0;
  SInt32 mMinValue = 0;
  SInt32 mMaxValue = 0;
  MessageT mValueMessage = msg_Nothing;
};

class LControlPane;

namespace kit {
// The standard handling of the control-draw and control-track events (kit
// internals, called by the Carbon event layer).
OSStatus HandleStandardControlEvent(EventRef event);
}  // namespace kit

class LControlImp {
 public:
  static constexpr ClassIDT class_ID = Fcc("ictl");

  explicit LControlImp(LStream* inStream = nullptr);
  virtual ~LControlImp();
  LControlImp(const LControlImp&) = delete;
  LControlImp& operator=(const LControlImp&) = delete;

  // Reads what the implementation's own layout fields hold (none for the
  // kit's) and makes its control.
  virtual void Init(LControlPane* pane, LStream* layoutStream);
  virtual void Init(LControlPane* pane, SInt16 controlKind, ConstStringPtr title = nullptr,
                    ResIDT textTraitsID = 0, SInt32 refCon = 0);

  LControlPane* GetControlPane() const { return mControlPane; }
  ControlRef GetMacControl() const { return mMacControl; }
  SInt16 GetControlKind() const { return mControlKind; }
  virtual SInt16 FindHotSpot(Point local) const;
  virtual Boolean PointInHotSpot(Point local, SInt16 hotSpot) const;
  // Draws the control of its kind into the pane's focused frame (the kinds
  // of the kit's standard controls; other kinds draw nothing).
  virtual void DrawSelf();

  // Throws the control data call's error (errDataNotSupported for a tag that
  // was never set, errDataSizeMismatch for a record of the wrong size).
  virtual void SetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inDataSize, void* inDataPtr);
  virtual void GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize, void* inBuffer,
                          Size* outDataSize = nullptr) const;
  // The pane's tracking: the hot spot entered (inCurrInside) or left, and
  // the end of a click, released inside it (inGoodTrack) or not.
  virtual void HotSpotAction(SInt16 /*inHotSpot*/, Boolean /*inCurrInside*/,
                             Boolean /*inPrevInside*/) {}
  virtual void DoneTracking(SInt16 /*inHotSpot*/, Boolean /*inGoodTrack*/) {}
  // The pane's colours; false leaves them to the pane's superview.
  virtual Boolean GetForeAndBackColors(RGBColor* /*outForeColor*/,
                                       RGBColor* /*outBackColor*/) const {
    return false;
  }

 protected:
  LControlPane* mControlPane = nullptr;
  ControlRef mMacControl = nullptr;
  SInt16 mControlKind = 0;
};

class LControlPane : public LControl {
 public:
  static constexpr ClassIDT class_ID = Fcc("cpan");

  // A non-zero inImpID replaces the implementation id the layout gives.
  explicit LControlPane(LStream* inStream, ClassIDT inImpID = 0);
  ~LControlPane() override;

  LControlImp* GetControlImp() const { return mControlImp; }
  ControlRef GetMacControl() const { return mControlImp ? mControlImp->GetMacControl() : nullptr; }
  SInt16 GetControlKind() const { return mControlKind; }

  StringPtr GetDescriptor(Str255 outDescriptor) const override;
  void SetDescriptor(ConstStringPtr text) override;
  void Draw(RgnHandle inSuperDrawRgn) override;

  virtual void SetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inDataSize, void* inDataPtr);
  virtual void GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize, void* inBuffer,
                          Size* outDataSize = nullptr) const;

  void GetForeAndBackColors(RGBColor* outFore, RGBColor* outBack) const override;

 protected:
  void DrawSelf() override;
  void HotSpotAction(SInt16 hotSpot, Boolean currInside, Boolean prevInside) override;
  Boolean TrackHotSpot(SInt16 hotSpot, Point local, EventModifiers modifiers) override;
  SInt16 FindHotSpot(Point local) const override;
  Boolean PointInHotSpot(Point local, SInt16 hotSpot) const override;
  void ClickSelf(const SMouseDownEvent& mouseDown) override;

  LControlImp* mControlImp = nullptr;
  SInt16 mControlKind = 0;
  std::string mTitle;

 private:
  friend OSStatus kit::HandleStandardControlEvent(EventRef event);
};
