/*
 * Gives a pane its frame, its visible, enabled and active states, its drawing focus and its redraw
 * requests. The frame's location is held in 32-bit port coordinates and narrowed to 16 bits when a
 * Rect is needed. Each state is on, off, or latent, meaning wanted but held back by the superview;
 * Show, Enable and Activate state the pane's own wish, while the Super methods pass on the
 * superview's change. Draw intersects the frame with the superviews, lets FocusDraw set port,
 * origin and clip, and then runs the attachments and DrawSelf.
 */
#include "platform/classlib/LPane.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/classlib/LView.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/events/FrontEnd.h"
#include "platform/events/Session.h"
#include "platform/quickdraw/Cursors.h"

namespace {

// Pins a value to what a Rect can hold: 40000 becomes 32767.
SInt16 Clamp16(SInt32 v) { return static_cast<SInt16>(std::clamp<SInt32>(v, SHRT_MIN, SHRT_MAX)); }
bool Fits16(SInt32 v) { return v >= SHRT_MIN && v <= SHRT_MAX; }

}  // namespace

LPane::LPane() {
  // Made in code outside any view: nothing holds it back.
  mVisible = triState_On;
  mEnabled = triState_On;
  mActive = triState_On;
}

LPane::LPane(LStream* inStream) {
  // The order and types of the fields read here are the layout's format; changing either misreads
  // what follows.
  SInt32 left = 0, top = 0;
  UInt8 bind = 0;
  bool visible = true, enabled = true;
  *inStream >> mPaneID >> left >> top >> mFrameSize.width >> mFrameSize.height >> bind >> visible >>
      enabled >> mUserCon >> mTextTraitsID;
  // The session's default view becomes the superview, so it must be set before the pane is
  // constructed; null leaves the pane outside any view.
  TakeFields(left, top, bind, visible, enabled, GetDefaultView());
}

LPane::LPane(const SPaneInfo& info) {
  mPaneID = info.paneID;
  mFrameSize = {std::max<SInt16>(info.width, 0), std::max<SInt16>(info.height, 0)};
  mUserCon = info.userCon;
  const SBooleanRect& b = info.bindings;
  // Packs the bindings into the bits TakeFields unpacks: left and right bound give 1 + 4 = 5.
  auto bind = static_cast<UInt8>((b.left ? 1 : 0) | (b.top ? 2 : 0) | (b.right ? 4 : 0) |
                                 (b.bottom ? 8 : 0));
  TakeFields(info.left, info.top, bind, info.visible, info.enabled, info.superView);
}

void LPane::TakeFields(SInt32 left, SInt32 top, UInt8 bind, bool visible, bool enabled,
                       LView* super) {
  mFrameBinding = {(bind & 1) != 0, (bind & 2) != 0, (bind & 4) != 0, (bind & 8) != 0};
  mVisible = visible ? triState_Latent : triState_Off;
  mEnabled = enabled ? triState_Latent : triState_Off;
  mActive = triState_Latent;
  if (super) {
    PlaceInside(super, left, top);
  } else {
    // With no superview to hold them back, visible and enabled go straight to on; active stays
    // latent until an activating call.
    mFrameLocation = {left, top};
    if (mVisible != triState_Off) mVisible = triState_On;
    if (mEnabled != triState_Off) mEnabled = triState_On;
  }
}

SInt16 LPane::GetClickCount() { return kit::TheSession().clickCount; }

LPane::~LPane() {
  if (mSuperView) mSuperView->RemoveSubPane(this);
}

void LPane::PlaceInside(LView* view, SInt32 left, SInt32 top) {
  // Made inside a view: the states take the view's without hooks (being
  // made is no change).
  view->AddSubPane(this);
  SPoint32 image;
  view->GetImageLocation(image);
  // The given place is relative to the view's image: an image at h -50 and a left of 20 give -30.
  mFrameLocation = {image.h + left, image.v + top};
  if (mVisible != triState_Off) mVisible = StateUnder(view->IsVisible());
  if (mEnabled != triState_Off) mEnabled = StateUnder(view->IsEnabled());
  if (mActive != triState_Off) mActive = StateUnder(view->IsActive());
}

