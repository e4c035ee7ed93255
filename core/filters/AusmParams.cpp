// The adaptive unsharp mask's block of the image-processing parameter
// container: finding it, choosing a parameter entry, loading and storing its
// settings, and the tables built from them.
#include <cmath>
#include <cstring>

#include "core/filters/AusmInternal.h"
#include "core/filters/FilterParamCodes.h"

namespace ausm {

namespace {

constexpr UInt32 kModuleId = 0x00010100;
constexpr UInt32 kSubBlockVersion = 0x00020000;
// Record sizes in bytes, which must agree with the fixed offsets used below. In a parameter entry
// the last of the three 16-byte channel blocks starts at 48 + 2 x 16 = 80 and so ends at 96.
constexpr UInt32 kClassEntry = 16;
constexpr UInt32 kCurveEntry = 32;
constexpr UInt32 kParamEntry = 96;
constexpr UInt32 kTrailerSize = 16;

UInt16 GetWordIntel(const UInt8* p) { return vx::LoadLe16(p); }
UInt32 GetDwordIntel(const UInt8* p) { return vx::LoadLe32(p); }
void SetWordIntel(UInt8* p, UInt16 v) { vx::StoreLe16(p, v); }
void SetDwordIntel(UInt8* p, UInt32 v) { vx::StoreLe32(p, v); }

// The shared map speaks this filter's codes.
static_assert(kAusmContainerHead == kFilterParamContainerHead &&
              kAusmContainerSize == kFilterParamContainerSize &&
              kAusmNoModule == kFilterParamNoModule &&
              kAusmModuleBlockSize == kFilterParamModuleBlockSize &&
              kAusmModuleBlock == kFilterParamModuleBlock &&
              kAusmNoProduct == kFilterParamNoProduct &&
              kAusmSubBlockSize == kFilterParamSubBlockSize &&
              kAusmSubBlock == kFilterParamSubBlock);
constexpr auto kWalkCodes = kFilterWalkCodes.With(vx::ParamStep::kDirectoryEmpty, kAusmNoParamData)
                                .With(vx::ParamStep::kProductsEmpty, kAusmModuleBlock);

// Where the module's sub-block for one product lies, and its tables.
struct SubBlock {
  UInt32 productEntry = 0;  // from the container's start
  UInt32 offset = 0;        // of the sub-block, from the container's start
  UInt32 size = 0;
  UInt32 classCount = 0, curveCount = 0, entryCount = 0;
  UInt32 classes = 0, curves = 0, entries = 0;  // offsets from the sub-block's start
};

// The module's block for the product: the container's head and directory,
// the module block and its product entries, then the sub-block's frame.
// Every field is checked to lie inside the container before it is read.
UInt8 SearchProductID(const UInt8* data, UInt32 size, const UInt8* productId, SubBlock* out) {
  // SearchModuleID: the first directory entry of the module, with the whole
  // directory and the whole product table inside what holds them.
  vx::ParamWalk walk;
  walk.moduleId = kModuleId;
  walk.directory = vx::ParamExtent::kWhole;
  walk.products = vx::ParamExtent::kWhole;
  // SetPfAusmInfo: the sub-block's frame.
  vx::ParamProduct found;
  // A nonzero status ends the search and is passed on unchanged. This form, used throughout,
  // relies on kAusmOK being 0.
  if (UInt8 st = FindFilterSubBlock(data, size, walk, kWalkCodes, productId, "AUPPSB  ",
                                    kSubBlockVersion, 16, 48 + kTrailerSize, &found))
    return st;
  const UInt8* product = data + found.entryOffset;
  const UInt32 subSize = found.subSize;
  const UInt64 subOffset = found.subOffset;
  const UInt8* sub = data + subOffset;

  // The four tables, each after its count, must end before the trailer.
  const UInt64 tablesEnd = subSize - kTrailerSize;
  // Each table's place depends on the counts before it, so a count is read only after its 16-byte
  // head is known to fit. With 2 records in the first table, 3 classes, 2 curves and 1 entry, t2 =
  // 80, t3 = 144, t4 = 224 and the entries end at 336, so subSize must be at least 352. The sums
  // are 64-bit because a large count times its record size would wrap in 32 bits and pass the
  // checks.
  const UInt64 t2 = 48 + UInt64(GetDwordIntel(sub + 32)) * 16;
  if (t2 + 16 > tablesEnd) return kAusmSubBlock;
  const UInt32 n2 = GetDwordIntel(sub + t2);
  const UInt64 t3 = t2 + 16 + UInt64(n2) * kClassEntry;
  if (t3 + 16 > tablesEnd) return kAusmSubBlock;
  const UInt32 n3 = GetDwordIntel(sub + t3);
  const UInt64 t4 = t3 + 16 + UInt64(n3) * kCurveEntry;
  if (t4 + 16 > tablesEnd) return kAusmSubBlock;
  // This count is a 16-bit word, unlike the three before it.
  const UInt32 n4 = GetWordIntel(sub + t4);
  if (t4 + 16 + UInt64(n4) * kParamEntry > tablesEnd) return kAusmSubBlock;

  out->productEntry = UInt32(product - data);
  out->offset = UInt32(subOffset);
  out->size = subSize;
  out->classCount = n2;
  out->curveCount = n3;
  out->entryCount = n4;
  // The stored offsets skip each table's 16-byte head, so record i lies at the offset plus i times
  // the record size.
  out->classes = UInt32(t2 + 16);
  out->curves = UInt32(t3 + 16);
  out->entries = UInt32(t4 + 16);
  return kAusmOK;
}

// Only the top four bits of the document type select a class. A type with no record gets class 0,
// which can still match entries whose class byte is 0.
UInt8 DocumentClass(const UInt8* sub, const SubBlock& b, UInt16 documentType) {
  const UInt16 key = documentType & 0xF000;
  for (UInt32 i = 0; i < b.classCount; ++i) {
    const UInt8* e = sub + b.classes + i * kClassEntry;
    if (GetWordIntel(e) == key) return e[2];
  }
  return 0;
}

// The first parameter entry, in file order, that matches; null when none.
const UInt8* FindEntry(const UInt8* sub, const SubBlock& b, const tagAUSM_PARAM& p,
                       UInt8 documentClass, UInt32 xResolution) {
  for (UInt32 i = 0; i < b.entryCount; ++i) {
    const UInt8* e = sub + b.entries + i * kParamEntry;
    if (e[0] != p.film) continue;
    // Film mode and negative count only when film is 1; otherwise the entry's bytes for them are
    // ignored.
    if (p.film == 1 && (e[2] != p.filmMode || e[1] != p.negative)) continue;
    if (e[3] != documentClass || e[4] != p.variant) continue;
    // The entry holds the highest resolution it serves. Because the first match wins, lower limits
    // must come first in the table: an image at 600 passes over a limit of 300 and takes 600 or
    // 1200, whichever is met first.
    if (GetDwordIntel(e + 6) < xResolution) continue;
    if (e[10] != p.entrySelector) continue;
    return e;
  }
  return nullptr;
}

// The record holds five y values from byte 0 and five x values from byte 16, in thousandths. In
// memory they alternate, x at points[2k] and y at points[2k + 1].
void LoadCurve(const UInt8* curve, double points[10]) {
  for (int k = 0; k < 5; ++k) {
    points[2 * k] = GetWordIntel(curve + 16 + 2 * k) / 1000.0;
    points[2 * k + 1] = GetWordIntel(curve + 2 * k) / 1000.0;
  }
}

bool CurveValid(const double points[10]) {
  for (int k = 0; k < 5; ++k) {
    const long y = long(1000.0 * points[2 * k + 1]);
    if (y < 0 || y > 1000) return false;
    // Strictly rising x keeps the divisor x1 - x0 in InitWeightTable from being zero. Written as a
    // negated comparison, the test also refuses NaN.
    if (k > 0 && !(points[2 * k - 2] < points[2 * k])) return false;
  }
  return long(1000.0 * points[0]) == 0 && long(1000.0 * points[8]) == 1000;
}

bool CheckSeepData(const tagSEEP_DATA& s, UInt32 curveCount) {
  // Above 16 a tap would fall outside the 33 x 33 mask. The lower limit keeps the ring's diagonal
  // taps off the centre: a radius of 1.5 gives a diagonal reach of int(1.06) = 1, while 1.4 would
  // give int(0.99) = 0. The four diagonals would then merge into one tap, and the seep centre
  // function, which reads eight offsets, would run past the list's end.
  if (!(s.radius >= 1.5 && s.radius <= 16.0)) return false;
  if (s.curveIndex >= curveCount) return false;
  return CurveValid(s.curvePoints);
}

bool CheckAusmData(const tagAUSM_DATA& a) {
  if (!(a.radius >= 1.5 && a.radius <= 16.0)) return false;  // keeps the tenths in range
  const long tenths = long(10.0 * a.radius);
  if (tenths < 15 || tenths > 160) return false;
  for (const tagAUSM_CHANNEL_DATA& c : a.channel) {
    if (c.smoothing < 0 || c.smoothing > 100 || c.reserved != 0) return false;
    if (c.sharpening < 0 || c.sharpening > 400) return false;
    // Together with the ordering test below, this holds all three thresholds within 0 to 255.
    // Equal thresholds are allowed, and InitDosageTable copes with them.
    if (!(c.threshold1 >= 0.0 && c.threshold3 <= 255.0)) return false;
    const long t1 = long(10.0 * c.threshold1), t3 = long(10.0 * c.threshold3);
    if (t1 < 0 || t1 > 2550 || t3 > 2550) return false;
    if (!(c.threshold2 >= c.threshold1 && c.threshold3 >= c.threshold2)) return false;
  }
  return true;
}

// Copies the fields unchecked; LoadSettings validates them before they reach the caller. Radii and
// thresholds are stored in tenths, so a stored 15 becomes 1.5.
void LoadEntry(const UInt8* e, tagAUSM_SETTINGS* s) {
  s->seep.enabled = e[16] != 0;
  s->seep.radius = GetWordIntel(e + 18) / 10.0;
  s->seep.curveIndex = GetDwordIntel(e + 20);
  s->ausm.enabled = e[32] != 0;
  s->ausm.radius = GetWordIntel(e + 34) / 10.0;
  s->ausm.shape = e[36];
  for (int ch = 0; ch < 3; ++ch) {
    const UInt8* c = e + 48 + 16 * ch;
    tagAUSM_CHANNEL_DATA& d = s->ausm.channel[ch];
    d.smoothing = GetWordIntel(c);
    d.reserved = GetWordIntel(c + 2);
    d.sharpening = GetWordIntel(c + 4);
    d.threshold1 = GetWordIntel(c + 6) / 10.0;
    d.threshold2 = GetWordIntel(c + 8) / 10.0;
    d.threshold3 = GetWordIntel(c + 10) / 10.0;
  }
}

// Leaves the selector bytes 0 to 15 alone, so the same parameters still find the entry afterwards.
// Fractions beyond a tenth are cut off: a radius of 1.55 is stored as 15.
void StoreEntry(const tagAUSM_SETTINGS& s, UInt8* e) {
  e[16] = s.seep.enabled ? 1 : 0;
  SetWordIntel(e + 18, UInt16(10.0 * s.seep.radius));
  SetDwordIntel(e + 20, s.seep.curveIndex);
  e[32] = s.ausm.enabled ? 1 : 0;
  SetWordIntel(e + 34, UInt16(10.0 * s.ausm.radius));
  e[36] = UInt8(s.ausm.shape);
  for (int ch = 0; ch < 3; ++ch) {
    UInt8* c = e + 48 + 16 * ch;
    const tagAUSM_CHANNEL_DATA& d = s.ausm.channel[ch];
    SetWordIntel(c, UInt16(d.smoothing));
    SetWordIntel(c + 2, UInt16(d.reserved));
    SetWordIntel(c + 4, UInt16(d.sharpening));
    SetWordIntel(c + 6, UInt16(10.0 * d.threshold1));
    SetWordIntel(c + 8, UInt16(10.0 * d.threshold2));
    SetWordIntel(c + 10, UInt16(10.0 * d.threshold3));
  }
}

void StoreCurve(const double points[10], UInt8* curve) {
  for (int k = 0; k < 5; ++k) {
    SetWordIntel(curve + 16 + 2 * k, UInt16(1000.0 * points[2 * k]));
    SetWordIntel(curve + 2 * k, UInt16(1000.0 * points[2 * k + 1]));
  }
}

// The entry points into the caller's container, so it is valid only while that buffer is.
struct Located {
  SubBlock block;
  const UInt8* entry = nullptr;
};

// The reader's steps shared by every mode: the sub-block and the entry that
// matches the image and the selectors.
UInt8 Locate(const tagAUSM_IMAGE_INFO* source, const tagAUSM_PARAM* param, const UInt8* productId,
             const UInt8* data, UInt32 size, Located* out) {
  if (!data || size == 0) return kAusmNoParamData;
  if (!productId) return kAusmNoProduct;
  if (!source || !param) return kAusmBadState;
  // The selectors are checked before the container is searched, so a bad selector gets its own
  // code rather than a failed match.
  if (UInt8 st = CheckAusmParam(param)) return st;
  if (UInt8 st = SearchProductID(data, size, productId, &out->block)) return st;
  const UInt8* sub = data + out->block.offset;
  const UInt8 documentClass = DocumentClass(sub, out->block, param->documentType);
  out->entry = FindEntry(sub, out->block, *param, documentClass, source->xResolution);
  return out->entry ? kAusmOK : kAusmSubBlock;
}

}  // namespace

// The pointer must not be null; Locate tests it first. The low twelve bits of the document type
// are ignored, so 0x1234 passes as 0x1000.
UInt8 CheckAusmParam(const tagAUSM_PARAM* p) {
  if (p->film > 1) return kAusmBadFilm;
  if (p->filmMode > 2) return kAusmBadFilmMode;
  if (p->negative > 1) return kAusmBadNegative;
  if (p->variant > 1) return kAusmBadVariant;
  switch (p->documentType & 0xF000) {
    case 0:
    case 0x1000:
    case 0x2000:
    case 0x3000:
    case 0xF000:
      return kAusmOK;
    default:
      return kAusmBadDocumentClass;
  }
}

// Needs a curve that CurveValid accepts. The index is the colour difference summed over three
// channels, at most 3 x 255 = 765; grey differences are tripled by the seep functions to fit the
// same scale.
void InitWeightTable(tagSEEP_DATA* seep) {
  const double* p = seep->curvePoints;
  for (int i = 0; i < kAusmWeightEntries; ++i) {
    const double t = i / 765.0;
    int k = 1;
    while (k < 4 && p[2 * k] < t) ++k;
    // Straight line between the points on either side of t. From (0, 1) to (0.4, 0.5), entry 153
    // has t = 0.2 and y = 0.75, giving weight 75 against the centre pixel's fixed 100.
    const double x0 = p[2 * k - 2], y0 = p[2 * k - 1], x1 = p[2 * k], y1 = p[2 * k + 1];
    const double y = y0 - (y0 - y1) * (t - x0) / (x1 - x0);
    seep->weightTable[i] = UInt8(int(100.0 * y));
  }
}

// Dosage is a percentage of the difference from the mean: negative values smooth, positive ones
// sharpen. With smoothing 50, sharpening 200 and thresholds 2, 4 and 10, contrast 1 gives -50, 3
// gives -25, 7 gives 100 and 10 gives 200. Shape picks the index scale, so contrast 7 is entry 84
// for shape 1 and entry 168 otherwise.
void InitDosageTable(tagAUSM_DATA* ausm) {
  const double divisor = ausm->shape == 1 ? 12.0 : 24.0;
  for (tagAUSM_CHANNEL_DATA& c : ausm->channel) {
    const double a = c.smoothing, s = c.sharpening;
    for (int i = 0; i < kAusmDosageEntries; ++i) {
      const double v = i / divisor;
      double dose;
      // Testing from the highest threshold down avoids dividing by zero: when two thresholds are
      // equal, the branch that divides by their difference is never reached.
      if (v >= c.threshold3)
        dose = s;
      else if (v >= c.threshold2)
        dose = std::trunc(s * (v - c.threshold2) / (c.threshold3 - c.threshold2));
      else if (v >= c.threshold1)
        dose = std::trunc(a * (v - c.threshold1) / (c.threshold2 - c.threshold1) - a);
      else
        dose = -a;
      c.dosage[i] = SInt32(dose);
    }
  }
}

UInt8 LoadSettings(tagAUSM_SETTINGS* settings, const tagAUSM_IMAGE_INFO* source,
                   const tagAUSM_PARAM* param, const UInt8* productId, const void* paramData,
                   UInt32 paramSize, UInt8 mode) {
  if (mode != kAusmLoad && mode != kAusmLoadCurve) return kAusmBadState;
  if (!settings) return kAusmBadState;
  const UInt8* data = static_cast<const UInt8*>(paramData);
  Located at;
  if (UInt8 st = Locate(source, param, productId, data, paramSize, &at)) return st;
  const UInt8* sub = data + at.block.offset;
  // Work is done on a copy that is assigned back only at the end, so a failed load leaves the
  // caller's settings as they were.
  tagAUSM_SETTINGS loaded = *settings;
  if (mode == kAusmLoad) LoadEntry(at.entry, &loaded);
  // In kAusmLoadCurve mode the index is the caller's own, so it must be checked before it is used
  // to place the curve.
  if (loaded.seep.curveIndex >= at.block.curveCount) return kAusmSubBlock;
  LoadCurve(sub + at.block.curves + loaded.seep.curveIndex * kCurveEntry, loaded.seep.curvePoints);
  // This mode replaces only the curve points and the product word. The weight and dosage tables
  // keep their earlier contents.
  if (mode == kAusmLoadCurve) {
    if (!CurveValid(loaded.seep.curvePoints)) return kAusmSubBlock;
  } else {
    if (!CheckSeepData(loaded.seep, at.block.curveCount) || !CheckAusmData(loaded.ausm))
      return kAusmSubBlock;
    InitWeightTable(&loaded.seep);
    InitDosageTable(&loaded.ausm);
  }
  loaded.productWord = GetDwordIntel(data + at.block.productEntry + 16);
  *settings = loaded;
  return kAusmOK;
}

}  // namespace ausm

