// The power-law gamma table the scans and previews start from.
#pragma once

#include "platform/MacTypes.h"

// Fills width entries: entry i is (i / (width - 1)) to the power 1/gamma,
// times (height - 1), truncated. Callers keep width and height at most
// 65,536 and gamma within 0 to 10. A table of one entry holds 0. Answers 0.
OSErr Create_GammaTable(UInt16* dest, long width, long height, double gamma);
