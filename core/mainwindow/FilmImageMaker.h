// How the scanning window makes a film preview image. Film images belong to
// film frame scanning: with none built, the product's film image refuses to
// be made (kErrFilmFramesUnavailable) and a film preview ends with that
// message before anything reaches the scanner. The window's tests hand in a
// maker of the film image double.
//
// Module state: the maker, process-wide, main thread only.
#pragma once

#include "core/image/CImage.h"

class CFImage;

namespace ui {

using FilmImageMaker = CFImage* (*)(const Rect& inBounds, long inResolution, long inBitsPerSample,
                                    long inSamplesPerPixel, long inRotation,
                                    EImageClass inImageClass);

// Null puts the product's film image back.
void SetFilmImageMaker(FilmImageMaker inMaker);

// Throws what the maker throws.
CFImage* MakeFilmImage(const Rect& inBounds, long inResolution, long inBitsPerSample,
                       long inSamplesPerPixel, long inRotation, EImageClass inImageClass);

}  // namespace ui
