// The grain filter's entry points, its block of the parameter container and
// the line ring.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/MemoryBlocks.h"
#include "core/filters/FilterParamCodes.h"
#include "core/filters/GrainInternal.h"

namespace gercg {

UInt32 s_Difference[65536];

State& S() {
  static State state{};
  return state;
}

namespace {

constexpr UInt32 kModuleId = 0x00010a00;
constexpr UInt32 kSubBlockVersion = 0x00020000;
constexpr UInt32 kHeadSize = 32;
constexpr UInt32 kTableHead = 16;
constexpr UInt32 kResolutionEntry = 16;
constexpr UInt32 kDocumentEntry = 16;
constexpr UInt32 kCurveEntry = 32;
constexpr UInt32 kParamEntry = 32;
constexpr UInt32 kTrailerSize = 16;

bool sInitDone = false;

UInt16 GetWordIntel(const UInt8* p) { return vx::LoadLe16(p); }
UInt32 GetDwordIntel(const UInt8* p) { return vx::LoadLe32(p); }

// The shared map speaks this filter's codes.
static_assert(kGercGContainerHead == kFilterParamContainerHead &&
              kGercGContainerSize == kFilterParamContainerSize &&
              kGercGNoModule == kFilterParamNoModule &&
              kGercGModuleBlockSize == kFilterParamModuleBlockSize &&
              kGercGModuleBlock == kFilterParamModuleBlock &&
              kGercGNoProduct == kFilterParamNoProduct &&
              kGercGSubBlockSize == kFilterParamSubBlockSize &&
              kGercGSubBlock == kFilterParamSubBlock);
constexpr auto kWalkCodes = kFilterWalkCodes;

// One table of the sub-block: its entries and where they start.
struct Table {
  UInt32 count = 0;
  const UInt8* entries = nullptr;
};

// Reads the table at `at` (from the sub-block's start) and moves `at` past
// it; false when it does not end before the trailer.
bool ReadTable(const UInt8* sub, UInt64 tablesEnd, UInt32 entrySize, UInt64* at, Table* t) {
  if (*at + kTableHead > tablesEnd) return false;
  t->count = GetDwordIntel(sub + *at);
  const UInt64 end = *at + kTableHead + UInt64(t->count) * entrySize;
  if (end > tablesEnd) return false;
  t->entries = sub + *at + kTableHead;
  *at = end;
  return true;
}

struct SubBlock {
  const UInt8* product = nullptr;
  Table resolutions, documents, curves, params;
};

// The container's head and directory, the module block and its product
// entry, and the sub-block's frame and tables. Every offset and size is
// checked to lie inside what holds it before it is read.
UInt8 OpenSubBlock(const UInt8* data, UInt32 size, const UInt8* productId, SubBlock* out) {
  // FileBlock_Open, FileBlock_Search (entries with a non-zero option are
  // passed over), ModuleBlock_Open and ModuleBlock_Search (the device option
  // at +22 and the word at +20 are 0).
  vx::ParamWalk walk;
  walk.moduleId = kModuleId;
  walk.wholeHeadFirst = false;
  walk.moduleOption = vx::ParamMatch::kSkip;
  walk.deviceOption = vx::ParamMatch::kSkip;
  walk.productField = vx::ParamMatch::kSkip;
  // GercGProductBlock_Open
  vx::ParamProduct found;
  if (UInt8 status =
          FindFilterSubBlock(data, size, walk, kWalkCodes, productId, "GGPPSB  ", kSubBlockVersion,
                             kHeadSize, kHeadSize + kTrailerSize, &found))
    return status;
  const UInt8* product = data + found.entryOffset;
  const UInt32 subSize = found.subSize;
  const UInt8* sub = data + found.subOffset;

  const UInt64 tablesEnd = subSize - kTrailerSize;
  UInt64 at = kHeadSize;
  if (!ReadTable(sub, tablesEnd, kResolutionEntry, &at, &out->resolutions) ||
      !ReadTable(sub, tablesEnd, kDocumentEntry, &at, &out->documents) ||
      !ReadTable(sub, tablesEnd, kCurveEntry, &at, &out->curves) ||
      !ReadTable(sub, tablesEnd, kParamEntry, &at, &out->params))
    return kGercGSubBlock;
  out->product = product;
  return kGercGOK;
}

// The parameter entry of this scan (step by step, each the first match);
// null when a search finds nothing.
const UInt8* SearchParam(const SubBlock& b, const tagGERCG_DOCUMENT_INFO& doc,
                         UInt32 xResolution, UInt16 mode) {
  bool resolution = false;  // GercGProductBlock_SearchResolution
  for (UInt32 i = 0; i < b.resolutions.count && !resolution; ++i) {
    const UInt8* e = b.resolutions.entries + i * kResolutionEntry;
    resolution = GetWordIntel(e) <= xResolution && xResolution <= GetWordIntel(e + 4);
  }
  if (!resolution) return nullptr;
  const UInt8* document = nullptr;  // GercGProductBlock_SearchDocumentType
  for (UInt32 i = 0; i < b.documents.count && !document; ++i) {
    const UInt8* e = b.documents.entries + i * kDocumentEntry;
    if (GetWordIntel(e) == (doc.DocumentType & 0xF000)) document = e;
  }
  if (!document) return nullptr;
  const UInt16 paramClass = GetWordIntel(document + 2);
  for (UInt32 i = 0; i < b.params.count; ++i) {  // GercGProductBlock_SearchParam
    const UInt8* e = b.params.entries + i * kParamEntry;
    if (e[0] != doc.Film || GetWordIntel(e + 2) != paramClass) continue;
    if (xResolution > GetDwordIntel(e + 4) || e[8] != mode) continue;
    if (doc.Film == 1 && e[1] != doc.FilmKind) continue;
    return e;
  }
  return nullptr;
}

// The value checks of an entry and its curve.
bool EntryValid(const UInt8* e, const Table& curves) {
  if (e[16] > 1) return false;
  const UInt16 seep = GetWordIntel(e + 18);
  if (seep < 15 || seep > 80) return false;
  const UInt32 curveIndex = GetDwordIntel(e + 20);
  if (curveIndex >= curves.count) return false;
  const UInt8* c = curves.entries + curveIndex * kCurveEntry;
  for (int k = 0; k < 5; ++k) {
    if (GetWordIntel(c + 2 * k) > 1000) return false;
    if (k > 0 && !(GetWordIntel(c + 16 + 2 * (k - 1)) < GetWordIntel(c + 16 + 2 * k)))
      return false;
  }
  if (GetWordIntel(c + 16) != 0 || GetWordIntel(c + 24) != 1000) return false;
  const UInt16 histogram = GetWordIntel(e + 24);
  if (histogram < 15 || histogram > 160) return false;
  return e[27] != 0 && e[26] <= e[27];
}

UInt8 ReadParam(const UInt8* data, UInt32 size, const UInt8* productId,
                const tagGERCG_DOCUMENT_INFO& doc, const tagGERCG_IMAGE_INFO& image, UInt16 mode,
                tagGERCG_PARAM* param) {
  SubBlock b;
  if (UInt8 status = OpenSubBlock(data, size, productId, &b)) return status;
  const UInt8* e = SearchParam(b, doc, image.XResolution, mode);
  if (!e) {
    // No entry for this scan: pass rows through rather than keep the
    // parameters of an earlier scan.
    *param = {};
    return kGercGOK;
  }
  if (!EntryValid(e, b.curves)) return kGercGSubBlock;
  tagGERCG_PARAM p{};
  p.ParamClass = GetWordIntel(e + 2);
  p.FilterOn = e[16];
  p.SeepRadius = GetWordIntel(e + 18) / 10.0;
  p.SeepCurveIndex = GetDwordIntel(e + 20);
  const UInt8* c = b.curves.entries + p.SeepCurveIndex * kCurveEntry;
  for (int k = 0; k < 5; ++k) {
    p.SeepCurve[k].x = GetWordIntel(c + 16 + 2 * k) / 1000.0;
    p.SeepCurve[k].y = GetWordIntel(c + 2 * k) / 1000.0;
  }
  p.HistogramRadius = GetWordIntel(e + 24) / 10.0;
  p.ExtremeRatio = double(e[26]) / double(e[27]);
  InitWeightTable(&p);
  p.ProductWord = GetDwordIntel(b.product + 16);
  *param = p;
  return kGercGOK;
}

}  // namespace

void InitAbsDiff() {
  for (UInt32 a = 0; a < 256; ++a)
    for (UInt32 b = 0; b < 256; ++b) s_Difference[a * 256 + b] = a > b ? a - b : b - a;
}

UInt8 CopyLine(tagGERCG_LINE_INFO* line) {
  State& s = S();
  if (line->InputLine != s.lastLine.InputLine) return kGercGForeignInputLine;
  if (!line->OutputLine) return kGercGNoOutputLine;
  if (s.zone.RowsOutput >= s.zone.Height) return kGercGImageComplete;
  std::memcpy(line->OutputLine, s.ring.Row[0], s.ring.RowBytes);
  line->LineReady = 1;
  ++s.zone.RowsOutput;
  ++s.zone.RowsReceived;
  line->InputLine = s.zone.RowsReceived < s.zone.Height ? s.ring.Row[0] : nullptr;
  s.lastLine = *line;
  return kGercGOK;
}

}  // namespace gercg

