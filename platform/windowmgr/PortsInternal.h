// The port record, private to the kit.
#pragma once

#include "platform/windowmgr/Ports.h"

struct PixMap;

struct GrafPort {
  Rect bounds{0, 0, 0, 0};  // the port rectangle in its own coordinates
  Rect clip{-32768, -32768, 32767, 32767};
  WindowRef window = nullptr;  // null for the screen's port
  int pending = 0;             // refreshes not yet drawn by an update pass
  kit::PortCounts counts;
  // Offscreen worlds only (null for windows until they have pixels).
  PixMap** pixMap = nullptr;
  Handle pixels = nullptr;  // the block pixMap's base address lies in
};

struct GDevice {
  Rect bounds;
};
