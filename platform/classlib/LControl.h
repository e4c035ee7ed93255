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
// A control is a view, so an implementation may give it subpanes (a tabs
// control's tabs). A plain control works in its superview's local
// coordinates, as any pane; a control view (SetOwnCoordinates) in its own,
// which start at its frame's top left.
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

#include "platform/classlib/LView.h"
#include "platform/windowmgr/Controls.h"

// A control's fields when it is made in code.
struct SControlInfo {
  MessageT valueMessage = msg_Nothing;
  SInt32 value = 0;
  SInt32 minValue = 0;
  SInt32 maxValue = 0;
};

class LControl : public LView, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = Fcc("ctrl");

  LControl();
  explicit LControl(LStream* inStream);
  // A control made in code, as a layout with those fields would make it.
  LControl(const SPaneInfo& inPaneInfo, const SControlInfo& inControlInfo);
  LControl(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo,
           const SControlInfo& inControlInfo);

  SInt32 GetValue() const override { return mValue; }
  Boolean HasOwnCoordinates() const { return mOwnCoordinates; }
  void PortToLocalPoint(Point& ioPoint) const override;
  void LocalToPortPoint(Point& ioPoint) const override;
  void SetValue(SInt32 value) override;
  // Steps the value by delta (clamped).
  virtual void IncrementValue(SInt32 delta);
  // Sets the value without broadcasting, refreshing or telling an
  // implementation: for implementations that keep the value in step.
  void StoreValue(SInt32 value) { mValue = value; }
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
  // The end of a track, before the hot spot's last HotSpotAction: a control
  // still sees the look the press gave it.
  virtual void DoneTracking(SInt16 /*hotSpot*/, Boolean /*goodTrack*/) {}
  virtual void HotSpotResult(SInt16 hotSpot);

  // Called before anything is placed inside: a control view.
  void SetOwnCoordinates() { mOwnCoordinates = true; }

  SInt32 mValue = 0;
  SInt32 mMinValue = 0;
  SInt32 mMaxValue = 0;
  MessageT mValueMessage = msg_Nothing;
  Boolean mOwnCoordinates = false;
};

class LControlPane;

namespace kit {
// The standard handling of the control-draw and control-track events (kit
// internals, lent to the Carbon event layer).
OSStatus HandleStandardControlEvent(EventRef event);
// The control under a global point, or null.
ControlRef ControlAt(WindowRef window, Point globalPoint);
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

  // The pane tells its implementation. SetValue runs before the pane takes
  // the value (clamped, broadcast), PostSetValue after it.
  virtual void SetValue(SInt32 /*value*/) {}
  virtual void PostSetValue() {}
  virtual void SetMinValue(SInt32 /*minValue*/) {}
  virtual void SetMaxValue(SInt32 /*maxValue*/) {}
  virtual void FinishCreateSelf() {}
  // After the pane's hot spot was released inside: false lets the pane's
  // own result run.
  virtual Boolean HotSpotResult(SInt16 /*hotSpot*/) { return false; }

 protected:
  LControlPane* mControlPane = nullptr;
  ControlRef mMacControl = nullptr;
  SInt16 mControlKind = 0;
};

class LControlPane : public LControl {
 public:
  static constexpr ClassIDT class_ID = Fcc("cpan");

  explicit LControlPane(LStream* inStream);
  // As above, with the implementation named by impID instead of the
  // layout's (a class that always uses its own).
  LControlPane(LStream* inStream, ClassIDT impID);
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

  // Each goes to the implementation first (see LControlImp).
  void SetValue(SInt32 value) override;
  void SetMinValue(SInt32 minValue) override;
  void SetMaxValue(SInt32 maxValue) override;

 protected:
  void DrawSelf() override;
  void HotSpotAction(SInt16 hotSpot, Boolean currInside, Boolean prevInside) override;
  Boolean TrackHotSpot(SInt16 hotSpot, Point local, EventModifiers modifiers) override;
  SInt16 FindHotSpot(Point local) const override;
  Boolean PointInHotSpot(Point local, SInt16 hotSpot) const override;
  void ClickSelf(const SMouseDownEvent& mouseDown) override;
  void HotSpotResult(SInt16 hotSpot) override;
  void FinishCreateSelf() override;

  // A control view: its own coordinates from before its implementation is
  // made.
  struct ControlView {};
  LControlPane(LStream* inStream, ClassIDT impID, ControlView);
  // A control view made in code: the implementation impID is made and told
  // the kind, title and text traits.
  LControlPane(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo,
               const SControlInfo& inControlInfo, ClassIDT impID, SInt16 controlKind,
               ConstStringPtr title, ResIDT textTraitsID, ControlView);

  LControlImp* mControlImp = nullptr;
  SInt16 mControlKind = 0;
  std::string mTitle;

 private:
  friend OSStatus kit::HandleStandardControlEvent(EventRef event);
  void MakeImp(LStream* inStream, ClassIDT ownImpID);
  static LControlImp* NewImp(ClassIDT impID);
};
