/*
 * Keeps the current port and device in the session and tracks which part of each port needs
 * redrawing. Drawing coordinates follow port->bounds, which SetOrigin can shift, while the invalid
 * region is kept with the port's corner at (0, 0). The Inval and Valid calls therefore subtract
 * the bounds' corner before handing over to the kit functions, which expect origin-based shapes.
 * Those functions edit the invalid region and, in part, the port's counters.
 */
#include "platform/quickdraw/Ports.h"

#include "platform/events/Session.h"
#include "platform/quickdraw/Offscreen.h"
#include "platform/quickdraw/Regions.h"

using kit::TheSession;

void GetPort(GrafPtr* port) {
  if (port) *port = TheSession().currentPort;
}

// Null leaves the current port in place, so code here can use currentPort without testing it.
void SetPort(GrafPtr port) {
  if (port) TheSession().currentPort = port;
}

void GetGWorld(CGrafPtr* port, GDHandle* device) {
  if (port) *port = TheSession().currentPort;
  if (device) *device = TheSession().currentDevice;
}

void SetGWorld(CGrafPtr port, GDHandle device) {
  SetPort(port);
  if (device) TheSession().currentDevice = device;
}

GDHandle GetMainDevice() { return &TheSession().mainDevicePtr; }
GDHandle GetGDevice() { return TheSession().currentDevice; }

void SetGDevice(GDHandle device) {
  if (device) TheSession().currentDevice = device;
}

Rect* GetPortBounds(CGrafPtr port, Rect* bounds) {
  if (port && bounds) *bounds = port->bounds;
  return bounds;
}

RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn) {
  if (!port || !visRgn) return nullptr;
  RectRgn(visRgn, &port->bounds);
  return visRgn;
}

// Moves the coordinates, not the pixels: bounds {0, 0, 100, 200} after SetOrigin(10, 20) become
// {20, 10, 120, 210}. The pixel map gets the same bounds so that both name a pixel alike. clipRgn
// is not shifted, and the invalid region needs no change because it does not depend on the origin.
void SetOrigin(SInt16 h, SInt16 v) {
  GrafPort* p = TheSession().currentPort;
  SInt16 height = p->bounds.bottom - p->bounds.top;
  SInt16 width = p->bounds.right - p->bounds.left;
  p->bounds = {v, h, static_cast<SInt16>(v + height), static_cast<SInt16>(h + width)};
  if (p->pixMap) (*p->pixMap)->bounds = p->bounds;
}

void ClipRect(const Rect* r) {
  if (r) RectRgn(TheSession().currentPort->clipRgn, r);
}

void SetClip(RgnHandle rgn) { CopyRgn(rgn, TheSession().currentPort->clipRgn); }

void GetClip(RgnHandle rgn) { CopyRgn(TheSession().currentPort->clipRgn, rgn); }

namespace {

// The global position of the port's top left corner.
Point PortTopLeft(const GrafPort* p) {
  // Without a window the port's corner counts as global (0, 0).
  if (!p->window) return {0, 0};
  return {p->window->content.top, p->window->content.left};
}

}  // namespace

void LocalToGlobal(Point* pt) {
  const GrafPort* p = TheSession().currentPort;
  Point tl = PortTopLeft(p);
  // With bounds.left 10 and the window's content at left 100, local h 15 becomes 15 - 10 + 100 =
  // 105. GlobalToLocal undoes the same steps.
  pt->h = static_cast<SInt16>(pt->h - p->bounds.left + tl.h);
  pt->v = static_cast<SInt16>(pt->v - p->bounds.top + tl.v);
}

void GlobalToLocal(Point* pt) {
  const GrafPort* p = TheSession().currentPort;
  Point tl = PortTopLeft(p);
  pt->h = static_cast<SInt16>(pt->h - tl.h + p->bounds.left);
  pt->v = static_cast<SInt16>(pt->v - tl.v + p->bounds.top);
}

void QDFlushPortBuffer(CGrafPtr port, RgnHandle) {
  if (port) ++port->counts.flushes;
}

