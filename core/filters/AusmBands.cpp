// The adaptive unsharp mask's entries and its band driver: rows arrive band
// by band, each stage keeps the rows its mask still needs, and a row leaves
// once the rows below it that its taps reach have arrived (or the image has
// ended).
//
// Module state is static: one run at a time for the whole program (see
// AdaptiveUnsharpMask.h). The entries never yield.
#include <algorithm>
#include <cstring>

#include "core/base/MemoryBlocks.h"
#include "core/filters/AusmInternal.h"

namespace ausm {

namespace {

// Indexes into s_AllImage. AusmInit fills all six entries; each accepted AusmExec call rewrites
// the two band entries and moves the two position entries on. In a position entry, height is the
// count of rows received or written so far.
enum {
  kWholeSource,
  kWholeDestination,
  kSourceBand,
  kDestinationBand,
  kSourcePosition,
  kDestinationPosition
};

// The values act as two bits, 2 for the pre-filter and 1 for the unsharp stage, so AusmInit can
// add them up: both enabled gives 2 + 1 = 3.
enum FuncType { kCopy = 0, kUnsharpOnly = 1, kSeepOnly = 2, kSeepThenUnsharp = 3 };

// Both stages keep a pointer to the whole-source entry from SetUpStage on, so it must not change
// while a run is open.
tagAUSM_IMAGE_INFO_EX s_AllImage[6];
Stage s_SeepInfo;
Stage s_AusmInfo;
// The pre-filter's ring; the unsharp stage's working mask and its four
// built masks.
tagFILTER_INFO s_SeepRing, s_AusmWork, s_Axis, s_Diagonal, s_Disc, s_Ring;
UInt32 s_FuncType = kCopy;
// Set as the last step of a successful AusmInit and cleared by AusmEnd; AusmExec refuses to work
// without it.
bool s_StateAusmInit = false;

UInt32 PixelBytes(const tagAUSM_IMAGE_INFO& r) { return UInt32(r.channels) * r.bits / 8; }

// Returns the first failure found. Height is left to the callers, because AusmExec accepts a band
// of height 0 while AusmInit does not.
UInt8 CheckImageInfo(const tagAUSM_IMAGE_INFO& r) {
  if (r.width == 0) return kAusmBadWidth;
  if (r.channels != 1 && r.channels != 3) return kAusmBadChannels;
  if (r.bits != 8 && r.bits != 16) return kAusmBadBits;
  // The product is taken in 64 bits so that a huge width cannot wrap and pass. A row may be longer
  // than its pixels.
  if (r.rowBytes < UInt64(r.width) * PixelBytes(r)) return kAusmBadRowBytes;
  if (r.xResolution == 0) return kAusmBadXResolution;
  if (r.yResolution == 0) return kAusmBadYResolution;
  if (r.xResolution != r.yResolution) return kAusmResolutionsDiffer;
  return kAusmOK;
}

tagAUSM_IMAGE_INFO_EX Extend(const tagAUSM_IMAGE_INFO& r) {
  return {r.width, r.rowBytes, r.height, r.xResolution, r.yResolution, r.channels, r.bits, 0, 0};
}

tagAUSM_IMAGE_INFO_EX Rect(const tagAUSM_IMAGE_INFO_EX& whole, UInt32 x, UInt32 y, UInt32 w,
                           UInt32 h) {
  tagAUSM_IMAGE_INFO_EX r = whole;
  r.firstColumn = x;
  r.firstRow = y;
  r.width = w;
  r.height = h;
  return r;
}

// The five zones of the whole image for the stage's extents. Only the centre
// has every tap of every pixel inside the image.
void DivideImage(Stage& s) {
  const tagAUSM_IMAGE_INFO_EX& all = *s.all;
  const UInt32 w = all.width, h = all.height;
  // The bottom takes its rows first and the top only what is left, so the zones never overlap and
  // no subtraction goes below zero. With 5 rows and extents of 3 each way, bottom gets 3, top 2
  // and middle 0. Columns are shared out the same way, left before right.
  const UInt32 bottomRows = std::min<UInt32>(s.bottom, h);
  const UInt32 topRows = std::min<UInt32>(s.top, h - bottomRows);
  const UInt32 middle = h - topRows - bottomRows;
  const UInt32 leftCols = std::min<UInt32>(s.left, w);
  const UInt32 rightCols = std::min<UInt32>(s.right, w - leftCols);
  tagAUSM_IMAGE_INFO_EX* z = s.zones.zone;
  z[kZoneTop] = Rect(all, 0, 0, w, topRows);
  z[kZoneLeft] = Rect(all, 0, topRows, leftCols, middle);
  z[kZoneCentre] = Rect(all, leftCols, topRows, w - leftCols - rightCols, middle);
  z[kZoneRight] = Rect(all, w - rightCols, topRows, rightCols, middle);
  z[kZoneBottom] = Rect(all, 0, h - bottomRows, w, bottomRows);
}

void FreeStore(Stage& s) {
  kDisposePtr(s.store);
  kDisposePtr(s.prefix);
  // A null store also tells AusmInit's offset loop that the stage is not in use.
  s.store = nullptr;
  s.prefix = nullptr;
  s.storeSize = 0;
  s.storeRows = 0;
  s.received = 0;
  s.delivered = 0;
}

// A stage keeps the rows its taps reach above the next row to leave, the
// rows held back below it, and any rows that are ready but found no room in
// the caller's destination: `extraRows` says how many of those can pile up
// beyond its own held rows.
UInt8 SetUpStage(Stage& s, tagFILTER_INFO* mask, ZoneFunctions f, UInt32 extraRows, bool totals) {
  s.all = &s_AllImage[kWholeSource];
  s.pixelBytes = PixelBytes({0, 0, 0, 0, 0, s.all->channels, s.all->bits});
  // Kept rows are packed without the padding of the caller's rows, so the stride can be smaller
  // than rowBytes.
  s.stride = s.all->width * s.pixelBytes;
  s.top = mask->top;
  s.bottom = mask->bottom;
  s.left = mask->left;
  s.right = mask->right;
  s.border = f.border;
  s.centre = f.centre;
  DivideImage(s);
  // With top and bottom of 2 and no extra rows this gives 6: the 5 rows the mask spans and one to
  // spare.
  const UInt64 rows = UInt64(s.top) + s.bottom + extraRows + 2;
  const UInt64 size = rows * s.stride;
  // Tap offsets across the kept rows are 32-bit.
  if (size > 0x7FFFFFFFu) return kAusmNoMemory;
  s.store = reinterpret_cast<UInt8*>(kNewPtr(UInt32(size)));
  if (!s.store) return kAusmNoMemory;
  s.storeSize = UInt32(size);
  s.storeRows = UInt32(rows);
  if (totals) {
    // One entry per channel more than the row has samples, for the zero totals before the first
    // pixel: 100 pixels of 3 channels take 303 entries.
    s.prefixStride = (s.all->width + 1) * s.all->channels;
    const UInt64 totalsSize = rows * s.prefixStride * sizeof(UInt32);
    if (totalsSize > 0x7FFFFFFFu) return kAusmNoMemory;
    s.prefix = reinterpret_cast<UInt32*>(kNewPtr(UInt32(totalsSize)));
    // The row store is already allocated here and stays with the stage; the caller must release it
    // after a failure.
    if (!s.prefix) return kAusmNoMemory;
  }
  s.received = 0;
  s.delivered = 0;
  return kAusmOK;
}

// The store is a ring: with 6 slots, row 7 goes into slot 1 and overwrites row 1. A row may only
// be read while fewer than storeRows newer rows have come in.
UInt8* Slot(const Stage& s, UInt32 row) { return s.store + size_t(row % s.storeRows) * s.stride; }

// The last row that may leave, plus one: rows whose taps below have not all
// arrived are held back until the image's last row has.
UInt32 ReadyEnd(const Stage& s) {
  const UInt32 h = s.all->height;
  if (s.received >= h) return h;
  // With 5 rows received and a bottom extent of 2 this gives 3: row 2 reaches down to row 4, which
  // is there, but row 3 needs row 5. The comparison keeps the unsigned difference from wrapping
  // while too few rows have arrived.
  return s.received > UInt32(s.bottom) ? s.received - s.bottom : 0;
}

bool HasReady(const Stage& s) { return s.delivered < ReadyEnd(s); }

// Uses the same slot number as Slot, so a row and its totals are overwritten together.
UInt32* Totals(const Stage& s, UInt32 row) {
  return s.prefix + size_t(row % s.storeRows) * s.prefixStride;
}

// The stage takes the row just written into its next slot.
void Receive(Stage& s) {
  // The row must already lie in NextSlot. Its totals are made before the count goes up, since both
  // are found through `received`.
  if (s.prefix) PrefixRow(s, Slot(s, s.received), Totals(s, s.received));
  ++s.received;
}

// Computes the stage's next row into `out`.
void Emit(Stage& s, UInt8* out) {
  // Call only when HasReady is true; otherwise the slots below may still hold older rows.
  const UInt32 y = s.delivered, h = s.all->height;
  for (int dy = -kMaskHalf; dy <= kMaskHalf; ++dy) {
    const SInt64 r = SInt64(y) + dy;
    // Rows beyond the mask's extents get null pointers, as the ring may no longer, or not yet,
    // hold them. For rows within reach but outside the image, `row` is null while `clampedRow`
    // points to the nearest edge row: at y = 0, dy = -2 clamps to row 0.
    const bool reached = dy >= -s.top && dy <= s.bottom;
    const bool inside = reached && r >= 0 && r < SInt64(h);
    const UInt32 clamped = UInt32(std::clamp<SInt64>(r, 0, SInt64(h) - 1));
    s.row[dy + kMaskHalf] = inside ? Slot(s, UInt32(r)) : nullptr;
    s.clampedRow[dy + kMaskHalf] = reached ? Slot(s, clamped) : nullptr;
    if (s.prefix) {
      s.prefixRow[dy + kMaskHalf] = inside ? Totals(s, UInt32(r)) : nullptr;
      s.clampedPrefixRow[dy + kMaskHalf] = reached ? Totals(s, clamped) : nullptr;
    }
  }
  s.y = y;
  s.out = out;
  // The distance in memory to a neighbouring row changes where the ring wraps: with 6 slots, row 6
  // lies five strides before row 5, not one after it. So the offsets are worked out again for
  // every row.
  if (s.offsetsA) FilterCalcRealOffset(s.maskA, s);
  if (s.maskB) FilterCalcRealOffset(s.maskB, s);

  const tagAUSM_IMAGE_INFO_EX* z = s.zones.zone;
  const UInt32 w = s.all->width;
  // Rows above or below the centre zone have taps outside the image at any column, so the border
  // function does their full width.
  if (y < z[kZoneCentre].firstRow || y >= z[kZoneCentre].firstRow + z[kZoneCentre].height) {
    s.border(s, 0, w);
  } else {
    const UInt32 c0 = z[kZoneCentre].firstColumn, c1 = c0 + z[kZoneCentre].width;
    // In a narrow image the side zones can take up the full width, which leaves the centre empty.
    if (c1 > c0) s.centre(s, c0, c1);
    if (c0 > 0) s.border(s, 0, c0);
    if (c1 < w) s.border(s, c1, w);
  }
  ++s.delivered;
}

// The slot the stage's next row goes into.
UInt8* NextSlot(Stage& s) { return Slot(s, s.received); }

// Where finished rows go: the caller's destination, as far as it has room.
struct Sink {
  UInt8* base;
  UInt32 rowBytes;
  UInt32 capacity;
  UInt32 written = 0;
};

// Stops when the destination is full or no row is ready. Ready rows left over stay in the ring for
// a later call.
void Deliver(Stage& s, Sink& sink) {
  while (sink.written < sink.capacity && HasReady(s)) {
    Emit(s, sink.base + size_t(sink.written) * sink.rowBytes);
    ++sink.written;
  }
}

// Hands one source row to the first stage; with both stages, the
// pre-filter's rows go straight into the unsharp stage's kept rows.
void PushRow(const UInt8* row, Sink& sink) {
  // Not used in copy mode. A null row adds no input and only drains rows that are already ready.
  Stage& first = s_FuncType == kUnsharpOnly ? s_AusmInfo : s_SeepInfo;
  if (row) {
    std::memcpy(NextSlot(first), row, first.stride);
    Receive(first);
  }
  if (s_FuncType == kSeepThenUnsharp) {
    // The pre-filter is emptied completely whatever room the sink has, as its output goes into the
    // next ring. Delivering after each row frees ring slots before the next one comes in.
    while (HasReady(s_SeepInfo)) {
      Emit(s_SeepInfo, NextSlot(s_AusmInfo));
      Receive(s_AusmInfo);
      Deliver(s_AusmInfo, sink);
    }
    // Needed when the pre-filter had nothing ready: the unsharp stage may still hold finished rows
    // from an earlier call.
    Deliver(s_AusmInfo, sink);
  } else {
    Deliver(first, sink);
  }
}

void ReleaseStores() {
  FreeStore(s_SeepInfo);
  FreeStore(s_AusmInfo);
}

}  // namespace

}  // namespace ausm

