// Offscreens for images and previews: temporary memory first, so a large
// preview does not exhaust the host's heap, then the heap once.

#include "core/image/UImage.h"
#include "platform/classlib/LGWorld.h"

LGWorld* UImage::CreateOffscreen(const Rect& bounds, SInt16 pixelDepth, CTabHandle colorTable,
                                 const RGBColor* background) {
  try {
    return new LGWorld(bounds, pixelDepth, useTempMem, colorTable, nullptr, background);
  } catch (...) {
    return new LGWorld(bounds, pixelDepth, 0, colorTable, nullptr, background);
  }
}

LGWorld* UImage::UpdateOffscreen(LGWorld* current, const Rect& bounds,
                                 const RGBColor* background) {
  if (current) {
    const Rect& old = current->GetBounds();
    if (old.top == bounds.top && old.left == bounds.left && old.bottom == bounds.bottom &&
        old.right == bounds.right) {
      return current;
    }
    delete current;
  }
  return CreateOffscreen(bounds, 32, nullptr, background);
}