using namespace ausm;

UInt8 AusmParamAccess(tagAUSM_SETTINGS* settings, const tagAUSM_IMAGE_INFO* source,
                      const tagAUSM_PARAM* param, const UInt8* productId, void* paramData,
                      UInt32 paramSize, UInt8 mode) {
  if (mode > kAusmLoadCurve) return kAusmBadState;
  if (!paramData || paramSize == 0) return kAusmNoParamData;
  if (!settings) return kAusmBadState;
  if (mode != kAusmStore)
    return LoadSettings(settings, source, param, productId, paramData, paramSize, mode);

  UInt8* data = static_cast<UInt8*>(paramData);
  Located at;
  if (UInt8 st = Locate(source, param, productId, data, paramSize, &at)) return st;
  // Every check comes before the first write, so a refused store leaves the container unchanged.
  if (!CheckSeepData(settings->seep, at.block.curveCount) || !CheckAusmData(settings->ausm))
    return kAusmBadState;
  UInt8* sub = data + at.block.offset;
  // Adding the entry's distance to the writable base gives a writable pointer to the same bytes
  // without a cast.
  StoreEntry(*settings, data + (at.entry - data));
  // Curves are shared by index, so this also changes the curve of other entries in the sub-block
  // that name the same one.
  StoreCurve(settings->seep.curvePoints,
             sub + at.block.curves + settings->seep.curveIndex * kCurveEntry);
  SetDwordIntel(data + at.block.productEntry + 16, settings->productWord);
  return kAusmOK;
}
