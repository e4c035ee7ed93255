#include "platform/classlib/LControl.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/classlib/LException.h"
#include "platform/classlib/LView.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/URegistrar.h"
#include "platform/events/Events.h"
#include "platform/events/KitErrors.h"
#include "platform/events/Session.h"
#include "platform/quickdraw/Regions.h"

LControl::LControl() = default;

LControl::LControl(LStream* inStream) : LView(inStream, PaneFieldsOnly{}) {
  *inStream >> mValue >> mMinValue >> mMaxValue >> mValueMessage;
  if (mMaxValue < mMinValue) mMaxValue = mMinValue;
  mValue = std::clamp(mValue, mMinValue, mMaxValue);
}

LControl::LControl(const SPaneInfo& inPaneInfo, const SControlInfo& inControlInfo)
    : LControl(inPaneInfo, SViewInfo{}, inControlInfo) {}

LControl::LControl(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo,
                   const SControlInfo& info)
    : LView(inPaneInfo, inViewInfo),
      mValue(info.value),
      mMinValue(info.minValue),
      mMaxValue(info.maxValue),
      mValueMessage(info.valueMessage) {
  if (mMaxValue < mMinValue) mMaxValue = mMinValue;
  mValue = std::clamp(mValue, mMinValue, mMaxValue);
}

void LControl::SetValue(SInt32 value) {
  value = std::clamp(value, mMinValue, mMaxValue);
  if (value == mValue) return;
  mValue = value;
  BroadcastValueMessage();
  Refresh();
}

void LControl::PortToLocalPoint(Point& p) const {
  if (mOwnCoordinates) {
    LView::PortToLocalPoint(p);
  } else {
    LPane::PortToLocalPoint(p);
  }
}

void LControl::LocalToPortPoint(Point& p) const {
  if (mOwnCoordinates) {
    LView::LocalToPortPoint(p);
  } else {
    LPane::LocalToPortPoint(p);
  }
}

void LControl::IncrementValue(SInt32 delta) {
  SInt64 v = SInt64{mValue} + delta;
  SetValue(static_cast<SInt32>(std::clamp<SInt64>(v, mMinValue, mMaxValue)));
}

void LControl::SetMinValue(SInt32 minValue) {
  mMinValue = minValue;
  if (mMaxValue < mMinValue) mMaxValue = mMinValue;
  if (mValue < mMinValue) SetValue(mMinValue);
  Refresh();
}

void LControl::SetMaxValue(SInt32 maxValue) {
  mMaxValue = maxValue;
  if (mMinValue > mMaxValue) mMinValue = mMaxValue;
  if (mValue > mMaxValue) SetValue(mMaxValue);
  Refresh();
}

void LControl::BroadcastValueMessage() {
  if (mValueMessage == msg_Nothing) return;
  SInt32 value = mValue;  // listeners may delete the control
  BroadcastMessage(mValueMessage, &value);
}

void LControl::SimulateHotSpotClick(SInt16 hotSpot) {
  if (!IsEnabled()) return;
  HotSpotAction(hotSpot, true, false);
  HotSpotAction(hotSpot, false, true);
  HotSpotResult(hotSpot);
}

void LControl::ClickSelf(const SMouseDownEvent& mouseDown) {
  FocusDraw();
  SInt16 hotSpot = FindHotSpot(mouseDown.whereLocal);
  if (hotSpot > 0 && TrackHotSpot(hotSpot, mouseDown.whereLocal, mouseDown.macEvent.modifiers))
    HotSpotResult(hotSpot);
}

SInt16 LControl::FindHotSpot(Point local) const { return PointInHotSpot(local, 1) ? 1 : 0; }

Boolean LControl::PointInHotSpot(Point local, SInt16) const {
  Rect frame;
  CalcLocalFrameRect(frame);
  return local.v >= frame.top && local.v < frame.bottom && local.h >= frame.left &&
         local.h < frame.right;
}

