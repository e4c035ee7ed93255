// The entries of the dust and scratch removal and its band handling. The
// window reaches up to 32 lines round a pixel, so the last lines of a band
// are kept and finished with the next band; a call puts the kept lines and
// the new band together in a work buffer, mostly the keep buffer the last
// call filled; lines whose windows lie in the band read it where it is.
//
// All state is the one SModuleState below: one image at a time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/base/MemoryBlocks.h"
#include "core/filters/DustScratchInternal.h"

namespace murl2 {

// A static object, not a heap block: the framework can be unloaded, and a
// block only its static pointed to would be lost with it.
SModuleState& State() {
  static SModuleState state;
  return state;
}

namespace {

bool DocumentTypeAllowed(UInt16 type) {
  switch (type & 0xF000) {
    case 0:
    case 0x1000:
    case 0x2000:
    case 0x3000:
    case 0xF000:
      return true;
    default:
      return false;
  }
}

UInt8 CheckSource(const tagMURL2_IMAGE_INFO& src) {
  if (src.ImageWidth == 0) return kMurl2BadWidth;
  if (UInt64(src.BitsPerPixel / 8) * src.ImageWidth > src.BytesPerLine) return kMurl2BadRowBytes;
  if (src.ImageLength == 0) return kMurl2BadLength;
  if (src.OriginX != 0) return kMurl2BadOriginX;
  if (src.OriginY != 0xFFFFFFFF) return kMurl2BadOriginY;
  if (src.XResolution != src.YResolution) return kMurl2ResolutionsDiffer;
  switch (src.BitsPerPixel) {
    case 8:
    case 16:
    case 24:
    case 48:
      break;
    default:
      return kMurl2BadBits;
  }
  if (src.BandFlags & ~(kMurl2FirstBand | kMurl2LastBand)) return kMurl2BadFlags;
  return kMurl2OK;
}

// Later bands must be laid out as the first: the window's offsets and the
// keep buffer were made for it.
bool LikeFirstBand(const SModuleState& s, const tagMURL2_IMAGE_INFO& src) {
  const tagMURL2_IMAGE_INFO& f = s.firstBand;
  return s.imageOpen && src.ImageWidth == f.ImageWidth && src.BytesPerLine == f.BytesPerLine &&
         src.XResolution == f.XResolution && src.BitsPerPixel == f.BitsPerPixel;
}

UInt8* NewLines(UInt64 lines, UInt32 rowBytes, bool cleared = true) {
  const UInt64 size = lines * rowBytes;
  if (size > 0xFFFFFFF0u) return nullptr;
  return reinterpret_cast<UInt8*>(cleared ? kNewPtr(UInt32(size)) : kNewPtrUncleared(UInt32(size)));
}

void FreeKeep(SModuleState& s) {
  kDisposePtr(s.keep);
  kDisposePtr(s.spareKeep);
  s.keep = s.spareKeep = nullptr;
  s.keepLines = 0;
  s.keepDirty = 0;
  FreeKeptLevels();
}

// Clear lines after those a work buffer holds, for reads that run past them.
constexpr UInt32 kSpareLines = 10;

// The band lines a rule holds in its work buffer after the kept ones when it
// reads the rest in place: those the windows of the lines reaching the kept
// ones cover, and a line more for reads that run past a row's end.
UInt32 BandLinesHeld(const SModuleState& s) { return 2 * UInt32(s.scope.top) + 2; }

UInt8 HalfSize(double radius) { return radius < 1.0 ? 1 : UInt8(std::trunc(radius)); }

// Window, margins, tone windows and line routine of a new image.
UInt8 Prepare(SModuleState& s, const tagMURL2_IMAGE_INFO& src) {
  const tagMURL2_PARAM& p = s.param;
  const bool photo = p.Mode == kMurl2Photo;
  s.lastDestInfo = src;
  s.lastDestInfo.OriginY = 0;
  s.lastDestInfo.ImageLength = 0;
  const double radius = photo ? p.PhotoRadius : p.TextRadius;
  if (radius < 1.0)
    FilterMakeCircle(&s.filter, 1.0);
  else
    FilterMakeSquare(&s.filter, radius);
  FilterSetAttribute(&s.filter);
  FilterCalcOffset(&s.filter, &src);
  FilterCalcRowEdges(&s.filter, &src, &s.rowEdges);
  FilterCalcRows(&s.filter, &s.windowRows);
  // The cross reaches one pixel, like a 3 x 3 square.
  const UInt16 half = HalfSize(radius);
  s.scope = {half, half, half, half};
  if (photo) {
    s.scope.top = std::max<UInt16>(half, p.FarDistance);
    s.scope.left = std::max<UInt16>(half, p.FarDistance);
    MakeToneWindows(s.toneWindows[0], p.WindowWidthR, p.Gamma);
    MakeToneWindows(s.toneWindows[1], p.WindowWidthG, p.Gamma);
    MakeToneWindows(s.toneWindows[2], p.WindowWidthB, p.Gamma);
    for (int c = 0; c < 3; ++c) {
      MakeToneStarts(s.toneWindows[c], s.toneStarts[c]);
      MakeToneReach(s.toneWindows[c], s.toneReach[c]);
      MakeToneAround(s.toneWindows[c], s.toneAround[c]);
      MakeToneSteps(s.toneWindows[c], s.toneStarts[c], s.toneReach[c], s.toneSteps[c]);
    }
    s.clusterTests = s.guessCounts = 0;
  }
  static constexpr UInt8 (*kPhoto[])(const tagLINE_INFO*) = {PhotoLine8, PhotoLine16, PhotoLine24,
                                                             PhotoLine48};
  static constexpr UInt8 (*kText[])(const tagLINE_INFO*) = {TextLine8, TextLine16, TextLine24,
                                                            TextLine48};
  int format;
  switch (src.BitsPerPixel) {
    case 8:
      format = 0;
      break;
    case 16:
      format = 1;
      break;
    case 24:
      format = 2;
      break;
    case 48:
      format = 3;
      break;
    default:
      return kMurl2BadState;
  }
  s.lineRoutine = photo ? kPhoto[format] : kText[format];
  return kMurl2OK;
}

// The lines of one call: the kept lines and the band in the work buffer, and
// which of them can be corrected now.
struct SBandPlan {
  bool first, last;
  UInt32 end;        // first line that cannot be corrected yet
  UInt32 firstLine;  // first line corrected in this call
  UInt32 keepStart;  // first line kept for the next call
  UInt32 hold;       // lines at the end held back
  UInt32 kept;       // lines from the keep buffer ahead of the band
  const UInt8* keptLines;
  const UInt8* source;
};

UInt8 LoadWork(SModuleState& s, tagMURL2_IMAGE_INFO* src, const void* source, SBandPlan* plan) {
  plan->first = src->BandFlags & kMurl2FirstBand;
  plan->last = src->BandFlags & kMurl2LastBand;
  const tagMURL2_IMAGE_INFO& k = s.keepInfo;
  src->OriginY = plan->first ? 0 : k.OriginY + k.ImageLength;
  tagMURL2_IMAGE_INFO w = *src;
  w.OriginX = 0;
  w.OriginY = plan->first ? 0 : k.OriginY;
  const UInt32 kept = plan->first ? 0 : k.ImageLength;
  w.ImageLength = src->ImageLength + kept;
  if (s.work) return kMurl2BadState;
  s.workInfo = w;
  plan->kept = kept;
  plan->keptLines = s.keep;
  plan->source = static_cast<const UInt8*>(source);

  const SFilterScope& m = s.scope;
  plan->hold = std::min<UInt32>(m.bottom, w.ImageLength);
  plan->end = w.OriginY + w.ImageLength - plan->hold;
  plan->firstLine = w.OriginY + std::min<UInt32>(m.top, plan->end - w.OriginY);
  plan->keepStart = std::max<UInt32>(w.OriginY, plan->end > m.top ? plan->end - m.top : 0);
  return kMurl2OK;
}

// The work buffer for the work image's first `lines` lines. The fill
// copies every one of them in, so only the spare lines after them need
// clearing.
UInt8 AllocateWork(SModuleState& s, UInt32 lines) {
  const size_t rowBytes = s.workInfo.BytesPerLine;
  s.work = NewLines(UInt64(lines) + kSpareLines, UInt32(rowBytes), false);
  if (!s.work) return kMurl2NoMemory;
  s.workLines = lines;
  std::memset(s.work + lines * rowBytes, 0, kSpareLines * rowBytes);
  return kMurl2OK;
}

// The kept lines, where the last call left them, become the work buffer's
// first lines: only the band lines are copied in after them, and the other
// keep buffer takes this call's kept lines.
UInt8 TakeKeepAsWork(SModuleState& s, UInt32 lines) {
  const size_t rowBytes = s.workInfo.BytesPerLine;
  if (!s.spareKeep) {
    s.spareKeep = NewLines(s.keepLines, UInt32(rowBytes));
    if (!s.spareKeep) return kMurl2NoMemory;
  }
  s.work = s.keep;
  s.workLines = lines;
  s.workIsKeep = true;
  s.keep = s.spareKeep;
  s.spareKeep = nullptr;
  // Both buffers start clear; only a call holding fewer lines than an
  // earlier one finds lines to clear.
  if (s.keepDirty > lines)
    std::memset(s.work + lines * rowBytes, 0,
                std::min(s.keepDirty - lines, kSpareLines) * rowBytes);
  s.keepDirty = std::max(s.keepDirty, lines);
  return kMurl2OK;
}

void FreeWork(SModuleState& s) {
  // A keep buffer lent as the work buffer waits for the next call's kept
  // lines, unless the image has ended.
  if (s.workIsKeep && s.keep)
    s.spareKeep = s.work;
  else
    kDisposePtr(s.work);
  s.workIsKeep = false;
  s.work = nullptr;
  s.workLines = 0;
  s.band = nullptr;
  s.bandFrom = 0;
  s.inPlaceFrom = ~UInt32(0);
}

// Sets the keep record for the next call and makes room for its lines.
UInt8 SetKeep(SModuleState& s, const SBandPlan& plan) {
  const tagMURL2_IMAGE_INFO& w = s.workInfo;
  s.keepInfo = w;
  if (plan.last) {
    s.keepInfo.OriginY = w.OriginY + w.ImageLength;
    s.keepInfo.ImageLength = 0;
    return kMurl2OK;
  }
  s.keepInfo.OriginY = plan.keepStart;
  s.keepInfo.ImageLength = plan.end - plan.keepStart + plan.hold;
  if (plan.first) {
    FreeKeep(s);
    // The keep buffers also take the next call's held band lines.
    const UInt32 lines = UInt32(s.scope.top) + s.scope.bottom + kSpareLines + BandLinesHeld(s);
    s.keep = NewLines(lines, w.BytesPerLine);
    if (!s.keep) return kMurl2NoMemory;
    s.keepLines = lines;
  }
  return kMurl2OK;
}

// The work buffer of a call. With the destination apart from the band, it
// holds the kept lines and the band's first lines only, for the lines whose
// windows reach the kept ones; a line from `inPlaceFrom` on reads the band
// where the caller holds it.
UInt8 HoldWork(SModuleState& s, const SBandPlan& plan, bool apart) {
  const UInt32 lines = s.workInfo.ImageLength;
  const UInt32 held = apart ? std::min(lines, plan.kept + BandLinesHeld(s)) : lines;
  const bool keepAsWork = !plan.first && held < lines && held + kSpareLines <= s.keepLines;
  if (UInt8 status = keepAsWork ? TakeKeepAsWork(s, held) : AllocateWork(s, held)) return status;
  if (held < lines) {
    s.band = plan.source;
    s.bandFrom = plan.kept;
    s.inPlaceFrom = plan.kept + s.scope.top + 1;
  }
  return kMurl2OK;
}

void CopyLines(const SModuleState& s, const tagMURL2_IMAGE_INFO& to, UInt8* buffer) {
  const size_t rowBytes = to.BytesPerLine;
  for (UInt32 i = 0; i < to.ImageLength; ++i)
    std::memcpy(buffer + i * rowBytes, WorkLine(s, to.OriginY - s.workInfo.OriginY + i), rowBytes);
}

// Whether the destination lies clear of the band, so that it can take its
// lines straight from the band as they come in.
bool DestinationApart(const SModuleState& s, const SBandPlan& plan, const tagMURL2_IMAGE_INFO& d,
                      const void* destination) {
  const size_t rowBytes = s.workInfo.BytesPerLine;
  const auto band = reinterpret_cast<uintptr_t>(plan.source);
  const auto dest = reinterpret_cast<uintptr_t>(destination);
  return dest + size_t(d.ImageLength) * rowBytes <= band ||
         band + size_t(s.workInfo.ImageLength - plan.kept) * rowBytes <= dest;
}

// Work lines [from, to) from the kept lines or the band, and the destination
// the same lines as they come in when it is apart: one read of each line for
// both copies, and with `jumps` for the photo rule's jump maps made ahead.
void FillLines(SModuleState& s, const SBandPlan& plan, const tagMURL2_IMAGE_INFO& d, bool apart,
               UInt32 from, UInt32 to, bool jumps = false) {
  const tagMURL2_IMAGE_INFO& w = s.workInfo;
  const size_t rowBytes = w.BytesPerLine;
  for (UInt32 i = from; i < to; ++i) {
    const UInt8* line =
        i < plan.kept ? plan.keptLines + i * rowBytes : plan.source + (i - plan.kept) * rowBytes;
    // Kept lines already in the work buffer stay where they are.
    UInt8* work = i < s.workLines && line != s.work + i * rowBytes ? s.work + i * rowBytes : nullptr;
    const UInt32 y = w.OriginY + i;
    UInt8* out = apart && y >= d.OriginY && y - d.OriginY < d.ImageLength
                     ? s.dest + size_t(y - d.OriginY) * rowBytes
                     : nullptr;
    if (jumps && CopyMakingPhotoJumps(i, line, work, out, rowBytes)) continue;
    if (work) std::memcpy(work, line, rowBytes);
    if (out) std::memcpy(out, line, rowBytes);
    if (jumps) MakePhotoJumps(i, i + 1);
  }
}

// Once every work line is in: a destination that overlaps the band gets its
// lines from the work image, and the keep buffer, read by the fill, is
// refilled for the next call, or freed after the last band.
void FinishFill(SModuleState& s, const SBandPlan& plan, const tagMURL2_IMAGE_INFO& d,
                bool apart) {
  if (!apart) CopyLines(s, d, s.dest);
  if (plan.last)
    FreeKeep(s);
  else if (s.keep)
    CopyLines(s, s.keepInfo, s.keep);
}

void FillWork(SModuleState& s, const SBandPlan& plan, const tagMURL2_IMAGE_INFO& d, bool apart) {
  FillLines(s, plan, d, apart, 0, s.workInfo.ImageLength);
  FinishFill(s, plan, d, apart);
}

// The work lines filled so far when lines are filled as the rule reaches
// them, so that they are still in the cache when it reads them.
struct SFillAhead {
  const tagMURL2_IMAGE_INFO& d;
  UInt32 filled = 0;
};

// Whether the lines are wide enough for the window to be run along them.
bool WindowFits(const SModuleState& s) {
  return s.workInfo.ImageWidth >= UInt32(s.scope.left) + s.scope.right + 1;
}

UInt8 RunLines(SModuleState& s, const SBandPlan& plan, SFillAhead* ahead = nullptr) {
  const SFilterScope& m = s.scope;
  const UInt32 width = s.workInfo.ImageWidth;
  if (!WindowFits(s)) return kMurl2OK;
  if (s.param.Mode == kMurl2Text)
    if (UInt8 status = PrepareTextExtremes(plan.firstLine, plan.end)) return status;
  if (s.param.Mode == kMurl2Photo && plan.firstLine < plan.end && !PhotoWindowSorted(s.filter))
    PreparePhotoParking(width);
  if (s.param.Mode == kMurl2Photo && plan.firstLine < plan.end)
    PreparePhotoJumps(m.left, width - m.right, plan.firstLine, plan.end, ahead != nullptr);
  for (UInt32 y = plan.firstLine; y < plan.end; ++y) {
    if (ahead) {
      // The window's lower rows, and a line more for reads that run past
      // a row's end.
      const UInt32 need = std::min(s.workInfo.ImageLength, y - s.workInfo.OriginY + m.bottom + 2);
      FillLines(s, plan, ahead->d, true, ahead->filled, std::max(ahead->filled, need), true);
      ahead->filled = std::max(ahead->filled, need);
    }
    const tagLINE_INFO line{m.left, width - m.right, y};
    s.lineRoutine(&line);
  }
  FreeTextExtremes();
  FreePhotoParking();
  return kMurl2OK;
}

UInt8 MURL2Photo(SModuleState& s, tagMURL2_IMAGE_INFO* dstInfo, void* destination,
                 tagMURL2_IMAGE_INFO* src, const void* source) {
  SBandPlan plan{};
  if (UInt8 status = LoadWork(s, src, source, &plan)) return status;
  tagMURL2_IMAGE_INFO d = s.workInfo;
  d.OriginY = s.lastDestInfo.OriginY + s.lastDestInfo.ImageLength;
  d.ImageLength = plan.end - d.OriginY + (plan.last ? plan.hold : 0);
  // The photo rule reads only the work image, so lines whose windows lie in
  // the band read it in place, as the text rule's do.
  const bool apart = DestinationApart(s, plan, d, destination);
  if (UInt8 status = HoldWork(s, plan, apart)) return status;
  if (UInt8 status = SetKeep(s, plan)) {
    FreeWork(s);
    return status;
  }
  *dstInfo = d;
  s.destInfo = dstInfo;
  s.dest = static_cast<UInt8*>(destination);
  // The photo rule writes only the destination, so the work image can be
  // filled a few lines ahead of the line being corrected.
  if (apart) {
    SFillAhead ahead{d};
    RunLines(s, plan, &ahead);
    FillLines(s, plan, d, true, ahead.filled, s.workInfo.ImageLength);
    FinishFill(s, plan, d, true);
  } else {
    FillWork(s, plan, d, false);
    RunLines(s, plan);
  }
  FreeWork(s);
  s.lastDestInfo = d;
  return kMurl2OK;
}

UInt8 MURL2Text(SModuleState& s, tagMURL2_IMAGE_INFO* dstInfo, void* destination,
                tagMURL2_IMAGE_INFO* src, const void* source) {
  SBandPlan plan{};
  if (UInt8 status = LoadWork(s, src, source, &plan)) return status;
  tagMURL2_IMAGE_INFO d = s.workInfo;
  if (!plan.last) d.ImageLength = plan.keepStart - d.OriginY;
  // The text rule only reads the work image: with the destination apart
  // from the band, lines whose windows lie in the band read it there.
  const bool apart = DestinationApart(s, plan, d, destination);
  if (UInt8 status = HoldWork(s, plan, apart)) return status;
  if (UInt8 status = SetKeep(s, plan)) {
    FreeWork(s);
    return status;
  }
  *dstInfo = d;
  s.destInfo = dstInfo;
  s.dest = static_cast<UInt8*>(destination);
  // The levels' block is set up first; not in the last call, whose fill
  // frees the block.
  UInt8 status =
      !plan.last && WindowFits(s) ? StartTextLevels(plan.firstLine, plan.end) : UInt8(kMurl2OK);
  FillWork(s, plan, d, apart);
  // Corrections of lines from the keep start on go into the keep buffer and
  // so into the next call's work image.
  if (!status) status = RunLines(s, plan);
  FreeWork(s);
  if (status) return status;
  s.lastDestInfo = d;
  return kMurl2OK;
}

UInt8 MURL2Copy(SModuleState& s, tagMURL2_IMAGE_INFO* dstInfo, void* destination,
                tagMURL2_IMAGE_INFO* src, const void* source) {
  const bool first = src->BandFlags & kMurl2FirstBand;
  src->OriginY = first ? 0 : s.keepInfo.OriginY + s.keepInfo.ImageLength;
  *dstInfo = *src;
  std::memcpy(destination, source, size_t(src->ImageLength) * src->BytesPerLine);
  FreeKeep(s);
  s.keepInfo = *src;
  s.keepInfo.OriginY = src->OriginY + src->ImageLength;
  s.keepInfo.ImageLength = 0;
  return kMurl2OK;
}

void CloseImage(SModuleState& s) {
  FreeKeep(s);
  FreePhotoJumps();
  FreeNearBlocks();
  s.imageOpen = false;
}

}  // namespace

}  // namespace murl2