namespace {

// A rectangle of the port's current coordinates at origin (0, 0).
Rect AtPortOrigin(CGrafPtr port, const Rect& r) {
  // With the port's corner at top 20, left 10, the rectangle {20, 10, 30, 40} becomes {0, 0, 10,
  // 30}.
  return {static_cast<SInt16>(r.top - port->bounds.top),
          static_cast<SInt16>(r.left - port->bounds.left),
          static_cast<SInt16>(r.bottom - port->bounds.top),
          static_cast<SInt16>(r.right - port->bounds.left)};
}

}  // namespace

void InvalPortRect(CGrafPtr port, const Rect* r) {
  if (port && r) kit::InvalidatePortRect(port, AtPortOrigin(port, *r));
}

void InvalPortRgn(CGrafPtr port, RgnHandle rgn) {
  if (!port || !rgn) return;
  // The shift is made on a copy, so the caller's region stays as it was.
  RgnHandle moved = NewRgn();
  CopyRgn(rgn, moved);
  OffsetRgn(moved, static_cast<SInt16>(-port->bounds.left), static_cast<SInt16>(-port->bounds.top));
  kit::InvalidatePortRgn(port, moved);
  DisposeRgn(moved);
}

void ValidPortRect(CGrafPtr port, const Rect* r) {
  if (port && r) kit::ValidatePortRect(port, AtPortOrigin(port, *r));
}

namespace kit {

PortCounts GetPortCounts(CGrafPtr port) { return port ? port->counts : PortCounts{}; }

namespace {

// The port's rectangle at origin (0, 0): where its invalid region lives.
Rect PortArea(CGrafPtr port) {
  return {0, 0, static_cast<SInt16>(port->bounds.bottom - port->bounds.top),
          static_cast<SInt16>(port->bounds.right - port->bounds.left)};
}

}  // namespace

void InvalidatePort(CGrafPtr port) {
  if (!port) return;
  Rect all = PortArea(port);
  // Replaces the region instead of adding to it, since the whole area covers whatever was invalid
  // before.
  RectRgn(port->invalid, &all);
  ++port->counts.refreshes;
}

void InvalidatePortRect(CGrafPtr port, const Rect& r) {
  if (!port) return;
  RgnHandle add = NewRgn();
  RectRgn(add, &r);
  InvalidatePortRgn(port, add);
  DisposeRgn(add);
}

void InvalidatePortRgn(CGrafPtr port, RgnHandle rgn) {
  if (!port || !rgn) return;
  RgnHandle area = NewRgn();
  Rect all = PortArea(port);
  RectRgn(area, &all);
  // Clipped to the port's area, so a shape wholly outside it neither marks anything nor counts as
  // a refresh.
  SectRgn(area, rgn, area);
  if (!EmptyRgn(area)) {
    UnionRgn(port->invalid, area, port->invalid);
    ++port->counts.refreshes;
  }
  DisposeRgn(area);
}

void ValidatePortRect(CGrafPtr port, const Rect& r) {
  if (!port) return;
  RgnHandle cut = NewRgn();
  RectRgn(cut, &r);
  // No clipping is needed here, as a difference can only shrink the invalid region. Unlike
  // ValidatePort, this does not count as an update.
  DiffRgn(port->invalid, cut, port->invalid);
  DisposeRgn(cut);
}

bool PortNeedsUpdate(CGrafPtr port) { return port && !EmptyRgn(port->invalid); }

// Hands out the port's own region, not a copy: the caller must not dispose of it, and changing it
// changes what is redrawn.
RgnHandle PortInvalidRgn(CGrafPtr port) { return port ? port->invalid : nullptr; }

// Counts an update even when the region was already empty.
void ValidatePort(CGrafPtr port) {
  if (!port) return;
  SetEmptyRgn(port->invalid);
  ++port->counts.updates;
}

void CountDraw(CGrafPtr port) {
  if (port) ++port->counts.draws;
}

}  // namespace kit
