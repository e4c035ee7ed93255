// The tab control's shapes (tab ends, panel corners and their shadows),
// drawn in any colour from one grey-level picture: black where a shape is
// solid, white where it is absent, greys on anti-aliased edges.
//
// Class-wide state: the picture's world, loaded by the first Initialize and
// freed by Terminate; used on the main thread only.
#pragma once

#include "platform/MacTypes.h"
#include "platform/classlib/ClassLibTypes.h"
#include "platform/quickdraw/Offscreen.h"
#include "platform/quickdraw/QuickDraw.h"

using ETabsParts = SInt16;  // 0 to 14, rows of sPartsPlace

struct SPartsPlace {
  SDimension16 size;
  SPoint32 origin;
};

class LGWorld;

class UVXDrawingUtils {
 public:
  static constexpr ResIDT kPartsPictureID = 16100;
  static constexpr int kPartsCount = 15;
  // The weights of a tab shadow's two lines over black: the inner one
  // stronger.
  static constexpr RGBColor kShadowStrong{0x4444, 0x4444, 0x4444};
  static constexpr RGBColor kShadowFaint{0x2222, 0x2222, 0x2222};

  // Loads 'PICT' 16100 into a 32-bit world unless it is loaded; a missing
  // or undecodable picture throws the resource error and leaves it unloaded.
  static void Initialize();
  // Frees the world; nothing when not loaded.
  static void Terminate();
  static bool IsLoaded() { return sTabsParts != nullptr; }
  static LGWorld* GetPartsWorld() { return sTabsParts; }

  // {v, h, v + height, h + width} of the part's row.
  static void GetPartsRect(ETabsParts part, Rect& out);
  // The part's pure black pixels, its top left at (0, 0); owned by the
  // caller.
  static RgnHandle BuildPartsMask(ETabsParts part);
  // Lays the part over destRect of dest in colour by the picture's grey
  // levels (scaled when destRect has another size), cut by maskRgn.
  static void DrawParts(ETabsParts part, const RGBColor& colour, const BitMap* dest,
                        const Rect& destRect, SInt16 mode, RgnHandle maskRgn);
  // The shadow part in black at destRect's bottom right, then the part in
  // colour at its top left, each at its own size.
  static void DrawPartsWithShadow(ETabsParts part, ETabsParts shadow, const RGBColor& colour,
                                  const BitMap* dest, const Rect& destRect, SInt16 mode);
  // 32-bit pixels turned a quarter turn clockwise: destination (x, y) takes
  // source (srcRect.left + y, srcRect.bottom - 1 - x). Pixels outside either
  // map are skipped.
  static void RotateBits(PixMapHandle source, PixMapHandle dest, const Rect& srcRect,
                         const Rect& destRect);

  // The bits of the current graphics world, where the tab shapes are laid.
  static const BitMap* CurrentPortBits();
  // A tab shadow along an edge: inner blended with the stronger weight,
  // then the fainter line offset by (dh, dv). Nothing for an empty inner.
  static void DrawShadowPair(Rect inner, SInt16 dh, SInt16 dv);

  static const SPartsPlace sPartsPlace[kPartsCount];

 private:
  static LGWorld* sTabsParts;
};
