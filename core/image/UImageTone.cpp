// The tone-curve front ends: settings on the 0 to 255 scale become a request
// on the scale of the table being built.

#include <cmath>

#include "core/image/ToneCurve.h"
#include "core/image/UImage.h"
#include "platform/classlib/LException.h"

namespace {

// The winding record: a point count, a word that is not read, then pairs
// (input, output).
struct WindingRecord {
  UInt32 count;
  UInt32 reserved;
  // The declared length is nominal: 2 * count values follow, input at even positions and output at
  // odd ones.
  UInt32 points[1];
};

// TranslateWDParam returns a pointer to this, so a result lasts only until the next call.
KunekuneData sWDParam;

// The request's level tables and the result, kept between curves: a fresh
// 1 MB table a 16-bit curve faults in page by page.
tagMRGBSETD sLevels[kMaxToneLevels];
// Each curve overwrites both tables, so two curves must not be built at the same time.
tagMRGBSETD sResult[kMaxToneLevels];

const UInt8* IdentityBytes() {
  static const auto* table = [] {
    static UInt8 t[256];
    for (int i = 0; i < 256; ++i) t[i] = UInt8(i);
    return t;
  }();
  return table;
}

// The default master gamma is 1.8, so a curve meant to start from no correction has to replace it.
// The identity tables hold bytes and fit only curves of up to 256 levels; the cast drops const,
// but MakeToneCurve just reads them.
void SetNeutral(SToneParam& p, double masterGamma) {
  UImage::GetDefaultParam(&p);
  p.gamma[kToneMaster] = masterGamma;
  for (auto& t : p.levelTable) t = const_cast<UInt8*>(IdentityBytes());
}

}  // namespace

void UImage::GetDefaultParam(SToneParam* p) {
  for (int c = 0; c < 4; ++c) {
    p->brightness[c] = 128;
    p->contrast[c] = 128;
    p->gamma[c] = c == kToneMaster ? 1.8 : 1.0;
    p->black[c] = 0;
    p->middle[c] = 128;
    p->white[c] = 255;
    p->grayBalance[c] = 128;
    p->levelTable[c] = nullptr;
  }
}

KunekuneData* UImage::TranslateWDParam(const void* winding) {
  const auto* record = static_cast<const WindingRecord*>(winding);
  // A record outside 2 to 15 points is read as no record: its threshold
  // point would not exist, or lie past the points kept.
  if (!record || record->count < 2 || record->count > 15) {
    // Two points that are both (0, 0) stand for the absence of a record.
    sWDParam = KunekuneData{2, {0, 0}, {0, 0}};
    return &sWDParam;
  }
  sWDParam.count = record->count;
  for (UInt32 k = 0; k < record->count; ++k) {
    sWDParam.x[k] = SInt32(record->points[2 * k]);
    sWDParam.y[k] = SInt32(record->points[2 * k + 1]);
  }
  return &sWDParam;
}

