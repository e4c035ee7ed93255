#include "platform/classlib/UQDGlobals.h"

#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"

namespace {

Pattern* Fill(Pattern* out, UInt8 even, UInt8 odd) {
  if (!out) return out;
  for (int row = 0; row < 8; ++row) out->pat[row] = (row & 1) ? odd : even;
  return out;
}

}  // namespace

namespace UQDGlobals {
Pattern* GetWhitePat(Pattern* out) { return Fill(out, 0x00, 0x00); }
Pattern* GetLightGrayPat(Pattern* out) { return Fill(out, 0x88, 0x22); }
Pattern* GetGrayPat(Pattern* out) { return Fill(out, 0xAA, 0x55); }
Pattern* GetDarkGrayPat(Pattern* out) { return Fill(out, 0x77, 0xDD); }
Pattern* GetBlackPat(Pattern* out) { return Fill(out, 0xFF, 0xFF); }
}  // namespace UQDGlobals

PatHandle GetPattern(SInt16 patternID) {
  Handle h = GetResource(Fcc("PAT "), patternID);
  if (!h) return nullptr;
  if (GetHandleSize(h) != 8) {
    ReleaseResource(h);
    vx::SetResError(mapReadErr);
    return nullptr;
  }
  return reinterpret_cast<PatHandle>(h);
}
