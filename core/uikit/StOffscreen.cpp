#include "core/uikit/StOffscreen.h"

#include "platform/appearance/Appearance.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/UDrawingState.h"

namespace {

constexpr ExceptionCode kNilPointer = ExceptionCode(Fcc("nilP"));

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
  // The saved port's theme drawing state: pen, colours, back pattern and
  // text, so drawing into the world looks as it would in the port.
  ThemeDrawingState theme = nullptr;
  if (!background) GetThemeDrawingState(&theme);
  SetGWorld(mWorld, nullptr);
  SetOrigin(mRect.left, mRect.top);
  ClipRect(&mRect);
  LockPixels(GetGWorldPixMap(mWorld));
  if (background)
    RGBBackColor(background);
  else if (theme)
    SetThemeDrawingState(theme, true);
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
