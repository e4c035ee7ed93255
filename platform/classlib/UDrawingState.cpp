#include "platform/classlib/UDrawingState.h"

#include "platform/classlib/LPane.h"

StRegion::StRegion() : mRgn(NewRgn()) {}
StRegion::StRegion(const Rect& r) : mRgn(NewRgn()) { RectRgn(mRgn, &r); }
StRegion::StRegion(RgnHandle copyOf) : mRgn(NewRgn()) { CopyRgn(copyOf, mRgn); }
StRegion::~StRegion() { DisposeRgn(mRgn); }

StRegion& StRegion::operator+=(RgnHandle other) {
  UnionRgn(mRgn, other, mRgn);
  return *this;
}
StRegion& StRegion::operator-=(RgnHandle other) {
  DiffRgn(mRgn, other, mRgn);
  return *this;
}
StRegion& StRegion::operator&=(RgnHandle other) {
  SectRgn(mRgn, other, mRgn);
  return *this;
}

StClipRgnState::StClipRgnState() : mSaved(NewRgn()) {
  GetPort(&mPort);
  GetClip(mSaved);
}

StFocusAndClipIfHidden::StFocusAndClipIfHidden(LPane* pane) {
  if (pane) pane->FocusDraw();
  mClip.emplace();
  if (!pane || !pane->IsVisible()) {
    Rect none{0, 0, 0, 0};
    ClipRect(&none);
  }
}

StClipRgnState::StClipRgnState(const Rect& clip) : StClipRgnState() { ClipRect(&clip); }

StClipRgnState::StClipRgnState(RgnHandle clip) : StClipRgnState() { SetClip(clip); }

StClipRgnState::~StClipRgnState() {
  GrafPtr current;
  GetPort(&current);
  SetPort(mPort);
  SetClip(mSaved);
  SetPort(current);
  DisposeRgn(mSaved);
}

void StClipRgnState::ClipToIntersection(const Rect& r) {
  StRegion clip, box(r);
  GetClip(clip);
  clip &= box;
  SetClip(clip);
}

namespace UGraphicUtils {

void BlendGraphic(const Rect& r, const RGBColor& weight, const RGBColor& colour) {
  PenState pen;
  GetPenState(&pen);
  RGBColor fore;
  GetForeColor(&fore);
  PenNormal();
  PenMode(blend);
  OpColor(&weight);
  RGBForeColor(&colour);
  PaintRect(&r);
  RGBForeColor(&fore);
  SetPenState(&pen);
}

void TopLeftSide(const Rect& r, SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) {
  MoveTo(SInt16(r.left + left), SInt16(r.bottom - 1 - bottom));
  LineTo(SInt16(r.left + left), SInt16(r.top + top));
  LineTo(SInt16(r.right - 1 - right), SInt16(r.top + top));
}

void BottomRightSide(const Rect& r, SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) {
  MoveTo(SInt16(r.left + left), SInt16(r.bottom - 1 - bottom));
  LineTo(SInt16(r.right - 1 - right), SInt16(r.bottom - 1 - bottom));
  LineTo(SInt16(r.right - 1 - right), SInt16(r.top + top));
}

void PaintColorPixel(SInt16 h, SInt16 v, const RGBColor& colour) { SetCPixel(h, v, &colour); }

}  // namespace UGraphicUtils

namespace UDrawingUtils {

bool IsPortBuffered(GrafPtr port) { return GetPortBitMapForCopyBits(port) != nullptr; }

}  // namespace UDrawingUtils

StColorDrawLoop::StColorDrawLoop(const Rect&) {}

bool StColorDrawLoop::Next(SInt16& depth) {
  if (mDone) return false;
  mDone = true;
  depth = 32;
  return true;
}
