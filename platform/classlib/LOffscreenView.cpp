#include "platform/classlib/LOffscreenView.h"

#include <utility>

#include "platform/classlib/UDrawingState.h"
#include "platform/quickdraw/Offscreen.h"
#include "platform/quickdraw/PortsInternal.h"
#include "platform/quickdraw/QuickDraw.h"

void LOffscreenView::Draw(RgnHandle rgn) {
  if (!IsVisible()) return;
  Rect revealed;
  if (!GetRevealedRect(revealed) || (rgn && !RectInRgn(&revealed, rgn))) return;
  CGrafPtr port = GetMacPort();
  GWorldPtr world = nullptr;
  Rect whole{0, 0, 0, 0};
  if (port && port->pixMap) {
    const Rect& b = (**port->pixMap).bounds;
    whole = {0, 0, static_cast<SInt16>(b.bottom - b.top), static_cast<SInt16>(b.right - b.left)};
    if (NewGWorld(&world, 32, &whole, nullptr, nullptr, 0) != noErr) world = nullptr;
  }
  if (!world) {
    LView::Draw(rgn);
    return;
  }
  // The world starts as a copy of what the window shows there, so panes
  // that draw only part of their frame draw over the same pixels.
  SetPort(port);
  SetOrigin(0, 0);
  ClipRect(&whole);
  CopyBits(GetPortBitMapForCopyBits(port), GetPortBitMapForCopyBits(world), &revealed, &revealed,
           srcCopy, nullptr);

  // The world's pixels stand in for the window's while the panes draw; the
  // window port keeps its origin, clip and pen.
  (**world->pixMap).bounds = (**port->pixMap).bounds;
  std::swap(port->pixMap, world->pixMap);
  std::swap(port->pixels, world->pixels);
  try {
    LView::Draw(rgn);
  } catch (...) {
    std::swap(port->pixMap, world->pixMap);
    std::swap(port->pixels, world->pixels);
    DisposeGWorld(world);
    throw;
  }
  (**world->pixMap).bounds = (**port->pixMap).bounds;  // moved by the panes' origins
  std::swap(port->pixMap, world->pixMap);
  std::swap(port->pixels, world->pixels);

  SetPort(port);
  SetOrigin(0, 0);
  (**world->pixMap).bounds = whole;
  StRegion clip(revealed);
  if (rgn) clip &= rgn;
  SetClip(clip);
  CopyBits(GetPortBitMapForCopyBits(world), GetPortBitMapForCopyBits(port), &revealed, &revealed,
           srcCopy, nullptr);
  ClipRect(&whole);
  DisposeGWorld(world);
}