Boolean LControl::TrackHotSpot(SInt16 hotSpot, Point, EventModifiers) {
  bool inside = true;
  HotSpotAction(hotSpot, true, false);
  while (StillDown()) {
    FocusDraw();
    Point p;
    GetMouse(&p);
    bool now = PointInHotSpot(p, hotSpot);
    if (now != inside) HotSpotAction(hotSpot, now, inside);
    inside = now;
  }
  FocusDraw();
  Point p;
  GetMouse(&p);
  // The release may land on the other side of the edge from the last
  // sample: the control sees that crossing before the track ends.
  bool released = PointInHotSpot(p, hotSpot);
  if (released != inside) HotSpotAction(hotSpot, released, inside);
  inside = released;
  DoneTracking(hotSpot, inside);
  if (inside) HotSpotAction(hotSpot, false, true);
  return inside;
}

void LControl::HotSpotResult(SInt16) { BroadcastValueMessage(); }

LControlImp::LControlImp(LStream*) {}

LControlImp::~LControlImp() { kit::DisposePaneControl(mMacControl); }

void LControlImp::Init(LControlPane* pane, LStream*) {
  Str255 title;
  pane->GetDescriptor(title);
  Init(pane, pane->GetControlKind(), title, pane->GetTextTraitsID(), 0);
}

void LControlImp::Init(LControlPane* pane, SInt16 controlKind, ConstStringPtr, ResIDT, SInt32) {
  mControlPane = pane;
  mControlKind = controlKind;
  kit::DisposePaneControl(mMacControl);
  mMacControl = nullptr;
  mMacControl = kit::NewPaneControl(pane, controlKind);
}

SInt16 LControlImp::FindHotSpot(Point local) const { return TestControl(mMacControl, local); }

Boolean LControlImp::PointInHotSpot(Point local, SInt16 hotSpot) const {
  return hotSpot != kControlNoPart && TestControl(mMacControl, local) == hotSpot;
}

void LControlImp::SetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inDataSize,
                             void* inDataPtr) {
  OSErr err = SetControlData(mMacControl, inPartCode, inTag, inDataSize, inDataPtr);
  if (err != noErr) throw LException(err);
}

void LControlImp::GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize,
                             void* inBuffer, Size* outDataSize) const {
  Size size = 0;
  OSErr err = GetControlData(mMacControl, inPartCode, inTag, inBufferSize, inBuffer, &size);
  if (err != noErr) throw LException(err);
  if (outDataSize) *outDataSize = size;
}

LControlPane::LControlPane(LStream* inStream) : LControlPane(inStream, 0) {}

LControlPane::LControlPane(LStream* inStream, ClassIDT ownImpID) : LControl(inStream) {
  MakeImp(inStream, ownImpID);
}

LControlPane::LControlPane(LStream* inStream, ClassIDT ownImpID, ControlView) : LControl(inStream) {
  SetOwnCoordinates();
  MakeImp(inStream, ownImpID);
}

LControlPane::LControlPane(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo,
                           const SControlInfo& inControlInfo, ClassIDT impID, SInt16 controlKind,
                           ConstStringPtr title, ResIDT textTraitsID, ControlView)
    : LControl(inPaneInfo, inViewInfo, inControlInfo) {
  SetOwnCoordinates();
  mControlKind = controlKind;
  mTextTraitsID = textTraitsID;
  if (title) mTitle.assign(reinterpret_cast<const char*>(title + 1), title[0]);
  std::unique_ptr<LControlImp> imp(NewImp(impID));
  Str255 text;
  GetDescriptor(text);
  imp->Init(this, controlKind, text, textTraitsID, 0);
  mControlImp = imp.release();
}

LControlImp* LControlPane::NewImp(ClassIDT impID) {
  LDataStream empty(static_cast<const void*>(nullptr), 0);
  if (URegistrar::KindOf(impID) != kit::ClassKind::Implementation &&
      URegistrar::IsRegistered(impID))
    throw kit::LayoutError(paramErr,
                           "class " + kit::ClassIDText(impID) + " is no control implementation");
  return static_cast<LControlImp*>(URegistrar::CreateObject(impID, &empty));
}

