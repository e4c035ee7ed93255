// The class library's access to the standard patterns, and 'PAT ' resources.
#pragma once

#include "platform/quickdraw/QuickDraw.h"

namespace UQDGlobals {
Pattern* GetWhitePat(Pattern* out);
Pattern* GetLightGrayPat(Pattern* out);
Pattern* GetGrayPat(Pattern* out);  // alternate pixels, 0xAA then 0x55
Pattern* GetDarkGrayPat(Pattern* out);
Pattern* GetBlackPat(Pattern* out);
}  // namespace UQDGlobals

// The 'PAT ' resource (eight bytes, one a row) as a pattern handle, or null
// (ResError tells why; mapReadErr when it is not eight bytes). Release it
// with ReleaseResource.
PatHandle GetPattern(SInt16 patternID);
