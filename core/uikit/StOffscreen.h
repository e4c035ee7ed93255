// Drawing that goes into an offscreen world for the life of a local object
// and reaches the port only at its end, in one copy, so the screen never
// shows a half-drawn state.
#pragma once

#include "platform/MacTypes.h"
#include "platform/quickdraw/Offscreen.h"
#include "platform/quickdraw/QuickDraw.h"

class StOffscreen {
 public:
  // Makes a world over rect (depth 0: the depth of the screen under it),
  // makes it current with its origin at rect's top left and clipped to it,
  // and erases it: in the background colour when one is given, else with
  // the back colour and back pattern of the port that was current. The
  // world comes from temporary memory, else from the heap; when both fail
  // the error is thrown (LException) and the port is left as it was.
  StOffscreen(const Rect& rect, SInt16 depth = 0, CTabHandle colorTable = nullptr,
              GDHandle device = nullptr, const RGBColor* background = nullptr,
              SInt16 transferMode = srcCopy);
  // Back to the saved port, then the world's rectangle is copied onto it
  // with the transfer mode, in black and white, and the world is freed.
  ~StOffscreen();
  StOffscreen(const StOffscreen&) = delete;
  StOffscreen& operator=(const StOffscreen&) = delete;

  GWorldPtr GetMacGWorld() const { return mWorld; }

 private:
  GWorldPtr mWorld = nullptr;
  Rect mRect;
  CGrafPtr mSavedPort = nullptr;
  GDHandle mSavedDevice = nullptr;
  SInt16 mMode;
};