using namespace ausm;

const char* AusmStatusText(UInt8 status) {
  switch (status) {
    case kAusmOK:
      return "no error";
    case kAusmBufferTooSmall:
      return "source or destination too small for the band";
    case kAusmBadWidth:
      return "width 0 or differing";
    case kAusmBadRowBytes:
      return "row bytes smaller than a row of pixels";
    case kAusmBadHeight:
      return "height 0, heights differ, or a band beyond the image";
    case kAusmBadXResolution:
      return "x resolution 0 or differing";
    case kAusmBadYResolution:
      return "y resolution 0 or differing";
    case kAusmResolutionsDiffer:
      return "x and y resolutions differ";
    case kAusmBadChannels:
      return "channels not 1 or 3, or differing";
    case kAusmBadBits:
      return "bits not 8 or 16, or differing";
    case kAusmBadFilm:
      return "film flag out of range";
    case kAusmBadFilmMode:
      return "film mode out of range";
    case kAusmBadNegative:
      return "negative flag out of range";
    case kAusmBadVariant:
      return "variant out of range";
    case kAusmBadDocumentClass:
      return "document class out of range";
    case kAusmNoParamData:
      return "no parameter data, or an empty module directory";
    case kAusmContainerHead:
      return "wrong parameter container magic or version";
    case kAusmContainerSize:
      return "parameter container size differs";
    case kAusmNoModule:
      return "unsharp mask block missing";
    case kAusmModuleBlockSize:
      return "unsharp mask block size differs";
    case kAusmModuleBlock:
      return "unsharp mask block tag wrong, or no products";
    case kAusmNoProduct:
      return "scanner model not in the unsharp mask block";
    case kAusmSubBlockSize:
      return "unsharp mask settings size differs";
    case kAusmSubBlock:
      return "unsharp mask settings wrong, or none for this scan";
    case kAusmNoMemory:
      return "out of memory";
    case kAusmBadState:
      return "wrong call order or argument";
    case kAusmContainerChanged:
      return "parameter container changed";
    default:
      return "unknown status";
  }
}