LPane* LPane::FindPaneByID(PaneIDT id) { return id == mPaneID ? this : nullptr; }

// The Super methods move a state between on and latent only, so a pane switched off stays off
// wherever it is put.
void LPane::PutInside(LView* view, Boolean) {
  if (view == mSuperView) return;
  if (mSuperView) mSuperView->RemoveSubPane(this);
  if (view) view->AddSubPane(this);
  // The states follow the new superview (no superview counts as on).
  if (SuperVisible()) {
    SuperShow();
  } else {
    SuperHide();
  }
  if (SuperEnabled()) {
    SuperEnable();
  } else {
    SuperDisable();
  }
  if (SuperActive()) {
    SuperActivate();
  } else {
    SuperDeactivate();
  }
}

// Climbs to the topmost superview. The result is null when that is no window, and also when the
// pane has no superview, even if it is a window itself.
WindowRef LPane::GetMacWindow() const {
  const LPane* p = this;
  while (p->mSuperView) p = p->mSuperView;
  auto* w = dynamic_cast<const LWindow*>(p);
  return w && p != this ? w->GetMacWindow() : nullptr;
}

CGrafPtr LPane::GetMacPort() const { return ::GetWindowPort(GetMacWindow()); }

LView* LPane::GetDefaultView() { return kit::TheSession().defaultView; }
void LPane::SetDefaultView(LView* view) { kit::TheSession().defaultView = view; }

// False reports that a side did not fit and was pinned: a left of 32700 and a width of 100 give a
// right of 32767, not 32800.
Boolean LPane::CalcPortFrameRect(Rect& r) const {
  SInt32 right = mFrameLocation.h + mFrameSize.width;
  SInt32 bottom = mFrameLocation.v + mFrameSize.height;
  r = {Clamp16(mFrameLocation.v), Clamp16(mFrameLocation.h), Clamp16(bottom), Clamp16(right)};
  return Fits16(mFrameLocation.h) && Fits16(mFrameLocation.v) && Fits16(right) && Fits16(bottom);
}

Boolean LPane::CalcLocalFrameRect(Rect& r) const {
  Boolean fits = CalcPortFrameRect(r);
  Point tl{r.top, r.left}, br{r.bottom, r.right};
  PortToLocalPoint(tl);
  PortToLocalPoint(br);
  r = {tl.v, tl.h, br.v, br.h};
  return fits;
}

// A plain pane has no coordinates of its own; it uses its superview's, or port coordinates when it
// has none.
void LPane::PortToLocalPoint(Point& p) const {
  if (mSuperView) mSuperView->PortToLocalPoint(p);
}

void LPane::LocalToPortPoint(Point& p) const {
  if (mSuperView) mSuperView->LocalToPortPoint(p);
}

void LPane::ResizeFrameBy(SInt16 dw, SInt16 dh, Boolean refresh) {
  // Refreshed before and after, so that the area given up is redrawn as well as the area gained.
  if (refresh) Refresh();
  // Shrinking stops at zero: a width of 30 changed by -50 gives 0.
  mFrameSize.width = static_cast<SInt16>(std::max(0, mFrameSize.width + dw));
  mFrameSize.height = static_cast<SInt16>(std::max(0, mFrameSize.height + dh));
  if (refresh) Refresh();
}

void LPane::ResizeFrameTo(SInt16 width, SInt16 height, Boolean refresh) {
  ResizeFrameBy(static_cast<SInt16>(width - mFrameSize.width),
                static_cast<SInt16>(height - mFrameSize.height), refresh);
}

void LPane::MoveBy(SInt32 dh, SInt32 dv, Boolean refresh) {
  if (refresh) Refresh();
  mFrameLocation.h += dh;
  mFrameLocation.v += dv;
  if (refresh) Refresh();
}

