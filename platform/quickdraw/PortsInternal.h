// The port record, private to the kit.
#pragma once

#include "platform/quickdraw/Ports.h"
#include "platform/quickdraw/QuickDraw.h"

struct PixMap;

struct GrafPort {
  GrafPort();
  ~GrafPort();
  GrafPort(const GrafPort&) = delete;
  GrafPort& operator=(const GrafPort&) = delete;

  Rect bounds{0, 0, 0, 0};      // the port rectangle in its own coordinates
  RgnHandle clipRgn = nullptr;  // owned; wide open until ClipRect or SetClip
  WindowRef window = nullptr;   // null for the screen's port
  RgnHandle invalid = nullptr;  // owned; port coordinates at origin (0, 0)
  kit::PortCounts counts;
  // Pixels: offscreen worlds always, windows once they have a size. The port
  // frees them.
  PixMap** pixMap = nullptr;
  Handle pixels = nullptr;  // the block pixMap's base address lies in

  // Drawing state.
  Point pnLoc{0, 0};
  Point pnSize{1, 1};
  SInt16 pnMode = patCopy;
  Pattern pnPat{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  Pattern bkPat{{0, 0, 0, 0, 0, 0, 0, 0}};
  RGBColor fgColor{0, 0, 0};
  RGBColor bkColor{0xFFFF, 0xFFFF, 0xFFFF};
  RGBColor opColor{0, 0, 0};

  // Text state.
  SInt16 txFont = 0;
  SInt16 txSize = 0;  // 0: the system size
  UInt8 txFace = 0;
  SInt16 txMode = srcOr;
};

struct GDevice {
  Rect bounds;
};

namespace kit {

// Gives a window's port 32-bit pixels of its bounds' size, white; kept when
// the size has not changed.
void SizePortPixels(GrafPort& port);
// True for the map of a live port (so a BitMap pointer is known to carry a
// depth and a colour table).
bool IsPortPixMap(const void* bits);
// Worlds register their maps when made (the port's destructor forgets them).
void RegisterPortPixMap(const void* map, bool live);

}  // namespace kit