void LControlPane::MakeImp(LStream* inStream, ClassIDT ownImpID) {
  ClassIDT impID = 0;
  Str255 title;
  *inStream >> impID >> mControlKind;
  if (ownImpID != 0) impID = ownImpID;
  inStream->ReadPString(title);
  mTitle.assign(reinterpret_cast<const char*>(title + 1), title[0]);
  std::unique_ptr<LControlImp> imp(NewImp(impID));
  imp->Init(this, inStream);
  mControlImp = imp.release();
}

LControlPane::~LControlPane() { delete mControlImp; }

StringPtr LControlPane::GetDescriptor(Str255 out) const {
  size_t n = std::min<size_t>(mTitle.size(), 255);
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out + 1, mTitle.data(), n);
  return out;
}

void LControlPane::SetDescriptor(ConstStringPtr text) {
  std::string t(reinterpret_cast<const char*>(text + 1), text[0]);
  if (t == mTitle) return;
  mTitle = t;
  Refresh();
}

void LControlPane::SetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inDataSize,
                              void* inDataPtr) {
  if (mControlImp) mControlImp->SetDataTag(inPartCode, inTag, inDataSize, inDataPtr);
}

void LControlPane::GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize,
                              void* inBuffer, Size* outDataSize) const {
  if (!mControlImp) ThrowOSErr_(errDataNotSupported);
  mControlImp->GetDataTag(inPartCode, inTag, inBufferSize, inBuffer, outDataSize);
}

void LControlPane::GetForeAndBackColors(RGBColor* outFore, RGBColor* outBack) const {
  if (!mControlImp || !mControlImp->GetForeAndBackColors(outFore, outBack))
    LControl::GetForeAndBackColors(outFore, outBack);
}

void LControlPane::HotSpotAction(SInt16 hotSpot, Boolean currInside, Boolean prevInside) {
  if (mControlImp) mControlImp->HotSpotAction(hotSpot, currInside, prevInside);
}

Boolean LControlPane::TrackHotSpot(SInt16 hotSpot, Point local, EventModifiers modifiers) {
  Boolean good = LControl::TrackHotSpot(hotSpot, local, modifiers);
  if (mControlImp) mControlImp->DoneTracking(hotSpot, good);
  return good;
}

void LControlPane::SetValue(SInt32 value) {
  if (mControlImp) mControlImp->SetValue(value);
  LControl::SetValue(value);
  if (mControlImp) mControlImp->PostSetValue();
}

void LControlPane::SetMinValue(SInt32 minValue) {
  if (mControlImp) mControlImp->SetMinValue(minValue);
  LControl::SetMinValue(minValue);
}

void LControlPane::SetMaxValue(SInt32 maxValue) {
  if (mControlImp) mControlImp->SetMaxValue(maxValue);
  LControl::SetMaxValue(maxValue);
}

void LControlPane::HotSpotResult(SInt16 hotSpot) {
  if (!mControlImp || !mControlImp->HotSpotResult(hotSpot)) LControl::HotSpotResult(hotSpot);
}

void LControlPane::FinishCreateSelf() {
  if (mControlImp) mControlImp->FinishCreateSelf();
}

SInt16 LControlPane::FindHotSpot(Point local) const {
  return mControlImp ? mControlImp->FindHotSpot(local) : 0;
}

Boolean LControlPane::PointInHotSpot(Point local, SInt16 hotSpot) const {
  return mControlImp && mControlImp->PointInHotSpot(local, hotSpot);
}