void LPane::PlaceInSuperFrameAt(SInt32 h, SInt32 v, Boolean refresh) {
  SPoint32 origin{0, 0};
  if (mSuperView) mSuperView->GetFrameLocation(origin);
  // The place becomes a relative move: a superview frame at 100, an h of 10 and a present location
  // of 130 give -20.
  MoveBy(origin.h + h - mFrameLocation.h, origin.v + v - mFrameLocation.v, refresh);
}

// Measured from the image's origin, which can lie away from the frame's when the superview is
// scrolled.
void LPane::PlaceInSuperImageAt(SInt32 h, SInt32 v, Boolean refresh) {
  SPoint32 origin{0, 0};
  if (mSuperView) mSuperView->GetImageLocation(origin);
  MoveBy(origin.h + h - mFrameLocation.h, origin.v + v - mFrameLocation.v, refresh);
}

void LPane::AdaptToSuperFrameSize(SInt32 dw, SInt32 dh, Boolean refresh) {
  SInt32 width = 0, height = 0, moveH = 0, moveV = 0;
  // When the superview grows by 20, a pane bound left and right widens by 20, one bound only right
  // moves by 20, and one bound only left or not at all stays as it is.
  if (mFrameBinding.right) {
    if (mFrameBinding.left) {
      width = dw;
    } else {
      moveH = dw;
    }
  }
  if (mFrameBinding.bottom) {
    if (mFrameBinding.top) {
      height = dh;
    } else {
      moveV = dh;
    }
  }
  if (width || height)
    ResizeFrameBy(static_cast<SInt16>(width), static_cast<SInt16>(height), refresh);
  if (moveH || moveV) MoveBy(moveH, moveV, refresh);
}

// Shifts the location without asking for a redraw, unlike MoveBy.
void LPane::AdaptToSuperScroll(SInt32 dh, SInt32 dv) {
  mFrameLocation.h += dh;
  mFrameLocation.v += dv;
}

// The right and bottom edges lie outside: a location of 10 and a width of 5 cover 10 to 14.
Boolean LPane::PointIsInFrame(SInt32 h, SInt32 v) const {
  return h >= mFrameLocation.h && h < mFrameLocation.h + mFrameSize.width &&
         v >= mFrameLocation.v && v < mFrameLocation.v + mFrameSize.height;
}

Boolean LPane::Contains(SInt32 h, SInt32 v) const { return PointIsInFrame(h, v); }

// A disabled pane still counts as hit; Click is where the enabled state is tested.
Boolean LPane::IsHitBy(SInt32 h, SInt32 v) { return IsVisible() && Contains(h, v); }

// Each superview cuts its own part off on the way up, so the result is what all of them leave of
// the frame, in port coordinates. When nothing is left, r is zeroed and the answer is false.
// Visibility plays no part here.
Boolean LPane::GetRevealedRect(Rect& r) const {
  CalcPortFrameRect(r);
  if (mSuperView) {
    Rect super;
    if (!mSuperView->GetRevealedRect(super)) {
      r = {0, 0, 0, 0};
      return false;
    }
    r = {std::max(r.top, super.top), std::max(r.left, super.left), std::min(r.bottom, super.bottom),
         std::min(r.right, super.right)};
  }
  if (r.top >= r.bottom || r.left >= r.right) {
    r = {0, 0, 0, 0};
    return false;
  }
  return true;
}

Boolean LPane::CalcPortExposedRect(Rect& r, bool okIfHidden) const {
  if (!okIfHidden && !IsVisible()) {
    r = {0, 0, 0, 0};
    return false;
  }
  return GetRevealedRect(r);
}

bool LPane::SuperVisible() const { return !mSuperView || mSuperView->IsVisible(); }
bool LPane::SuperEnabled() const { return !mSuperView || mSuperView->IsEnabled(); }
bool LPane::SuperActive() const { return !mSuperView || mSuperView->IsActive(); }

