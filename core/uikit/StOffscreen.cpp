#include "core/uikit/StOffscreen.h"

#include "platform/classlib/LException.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/windowmgr/PortsInternal.h"

namespace {

constexpr ExceptionCode kNilPointer = ExceptionCode(Fcc("nilP"));

// What erasing looks like in a port: until the appearance has theme
// brushes, its back colour and back pattern.
struct ThemeDrawingState {
  RGBColor back;
  Pattern backPattern;
};

ThemeDrawingState CaptureThemeState(CGrafPtr port) { return {port->bkColor, port->bkPat}; }

void ApplyThemeState(const ThemeDrawingState& state) {
  RGBBackColor(&state.back);
  BackPat(&state.backPattern);
}

}  // namespace

StOffscreen::StOffscreen(const Rect& rect, SInt16 depth, CTabHandle colorTable, GDHandle device,
                         const RGBColor* background, SInt16 transferMode)
    : mRect(rect), mMode(transferMode) {
  GetGWorld(&mSavedPort, &mSavedDevice);
  // One 32-bit screen lies under every rectangle.
  SInt16 worldDepth = depth == 0 ? 32 : depth;
  QDErr err = NewGWorld(&mWorld, worldDepth, &mRect, colorTable, device, useTempMem);
  if (err != noErr) err = NewGWorld(&mWorld, worldDepth, &mRect, colorTable, device, 0);
  if (err != noErr) throw LException(err);
  if (!mWorld) throw LException(kNilPointer);
  ThemeDrawingState theme{};
  if (!background) theme = CaptureThemeState(mSavedPort);
  SetGWorld(mWorld, nullptr);
  SetOrigin(mRect.left, mRect.top);
  ClipRect(&mRect);
  LockPixels(GetGWorldPixMap(mWorld));
  if (background)
    RGBBackColor(background);
  else
    ApplyThemeState(theme);
  EraseRect(&mRect);
}

StOffscreen::~StOffscreen() {
  SetGWorld(mSavedPort, mSavedDevice);
  if (!mWorld) return;
  {
    StColorState saved;
    StColorState::Normalize();
    try {
      CopyBits(GetPortBitMapForCopyBits(mWorld), GetPortBitMapForCopyBits(mSavedPort), &mRect,
               &mRect, mMode, nullptr);
    } catch (...) {
      // A mode the raster refuses: nothing reaches the port, the world is
      // still freed.
    }
  }
  UnlockPixels(GetGWorldPixMap(mWorld));
  DisposeGWorld(mWorld);
}