using namespace murl2;

UInt8 Murl2Execute(tagMURL2_IMAGE_INFO* destinationInfo, void* destination,
                   tagMURL2_IMAGE_INFO* sourceInfo, const void* source, UInt16 level,
                   SInt16 documentType, const UInt8* productId, const void* paramData,
                   UInt32 paramSize) {
  SModuleState& s = State();
  if (!sourceInfo || !destinationInfo || !source || !destination) return kMurl2BadState;
  if (UInt8 status = CheckSource(*sourceInfo)) return status;
  if (level > 2) return kMurl2BadLevel;
  if (!DocumentTypeAllowed(UInt16(documentType))) return kMurl2BadDocumentType;
  if (!paramData) return kMurl2NoParamData;

  const bool first = sourceInfo->BandFlags & kMurl2FirstBand;
  if (first) {
    CloseImage(s);
    if (UInt8 status = Murl2Param(&s.param, sourceInfo->XResolution, level, UInt16(documentType),
                                  productId, paramData, paramSize, 1))
      return status;
    if (s.param.Mode != kMurl2Copy)
      if (UInt8 status = Prepare(s, *sourceInfo)) return status;
    s.firstBand = *sourceInfo;
    s.imageOpen = true;
  } else if (!LikeFirstBand(s, *sourceInfo)) {
    return kMurl2BadState;
  }

  UInt8 status;
  switch (s.param.Mode) {
    case kMurl2Photo:
      status = MURL2Photo(s, destinationInfo, destination, sourceInfo, source);
      break;
    case kMurl2Text:
      status = MURL2Text(s, destinationInfo, destination, sourceInfo, source);
      break;
    default:
      status = MURL2Copy(s, destinationInfo, destination, sourceInfo, source);
      break;
  }
  s.destInfo = nullptr;
  s.dest = nullptr;
  // A failed band ends the image; so does its last band.
  if (status != kMurl2OK || (sourceInfo->BandFlags & kMurl2LastBand)) CloseImage(s);
  return status;
}

UInt8 Murl2BandHeight(UInt32* bandExtra, UInt32 xResolution, UInt32 yResolution, UInt16 level,
                      UInt16 documentType, const UInt8* productId, const void* paramData,
                      UInt32 paramSize) {
  if (xResolution != yResolution) return kMurl2ResolutionsDiffer;
  if (level > 2) return kMurl2BadLevel;
  if (!DocumentTypeAllowed(documentType)) return kMurl2BadDocumentType;
  if (!paramData) return kMurl2NoParamData;
  tagMURL2_PARAM param{};
  if (UInt8 status =
          Murl2Param(&param, xResolution, level, documentType, productId, paramData, paramSize, 1))
    return status;
  if (bandExtra) *bandExtra = param.BandExtra;
  return kMurl2OK;
}

UInt8 Murl2Cancel() {
  CloseImage(State());
  return kMurl2OK;
}