void LPane::Show() {
  if (mVisible == triState_On) return;
  // Under a hidden superview only the wish is recorded; SuperShow turns latent into on later.
  if (!SuperVisible()) {
    mVisible = triState_Latent;
    return;
  }
  mVisible = triState_On;
  ShowSelf();
  Refresh();
}

void LPane::Hide() {
  if (mVisible == triState_Off) return;
  bool wasOn = mVisible == triState_On;
  // Must come before the state goes off, since Refresh does nothing for an invisible pane.
  if (wasOn) Refresh();
  mVisible = triState_Off;
  if (wasOn) HideSelf();
}

// Acts on latent only, so a pane hidden by its own Hide stays hidden. Unlike Show, it asks for no
// redraw.
void LPane::SuperShow() {
  if (mVisible != triState_Latent) return;
  mVisible = triState_On;
  ShowSelf();
}

void LPane::SuperHide() {
  if (mVisible != triState_On) return;
  mVisible = triState_Latent;
  HideSelf();
}

void LPane::Enable() {
  if (mEnabled == triState_On) return;
  if (!SuperEnabled()) {
    mEnabled = triState_Latent;
    return;
  }
  mEnabled = triState_On;
  EnableSelf();
  Refresh();
}

void LPane::Disable() {
  if (mEnabled == triState_Off) return;
  bool wasOn = mEnabled == triState_On;
  mEnabled = triState_Off;
  // Going from latent to off changes nothing in effect, so the hook and the redraw are left out.
  if (wasOn) {
    DisableSelf();
    Refresh();
  }
}

void LPane::SuperEnable() {
  if (mEnabled != triState_Latent) return;
  mEnabled = triState_On;
  EnableSelf();
}

void LPane::SuperDisable() {
  if (mEnabled != triState_On) return;
  mEnabled = triState_Latent;
  DisableSelf();
}

// Asks for no redraw, unlike Enable; the same holds for Deactivate.
void LPane::Activate() {
  if (mActive == triState_On) return;
  if (!SuperActive()) {
    mActive = triState_Latent;
    return;
  }
  mActive = triState_On;
  ActivateSelf();
}

void LPane::Deactivate() {
  if (mActive == triState_Off) return;
  bool wasOn = mActive == triState_On;
  mActive = triState_Off;
  if (wasOn) DeactivateSelf();
}

void LPane::SuperActivate() {
  if (mActive != triState_Latent) return;
  mActive = triState_On;
  ActivateSelf();
}

void LPane::SuperDeactivate() {
  if (mActive != triState_On) return;
  mActive = triState_Latent;
  DeactivateSelf();
}

void LPane::Refresh() {
  if (!IsVisible()) return;
  Rect revealed;
  if (GetRevealedRect(revealed)) RefreshRect(revealed);
}

// The rectangle is in port coordinates and is not cut to the frame here; Refresh passes the
// revealed part.
void LPane::RefreshRect(const Rect& r) {
  if (!IsVisible()) return;
  CGrafPtr port = GetMacPort();
  if (port) kit::InvalidatePortRect(port, r);
}

void LPane::RefreshRgn(RgnHandle rgn) {
  if (!IsVisible()) return;
  CGrafPtr port = GetMacPort();
  if (port) kit::InvalidatePortRgn(port, rgn);
}

// Colours come from the superview, so the topmost pane decides, with black on white here. At that
// point either pointer may be null.
void LPane::GetForeAndBackColors(RGBColor* fore, RGBColor* back) const {
  if (mSuperView) {
    mSuperView->GetForeAndBackColors(fore, back);
    return;
  }
  if (fore) *fore = RGBColor{0, 0, 0};
  if (back) *back = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
}

void LPane::ApplyForeAndBackColors() const {
  RGBColor fore, back;
  GetForeAndBackColors(&fore, &back);
  RGBForeColor(&fore);
  RGBBackColor(&back);
}

Boolean LPane::FocusExposed(Boolean) { return FocusDraw(); }