void UImage::MakeToneCurve(SToneParam& param, UInt16* red, UInt16* green, UInt16* blue, long levels,
                           const void* winding) {
  if (levels < 2 || levels > long(kMaxToneLevels)) ThrowOSErr_(paramErr);
  const UInt32 n = UInt32(levels);

  tagMAKETONEPARAM request{};
  request.levels = n;
  request.outputLevels = n;
  request.reverse = 0;
  // A missing level table counts as the identity.
  auto level = [&](int c, UInt32 i) -> UInt32 {
    const void* t = param.levelTable[c];
    if (!t) return i;
    // The number of levels decides how the untyped table is read: bytes up to 256 levels, 16-bit
    // values above. A byte table passed with 65536 levels would be read past its end.
    return n <= 256 ? static_cast<const UInt8*>(t)[i] : static_cast<const UInt16*>(t)[i];
  };
  for (UInt32 i = 0; i < n; ++i)
    sLevels[i] = {level(kToneMaster, i), level(kToneRed, i), level(kToneGreen, i),
                  level(kToneBlue, i)};
  for (int c = 0; c < 4; ++c) {
    if (n <= 256) {
      // Adding 0.5 rounds to the nearest level: for 16 levels, 128 * 15 / 255 is 7.53 and becomes
      // 8. With 256 levels the setting is unchanged.
      auto scale = [&](UInt32 v) { return UInt32(v * double(n - 1) / 255 + 0.5); };
      request.black[c] = scale(param.black[c]);
      request.middle[c] = scale(param.middle[c]);
      request.white[c] = scale(param.white[c]);
      request.grayBalance[c] = param.grayBalance[c];
    } else {
      // Black and white use 257 so that 255 reaches 65535, while the middle uses 256 so that 128
      // lands on 32768, half of the 16-bit scale.
      request.black[c] = param.black[c] * 257;
      request.middle[c] = param.middle[c] * 256;
      request.white[c] = param.white[c] * 257;
      request.grayBalance[c] = param.grayBalance[c] * 257;
    }
    // Only the low byte is kept, so settings must lie within 0 to 255; 256 would turn into 0.
    request.brightness[c] = UInt8(param.brightness[c]);
    request.contrast[c] = UInt8(param.contrast[c]);
    request.balance[c] = 128;
    request.gamma[c] = param.gamma[c];
  }
  ::MakeToneCurve(nullptr, &request, sLevels, sResult, *TranslateWDParam(winding));
  for (UInt32 i = 0; i < n; ++i) {
    const tagMRGBSETD& v = sResult[i];
    // A null output is skipped, which lets callers ask for a single channel.
    if (red) red[i] = UInt16(v.red);
    if (green) green[i] = UInt16(v.green);
    if (blue) blue[i] = UInt16(v.blue);
  }
}

void UImage::MakeToneCurve(SToneParam& param, UInt8* red, UInt8* green, UInt8* blue,
                           const void* winding) {
  // The curve is built in 16-bit tables and then narrowed; the request asks for 256 output levels,
  // so values are expected to fit a byte.
  UInt16 r[256], g[256], b[256];
  MakeToneCurve(param, r, g, b, 256, winding);
  for (int i = 0; i < 256; ++i) {
    if (red) red[i] = UInt8(r[i]);
    if (green) green[i] = UInt8(g[i]);
    if (blue) blue[i] = UInt8(b[i]);
  }
}

// The three tables are both input and output, with 65536 entries each. This works in place because
// MakeToneCurve copies all levels before it writes a result. Green also serves as the master
// table.
void UImage::GetDefaultToneCurve(UInt16* red, UInt16* green, UInt16* blue, const void* winding) {
  SToneParam p;
  GetDefaultParam(&p);
  p.levelTable[kToneMaster] = green;
  p.levelTable[kToneRed] = red;
  p.levelTable[kToneGreen] = green;
  p.levelTable[kToneBlue] = blue;
  MakeToneCurve(p, red, green, blue, 65536, winding);
}

void UImage::CurveFromBCG(UInt8* table, long brightness, long contrast, double gamma,
                          const void* winding) {
  SToneParam p;
  SetNeutral(p, gamma);
  p.brightness[kToneMaster] = UInt32(brightness);
  p.contrast[kToneMaster] = UInt32(contrast);
  // Only master settings were changed, so one output is enough, and it is taken from the red
  // channel.
  MakeToneCurve(p, table, nullptr, nullptr, winding);
}

void UImage::CurveFromBlackMiddleWhite(UInt8* red, UInt8* green, UInt8* blue, UInt32 black,
                                       UInt32 middle, UInt32 white, const UInt32* grayBalance,
                                       const void* winding) {
  SToneParam p;
  SetNeutral(p, 1.0);
  p.black[kToneMaster] = black;
  p.middle[kToneMaster] = middle;
  p.white[kToneMaster] = white;
  // The array needs four entries, in the channel order of SToneParam; null keeps the neutral 128.
  if (grayBalance)
    for (int c = 0; c < 4; ++c) p.grayBalance[c] = grayBalance[c];
  MakeToneCurve(p, red, green, blue, winding);
}

void UImage::CurveFromBlackMiddleWhite(UInt8* table, UInt32 black, UInt32 middle, UInt32 white,
                                       const UInt32* grayBalance, const void* winding) {
  // As in CurveFromBCG, the single table receives the red output.
  CurveFromBlackMiddleWhite(table, nullptr, nullptr, black, middle, white, grayBalance, winding);
}