UInt8 AusmInit(const void* paramData, UInt32 paramSize, const UInt8* productId,
               const tagAUSM_PARAM* param, const tagAUSM_IMAGE_INFO* source,
               const tagAUSM_IMAGE_INFO* destination) {
  // Static because both stages keep pointers into it after AusmInit returns.
  static tagAUSM_SETTINGS SeepAusmData;

  if (s_StateAusmInit) return kAusmBadState;
  if (!paramData || paramSize == 0) return kAusmNoParamData;
  if (!productId) return kAusmNoProduct;
  if (!param || !source || !destination) return kAusmBadState;
  if (UInt8 st = CheckAusmParam(param)) return st;
  if (UInt8 st = CheckImageInfo(*source)) return st;
  if (source->height == 0) return kAusmBadHeight;
  if (UInt8 st = CheckImageInfo(*destination)) return st;
  if (destination->height == 0) return kAusmBadHeight;
  // Source and destination must agree in everything but rowBytes, so the two may be padded
  // differently.
  if (destination->width != source->width) return kAusmBadWidth;
  if (destination->height != source->height) return kAusmBadHeight;
  if (destination->xResolution != source->xResolution) return kAusmBadXResolution;
  if (destination->yResolution != source->yResolution) return kAusmBadYResolution;
  if (destination->channels != source->channels) return kAusmBadChannels;
  if (destination->bits != source->bits) return kAusmBadBits;

  s_AllImage[kWholeSource] = Extend(*source);
  s_AllImage[kWholeDestination] = Extend(*destination);
  s_AllImage[kSourceBand] = s_AllImage[kWholeSource];
  s_AllImage[kDestinationBand] = s_AllImage[kWholeDestination];
  s_AllImage[kSourcePosition] = s_AllImage[kWholeSource];
  s_AllImage[kSourcePosition].height = 0;
  s_AllImage[kDestinationPosition] = s_AllImage[kWholeDestination];
  s_AllImage[kDestinationPosition].height = 0;

  if (UInt8 st =
          LoadSettings(&SeepAusmData, source, param, productId, paramData, paramSize, kAusmLoad))
    return st;
  s_SeepInfo.seep = &SeepAusmData.seep;
  s_AusmInfo.ausm = &SeepAusmData.ausm;
  s_FuncType = 2 * (SeepAusmData.seep.enabled != 0) + (SeepAusmData.ausm.enabled != 0);

  // Bits per pixel, which selects the zone functions: 3 channels of 8 bits give 24.
  const UInt32 format = UInt32(source->channels) * source->bits;
  UInt32 seepHeld = 0;
  if (SeepAusmData.seep.enabled) {
    FilterSet8(&s_SeepRing, SeepAusmData.seep.radius);
    s_SeepInfo.maskA = &s_SeepRing;
    s_SeepInfo.maskB = nullptr;
    s_SeepInfo.offsetsA = true;
    if (UInt8 st = SetUpStage(s_SeepInfo, &s_SeepRing, SeepFunctions(format), 0, false)) {
      ReleaseStores();
      return st;
    }
    // The image's last row releases all held pre-filter rows at once: with a bottom extent of 2,
    // three rows reach the unsharp stage together. Its ring gets this many extra slots in case the
    // destination cannot take them yet.
    seepHeld = s_SeepInfo.bottom;
  }
  if (SeepAusmData.ausm.enabled) {
    const double radius = SeepAusmData.ausm.radius;
    ZoneFunctions f;
    if (SeepAusmData.ausm.shape != 0) {
      FilterSet4a(&s_Axis, radius);
      FilterSet4b(&s_Diagonal, radius);
      // SetUpStage reads the stage's extents from this copy, while the taps are read from maskA
      // and maskB.
      s_AusmWork = s_Axis;
      s_AusmInfo.maskA = &s_Axis;
      s_AusmInfo.maskB = &s_Diagonal;
      s_AusmInfo.offsetsA = true;
      f = AxisDiagonalFunctions(format);
    } else {
      FilterSetCircle(&s_Disc, radius);
      FilterSet8(&s_Ring, radius);
      s_AusmWork = s_Disc;
      s_AusmInfo.maskA = &s_Disc;
      s_AusmInfo.maskB = &s_Ring;
      // The disc is summed from running totals, not read tap by tap.
      s_AusmInfo.offsetsA = false;
      for (int r = 0; r < kMaskSpan; ++r) {
        int taps = 0;
        // Counts the taps in a disc row to get its reach to each side: 5 taps give 2, so the sum
        // runs from x - 2 to x + 2. This relies on the taps being contiguous and centred.
        for (int c = 0; c < kMaskSpan; ++c) taps += s_Disc.coefficient[r][c] != 0;
        s_AusmInfo.discHalfWidth[r] = taps / 2;
      }
      // The disc's mean is found by multiplying with this factor and shifting, which avoids a
      // division per sample.
      s_AusmInfo.discMagic = DiscMagic(s_Disc.totalWeight);
      f = DiscRingFunctions(format);
    }
    const bool totals = SeepAusmData.ausm.shape == 0;
    if (UInt8 st = SetUpStage(s_AusmInfo, &s_AusmWork, f, seepHeld, totals)) {
      ReleaseStores();
      return st;
    }
  }
  // Runs after SetUpStage, which sets the stride and pixel size used here.
  for (Stage* s : {&s_SeepInfo, &s_AusmInfo}) {
    if (!s->store) continue;
    FilterCalcBasicOffset(s->maskA, s->stride, s->pixelBytes);
    if (s->maskB) FilterCalcBasicOffset(s->maskB, s->stride, s->pixelBytes);
  }
  s_StateAusmInit = true;
  return kAusmOK;
}