namespace {

// What a control event stands for, for its standard handling: the click
// being tracked (a kit parameter, since the record is the class library's).
constexpr EventParamName kParamMouseDownRecord = Fcc("Kmdn");
constexpr EventParamType kTypeMouseDownRecord = Fcc("Kmdn");

EventRef ControlEvent(UInt32 kind, ControlRef control, ControlPartCode part) {
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassControl, kind, 0, kEventAttributeNone, &e);
  SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof control, &control);
  SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
  return e;
}

}  // namespace

void LControlPane::Draw(RgnHandle inSuperDrawRgn) {
  ControlRef control = GetMacControl();
  Rect revealed;
  // Only a control that shows is drawn, so only it hears of drawing.
  if (!control || !IsVisible() || !GetRevealedRect(revealed) ||
      (inSuperDrawRgn && !RectInRgn(&revealed, inSuperDrawRgn)))
    return LControl::Draw(inSuperDrawRgn);
  EventRef e = ControlEvent(kEventControlDraw, control, kControlNoPart);
  if (inSuperDrawRgn)
    SetEventParameter(e, kEventParamRgnHandle, typeQDRgnHandle, sizeof inSuperDrawRgn,
                      &inSuperDrawRgn);
  SendEventToEventTarget(e, GetControlEventTarget(control));
  ReleaseEvent(e);
}

void LControlPane::ClickSelf(const SMouseDownEvent& mouseDown) {
  ControlRef control = GetMacControl();
  if (!control) return LControl::ClickSelf(mouseDown);
  EventRef e = ControlEvent(kEventControlTrack, control, FindHotSpot(mouseDown.whereLocal));
  const SMouseDownEvent* record = &mouseDown;
  SetEventParameter(e, kEventParamMouseLocation, typeQDPoint, sizeof mouseDown.macEvent.where,
                    &mouseDown.macEvent.where);
  UInt32 modifiers = mouseDown.macEvent.modifiers;
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  SetEventParameter(e, kParamMouseDownRecord, kTypeMouseDownRecord, sizeof record, &record);
  SendEventToEventTarget(e, GetControlEventTarget(control));
  ReleaseEvent(e);
}

namespace kit {

OSStatus HandleStandardControlEvent(EventRef e) {
  ControlRef control = nullptr;
  GetEventParameter(e, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr,
                    &control);
  LControlPane* pane = GetControlPane(control);
  if (!pane) return eventNotHandledErr;
  if (GetEventKind(e) == kEventControlDraw) {
    RgnHandle region = nullptr;
    GetEventParameter(e, kEventParamRgnHandle, typeQDRgnHandle, nullptr, sizeof region, nullptr,
                      &region);
    pane->LControl::Draw(region);
    return noErr;
  }
  // A track event sent by someone else than the pane's click follows the
  // mouse from where the event says.
  const SMouseDownEvent* record = nullptr;
  SMouseDownEvent made{};
  if (GetEventParameter(e, kParamMouseDownRecord, kTypeMouseDownRecord, nullptr, sizeof record,
                        nullptr, &record) != noErr ||
      !record) {
    made.macEvent.what = mouseDown;
    GetEventParameter(e, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof made.macEvent.where,
                      nullptr, &made.macEvent.where);
    made.wherePort = made.macEvent.where;
    if (LWindow* window = LWindow::FetchWindowObject(pane->GetMacWindow()))
      window->GlobalToPortPoint(made.wherePort);
    made.whereLocal = made.wherePort;
    pane->PortToLocalPoint(made.whereLocal);
    record = &made;
  }
  pane->LControl::ClickSelf(*record);
  return noErr;
}

}  // namespace kit

namespace kit {

ControlRef ControlAt(WindowRef window, Point globalPoint) {
  LWindow* w = LWindow::FetchWindowObject(window);
  if (!w) return nullptr;
  w->GlobalToPortPoint(globalPoint);
  auto* pane =
      dynamic_cast<LControlPane*>(w->FindDeepSubPaneContaining(globalPoint.h, globalPoint.v));
  return pane ? pane->GetMacControl() : nullptr;
}

}  // namespace kit