using namespace gercg;

UInt8 GercGAccess(const void* paramData, UInt32 paramSize, const UInt8* productId,
                  const tagGERCG_DOCUMENT_INFO* document, const tagGERCG_IMAGE_INFO* image,
                  UInt16 mode, tagGERCG_PARAM* param, UInt16 access) {
  if (!paramData) return kGercGNullPointer;
  if (paramSize == 0) return kGercGNoParamData;
  if (!productId || !document || !image) return kGercGNullPointer;
  if (mode > 2) return kGercGBadMode;
  if (!param) return kGercGNullPointer;
  if (access != 0) return kGercGBadState;  // reading is the only access this module has
  return ReadParam(static_cast<const UInt8*>(paramData), paramSize, productId, *document, *image,
                   mode, param);
}

UInt8 GercGInit(const void* paramData, UInt32 paramSize, const UInt8* productId,
                const tagGERCG_DOCUMENT_INFO* document, const tagGERCG_IMAGE_INFO* image,
                UInt16 mode, tagGERCG_LINE_INFO* line) {
  State& s = S();
  if (!sInitDone) {
    sInitDone = true;
    s.ringAllocated = false;
    InitAbsDiff();
  }
  if (!paramData) return kGercGNullPointer;
  if (paramSize == 0) return kGercGBadState;
  if (!productId || !document || !image) return kGercGNullPointer;
  if (document->Film > 1) return kGercGBadFilm;
  if (document->Film == 1 && document->FilmKind > 1) return kGercGBadFilmKind;
  switch (document->DocumentType & 0xF000) {
    case 0: case 0x1000: case 0x2000: case 0x3000: case 0xF000: break;
    default: return kGercGBadDocumentType;
  }
  if (image->ImageWidth == 0) return kGercGBadWidth;
  if (image->ImageLength == 0) return kGercGBadLength;
  if (image->XResolution == 0) return kGercGBadXResolution;
  if (image->YResolution == 0) return kGercGBadYResolution;
  if (image->XResolution != image->YResolution) return kGercGResolutionsDiffer;
  if (image->SamplesPerPixel != 1 && image->SamplesPerPixel != 3) return kGercGBadSamples;
  if (image->BitsPerSample != 8 && image->BitsPerSample != 16) return kGercGBadBits;
  if (mode > 2) return kGercGBadMode;
  if (!line) return kGercGNullPointer;

  tagGERCG_PARAM param = s.param;
  if (UInt8 status = GercGAccess(paramData, paramSize, productId, document, image, mode, &param, 0))
    return status;
  // An image still open keeps its parameters, kernels and zones.
  if (s.ringAllocated) return kGercGRingInUse;
  s.param = param;
  s.image = *image;

  const bool on = s.param.FilterOn == 1;
  FilterClear(&s.seep);
  FilterClear(&s.histogram);
  if (on) {
    FilterSetCircleSeep(&s.seep, s.param.SeepRadius);
    FilterSetCircle(&s.histogram, s.param.HistogramRadius);
  }
  FilterScope(&s.seep);
  FilterScope(&s.histogram);
  s.maxScope[0] = std::max(s.seep.top, s.histogram.top);
  s.maxScope[1] = std::max(s.seep.bottom, s.histogram.bottom);
  s.maxScope[2] = std::max(s.seep.left, s.histogram.left);
  s.maxScope[3] = std::max(s.seep.right, s.histogram.right);

  const UInt32 width = image->ImageWidth, height = image->ImageLength;
  tagZONE_INFO& z = s.zone;
  z = {};
  z.LeftEnd = std::min<UInt32>(s.maxScope[2], width);
  z.RightStart = std::max(s.maxScope[3] < width ? width - s.maxScope[3] : 0, z.LeftEnd);
  z.Width = width;
  z.TopEnd = std::min<UInt32>(s.maxScope[0], height);
  z.BottomStart = std::max(s.maxScope[1] < height ? height - s.maxScope[1] : 0, z.TopEnd);
  z.Height = height;

  tagRASTER_INFO& r = s.ring;
  const UInt32 rows = UInt32(s.maxScope[0]) + s.maxScope[1] + 1;
  const UInt64 rowBytes =
      UInt64(width) * image->SamplesPerPixel * (image->BitsPerSample / 8);
  // Offsets within the ring are 32-bit.
  if (rowBytes * rows > 0x7FFFFFFFull) return kGercGNoMemory;
  UInt8* ring = reinterpret_cast<UInt8*>(kNewPtr(UInt32(rowBytes * rows)));
  if (!ring) return kGercGNoMemory;
  r = {};
  r.ImageWidth = width;
  r.RingRows = rows;
  r.XResolution = image->XResolution;
  r.YResolution = image->YResolution;
  r.SamplesPerPixel = image->SamplesPerPixel;
  r.BitsPerSample = image->BitsPerSample;
  r.RowBytes = UInt32(rowBytes);
  r.RingSize = UInt32(rowBytes * rows);
  r.Ring = ring;
  for (UInt32 i = 0; i < rows; ++i) r.Row[i] = ring + size_t(i) * r.RowBytes;
  s.ringAllocated = true;
  FilterCalcOffset(&s.seep, r);
  FilterCalcOffset(&s.histogram, r);
  // Without planes the centre routine works on the ring rows directly.
  SetUpPlanes(on);

  if (!on) {
    s.line = CopyLine;
  } else {
    switch (image->SamplesPerPixel * image->BitsPerSample) {
      case 8: s.line = GercGLine8; break;
      case 16: s.line = GercGLine16; break;
      case 24: s.line = GercGLine24; break;
      case 48: s.line = GercGLine48; break;
      default: s.line = nullptr; return kGercGRingInUse;
    }
  }
  line->InputLine = r.Row[0];
  line->LineReady = 0;
  s.lastLine = *line;
  return kGercGOK;
}

UInt8 GercGLine(tagGERCG_LINE_INFO* line) {
  State& s = S();
  if (!line) return kGercGNullPointer;
  if (!s.ringAllocated || !s.line) return kGercGBadState;
  return s.line(line);
}

UInt8 GercGEnd() {
  State& s = S();
  if (s.ringAllocated) kDisposePtr(s.ring.Ring);
  s.ringAllocated = false;
  SetUpPlanes(false);
  s.line = nullptr;
  s.ring.Ring = nullptr;
  for (UInt8*& row : s.ring.Row) row = nullptr;
  s.ring.NextInputSlot = s.ring.NextOutputSlot = 0;
  s.zone.RowsReceived = s.zone.RowsOutput = 0;
  s.lastLine = {};
  return kGercGOK;
}