UInt8 AusmExec(const void* source, UInt32 sourceSize, const tagAUSM_IMAGE_INFO* band,
               void* destination, UInt32 destinationSize, tagAUSM_IMAGE_INFO* output) {
  if (!s_StateAusmInit || !source || !destination || !band || !output) return kAusmBadState;
  if (UInt8 st = CheckImageInfo(*band)) return st;
  const tagAUSM_IMAGE_INFO_EX& whole = s_AllImage[kWholeSource];
  const tagAUSM_IMAGE_INFO_EX& wholeDst = s_AllImage[kWholeDestination];
  // A band of another geometry would be read and written out of its rows.
  if (band->width != whole.width) return kAusmBadWidth;
  if (band->rowBytes != whole.rowBytes) return kAusmBadRowBytes;
  if (band->xResolution != whole.xResolution) return kAusmBadXResolution;
  if (band->yResolution != whole.yResolution) return kAusmBadYResolution;
  if (band->channels != whole.channels) return kAusmBadChannels;
  if (band->bits != whole.bits) return kAusmBadBits;
  const UInt32 h = band->height;
  const UInt32 received = s_AllImage[kSourcePosition].height;
  // The received count never exceeds the image height, so the subtraction cannot wrap. With 90 of
  // 100 rows received, a band of 11 is refused.
  if (h > whole.height || h > whole.height - received) return kAusmBadHeight;
  // A band of height 0 drains finished rows, and both buffers must still have room for one row.
  const UInt64 rows = std::max<UInt32>(h, 1);
  if (rows * band->rowBytes > sourceSize || rows * wholeDst.rowBytes > destinationSize)
    return kAusmBufferTooSmall;

  tagAUSM_IMAGE_INFO_EX& current = s_AllImage[kSourceBand];
  current = whole;
  current.height = h;
  current.firstRow = received;

  const UInt8* src = static_cast<const UInt8*>(source);
  UInt8* dst = static_cast<UInt8*>(destination);
  const UInt32 pixelRow = whole.width * PixelBytes(*band);
  // The capacity follows from the buffer's size, not the band's height, so a roomy destination can
  // take the held rows together with the last band.
  Sink sink{dst, wholeDst.rowBytes, UInt32(destinationSize / wholeDst.rowBytes)};
  if (s_FuncType == kCopy) {
    for (UInt32 i = 0; i < h; ++i)
      std::memcpy(dst + size_t(i) * wholeDst.rowBytes, src + size_t(i) * band->rowBytes, pixelRow);
    sink.written = h;
  } else {
    // Fewer rows may come out than went in: with a bottom extent of 2, a first band of one row
    // writes none, unless the image ends there.
    for (UInt32 i = 0; i < h; ++i) PushRow(src + size_t(i) * band->rowBytes, sink);
    if (h == 0) PushRow(nullptr, sink);
  }

  tagAUSM_IMAGE_INFO_EX& out = s_AllImage[kDestinationBand];
  out = wholeDst;
  out.height = sink.written;
  // The first output row is the count written before this call, so it must be read before the
  // position moves on below.
  out.firstRow = s_AllImage[kDestinationPosition].height;
  *output = {out.width,       out.rowBytes, out.height, out.xResolution,
             out.yResolution, out.channels, out.bits};
  // Positions change only once the band has been processed, so a call refused by the checks above
  // leaves the run as it was.
  s_AllImage[kSourcePosition].height += h;
  s_AllImage[kDestinationPosition].height += sink.written;
  return kAusmOK;
}

// Rows not yet delivered are dropped with the stores, so the caller has to drain them first.
UInt8 AusmEnd() {
  if (!s_StateAusmInit) return kAusmBadState;
  ReleaseStores();
  s_StateAusmInit = false;
  return kAusmOK;
}
