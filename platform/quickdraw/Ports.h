// Graphics ports.
//
// Each window owns a port: its bounds (the window's content, origin at its
// top left unless SetOrigin moved it), a clip region, 32-bit pixels and an
// invalid region that the next update pass redraws. Drawing is in
// platform/quickdraw/QuickDraw.h. Besides its pixels a port counts:
//   refreshes  parts of it marked for redraw (LPane::Refresh, InvalPortRect);
//   updates    update passes that redrew a port with an invalid region;
//   draws      panes drawn (DrawSelf calls);
//   flushes    QDFlushPortBuffer calls.
// The current port and device are kit state (kit::Session). A window's port
// is the window manager's to hand out (platform/windowmgr/Ports.h).
#pragma once

#include "platform/MacTypes.h"

struct MacRegion;
using RgnHandle = MacRegion**;

struct GrafPort;
using GrafPtr = GrafPort*;
using CGrafPtr = GrafPort*;

struct GDevice;
using GDHandle = GDevice**;

// A port knows the window it belongs to, as an opaque reference.
using WindowRef = struct OpaqueWindowPtr*;

void GetPort(GrafPtr* port);
void SetPort(GrafPtr port);                        // null is ignored
void GetGWorld(CGrafPtr* port, GDHandle* device);  // either output may be null
void SetGWorld(CGrafPtr port, GDHandle device);    // a null device keeps the current one
GDHandle GetMainDevice();
GDHandle GetGDevice();
void SetGDevice(GDHandle device);

Rect* GetPortBounds(CGrafPtr port, Rect* bounds);
// The part of the port that can show: a kit port has pixels of its own (no
// window covers them), so this is the whole port, in its current
// coordinates. Sets visRgn and answers it (null and nothing done for a null
// port or region).
RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn);
// Moves the current port's coordinate system: its top left becomes (h, v).
// Its pixels, clip and pen stay where they are on the port; the pixel map's
// bounds follow the port's.
void SetOrigin(SInt16 h, SInt16 v);
// The current port's clip, in its coordinates: ClipRect sets a rectangle,
// SetClip copies a region, GetClip copies the clip into a region.
void ClipRect(const Rect* r);
void SetClip(RgnHandle rgn);
void GetClip(RgnHandle rgn);
// Between global coordinates and the current port's.
void LocalToGlobal(Point* p);
void GlobalToLocal(Point* p);

void QDFlushPortBuffer(CGrafPtr port, RgnHandle region);

// The port's invalid region, in its current coordinates: the next update
// pass redraws what these add.
void InvalPortRect(CGrafPtr port, const Rect* r);
void InvalPortRgn(CGrafPtr port, RgnHandle rgn);
void ValidPortRect(CGrafPtr port, const Rect* r);

namespace kit {

struct PortCounts {
  int refreshes = 0;
  int updates = 0;
  int draws = 0;
  int flushes = 0;
};
PortCounts GetPortCounts(CGrafPtr port);

// The pane layer's hooks. InvalidatePort marks the whole port (a refresh);
// InvalidatePortRect and InvalidatePortRgn a part, in port coordinates at
// origin (0, 0); ValidatePort ends an update pass (the region is emptied).
void InvalidatePort(CGrafPtr port);
void InvalidatePortRect(CGrafPtr port, const Rect& r);
void InvalidatePortRgn(CGrafPtr port, RgnHandle rgn);
void ValidatePortRect(CGrafPtr port, const Rect& r);
bool PortNeedsUpdate(CGrafPtr port);
// The port's invalid region (owned by the port; null for a null port).
RgnHandle PortInvalidRgn(CGrafPtr port);
void ValidatePort(CGrafPtr port);
void CountDraw(CGrafPtr port);

}  // namespace kit