void LPane::Draw(RgnHandle rgn) {
  if (!IsVisible()) return;
  Rect revealed;
  if (!GetRevealedRect(revealed) || (rgn && !RectInRgn(&revealed, rgn))) return;
  if (!FocusDraw()) return;
  if (rgn) {
    // The update region, from port coordinates to the focused local ones.
    StRegion clip, part(rgn);
    Rect local;
    // After FocusDraw the port's bounds begin at the local coordinates of its top left corner.
    // With local (0,0) at port h 30 their left is -30, so port h 50 becomes local 20.
    GetPortBounds(GetMacPort(), &local);
    OffsetRgn(part, local.left, local.top);
    // FocusDraw's clip is narrowed and not replaced, which keeps drawing inside both the revealed
    // part and the update region.
    GetClip(clip);
    clip &= part;
    SetClip(clip);
  }
  // Has to follow FocusDraw, because the colours go to the current port.
  ApplyForeAndBackColors();
  Rect frame;  // where drawing happens after FocusDraw: local coordinates
  CalcLocalFrameRect(frame);
  // An attachment that answers false replaces DrawSelf, and the draw is then not counted.
  if (ExecuteAttachments(msg_DrawOrPrint, &frame)) {
    DrawSelf();
    kit::CountDraw(GetMacPort());
  }
}

// Returns false, with the port untouched, when the pane has no window or nothing of it is
// revealed. Visibility is not tested, so callers that care must do so.
Boolean LPane::FocusDraw(LPane*) {
  WindowRef window = GetMacWindow();
  if (!window) return false;
  Rect revealed;
  if (!GetRevealedRect(revealed)) return false;
  // The port is made current first because SetOrigin and ClipRect act on the current port.
  SetPortWindowPort(window);
  // What is drawn now may be outside an update pass (a hover, a pressed
  // look, a hilite), which no update region tells the screen about.
  if (const kit::FrontEnd* front = kit::CurrentFrontEnd()) {
    StRegion drawn(revealed);
    front->noteDrawn(window, drawn);
  }
  Point origin{0, 0};  // local (0,0) in port coordinates
  LocalToPortPoint(origin);
  SetOrigin(static_cast<SInt16>(-origin.h), static_cast<SInt16>(-origin.v));
  Point tl{revealed.top, revealed.left}, br{revealed.bottom, revealed.right};
  PortToLocalPoint(tl);
  PortToLocalPoint(br);
  Rect clip{tl.v, tl.h, br.v, br.h};
  // Comes after SetOrigin, since the clip is given in the local coordinates just set up.
  ClipRect(&clip);
  return true;
}

void LPane::Click(SMouseDownEvent& mouseDown) {
  if (!IsEnabled()) return;
  // Worked out before the attachments run, so they and ClickSelf see the same local point.
  mouseDown.whereLocal = mouseDown.wherePort;
  PortToLocalPoint(mouseDown.whereLocal);
  if (ExecuteAttachments(msg_Click, &mouseDown)) ClickSelf(mouseDown);
}

void LPane::AdjustMouse(Point portPt, const EventRecord& event, RgnHandle mouseRgn) {
  AdjustMouseSelf(portPt, event, mouseRgn);
}

void LPane::AdjustMouseSelf(Point, const EventRecord&, RgnHandle) {
  Cursor arrow;
  SetCursor(GetQDGlobalsArrow(&arrow));
}

StringPtr LPane::GetDescriptor(Str255 out) const {
  out[0] = 0;
  return out;
}

void LPane::FinishCreate() { FinishCreateSelf(); }

namespace kit {

Rect FrameIn(const LPane* pane, const LPane* view) {
  Rect r;
  // Port coordinates are the common ground, so view need not be the pane's direct superview, but
  // both must share a port. Sides beyond 16 bits arrive pinned, as the fit result is not used.
  pane->CalcPortFrameRect(r);
  Point tl{r.top, r.left}, br{r.bottom, r.right};
  view->PortToLocalPoint(tl);
  view->PortToLocalPoint(br);
  return {tl.v, tl.h, br.v, br.h};
}

}  // namespace kit
