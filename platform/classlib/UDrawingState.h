// The class library's drawing helpers: guards that save and restore pieces
// of the current port's state, and small drawing utilities.
#pragma once

#include <optional>

#include "platform/MacTypes.h"
#include "platform/quickdraw/PortState.h"
#include "platform/quickdraw/QuickDraw.h"

// The colour guards are the drawing layer's.
using StColorState = kit::SavedColors;
using StColorPenState = kit::SavedPenAndColors;

// Owns a region for its lifetime.
class StRegion {
 public:
  StRegion();
  explicit StRegion(const Rect& r);
  explicit StRegion(RgnHandle copyOf);
  ~StRegion();
  StRegion(const StRegion&) = delete;
  StRegion& operator=(const StRegion&) = delete;
  operator RgnHandle() const { return mRgn; }
  RgnHandle Get() const { return mRgn; }
  StRegion& operator+=(RgnHandle other);  // union
  StRegion& operator-=(RgnHandle other);  // difference
  StRegion& operator&=(RgnHandle other);  // intersection

 private:
  RgnHandle mRgn;
};

// Saves the current port's clip region; restores it on exit. The second form
// also clips to the rectangle (the third to the region) for the guard's life.
class StClipRgnState {
 public:
  StClipRgnState();
  explicit StClipRgnState(const Rect& clip);
  explicit StClipRgnState(RgnHandle clip);
  ~StClipRgnState();
  StClipRgnState(const StClipRgnState&) = delete;
  StClipRgnState& operator=(const StClipRgnState&) = delete;
  // Narrows the clip to its intersection with the rectangle.
  void ClipToIntersection(const Rect& r);

 private:
  GrafPtr mPort;
  RgnHandle mSaved;
};

class LPane;

// Focuses a pane for drawing and, while it is hidden, clips everything
// away, so work that draws on the way changes no pixel; the clip is
// restored on exit.
class StFocusAndClipIfHidden {
 public:
  explicit StFocusAndClipIfHidden(LPane* pane);

 private:
  std::optional<StClipRgnState> mClip;  // of the port the pane focused
};

namespace UGraphicUtils {
// Paints r in colour with the blend mode, weight as the operation colour.
void BlendGraphic(const Rect& r, const RGBColor& weight, const RGBColor& colour);
// One-pixel sides in the fore colour, each moved in by its offset: the left
// column and top row, or the bottom row and right column.
void TopLeftSide(const Rect& r, SInt16 topOffset, SInt16 leftOffset, SInt16 bottomOffset,
                 SInt16 rightOffset);
void BottomRightSide(const Rect& r, SInt16 topOffset, SInt16 leftOffset, SInt16 bottomOffset,
                     SInt16 rightOffset);
// The pixel at (h, v) in the colour, through the clip.
void PaintColorPixel(SInt16 h, SInt16 v, const RGBColor& colour);
}  // namespace UGraphicUtils

namespace UDrawingUtils {
// Every kit port draws into pixels of its own that are shown afterwards.
bool IsPortBuffered(GrafPtr port);
}  // namespace UDrawingUtils

// Runs drawing once for each screen depth under a rectangle: the kit has one
// 32-bit device, so Next answers true once, with depth 32.
class StColorDrawLoop {
 public:
  explicit StColorDrawLoop(const Rect& localRect);
  bool Next(SInt16& depth);

 private:
  bool mDone = false;
};

// Saves the current port's drawing procedures and restores them at the end.
// Kit ports have no replaceable drawing procedures, so there is nothing to
// save: the guard keeps the calling code's shape and does nothing.
class StCQDProcsState {
 public:
  StCQDProcsState() {}
  ~StCQDProcsState() {}
  StCQDProcsState(const StCQDProcsState&) = delete;
  StCQDProcsState& operator=(const StCQDProcsState&) = delete;
};
