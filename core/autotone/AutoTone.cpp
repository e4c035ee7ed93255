// The two entries, the argument check, the work buffers, the document step
// and the curve driver.
#include <cmath>
#include <cstring>

#include "core/autotone/AutoToneInternal.h"
#include "core/base/MemoryBlocks.h"

namespace {

// The function-local static is zero-initialised on first use. Both entries overwrite it on each
// way out, so it holds the state of the latest call only.
tagSTAD_CONTEXT& LastContext() {
  static tagSTAD_CONTEXT last{};
  return last;
}

// Narrower arguments such as the option byte widen to UInt32 first, so one list type serves every
// field size checked here.
bool OneOf(UInt32 v, std::initializer_list<UInt32> list) {
  for (UInt32 x : list) {
    if (v == x) return true;
  }
  return false;
}

// Each slot gets a zero-filled block of its size; false when one is refused
// (the blocks taken so far stay in their slots for the release).
bool AllocateBlocks(void** const* slots, const UInt32* sizes, size_t count) {
  // All slots are nulled before the first block is taken. If the fourth request is refused, slots
  // 0 to 2 hold blocks and the rest are null, so the release can pass on the whole set without
  // knowing how far the allocation came.
  for (size_t k = 0; k < count; ++k) *slots[k] = nullptr;
  for (size_t k = 0; k < count; ++k) {
    *slots[k] = kNewPtr(sizes[k]);
    if (!*slots[k]) return false;
  }
  return true;
}

// Lets pointers to UInt8, UInt32 and double stand in one slot list. It passes on the address of
// the context's pointer, so AllocateBlocks fills the context itself.
template <typename T>
void** Slot(T** p) {
  return reinterpret_cast<void**>(p);
}

// The context's buffers, in the order the allocation takes them. Without
// curves to make, only what the counting and the classification read: the
// 65,536-bin histograms and the second base gamma would be cleared for
// nothing.
UInt8 Allocate(tagSTAD_CONTEXT* c, const tagSTAD_IMAGE_INFO* info, bool curves) {
  // The full set of twenty blocks. The curve step needs it, as it hands HeapDensityW or
  // HeapDensityW2 to the curve makers.
  if (curves) {
    return allocate_ImageProcessingBufferStrage(
        info, &c->pBaseGammaBuffer, &c->HeapDensityR, &c->HeapDensityG, &c->HeapDensityB,
        &c->HeapDensityM, &c->HeapDensityW, &c->HeapDensityR2, &c->HeapDensityG2, &c->HeapDensityB2,
        &c->HeapDensityM2, &c->HeapDensityW2, &c->LogHeap, &c->HeapEdgeRx, &c->HeapEdgeGx,
        &c->HeapEdgeBx, &c->HeapEdgeRy, &c->HeapEdgeGy, &c->HeapEdgeBy, &c->HeapEdgeMx,
        &c->HeapEdgeMy);
  }
  // The slots left out, HeapDensityW among them, are not touched here; the entries start from a
  // zero-initialised context. A step that begins to read another buffer without curves must have
  // it added to both lists below.
  void** const slots[] = {Slot(&c->HeapDensityR), Slot(&c->HeapDensityG), Slot(&c->HeapDensityB),
                          Slot(&c->HeapDensityM), Slot(&c->LogHeap),      Slot(&c->HeapEdgeRx),
                          Slot(&c->HeapEdgeGx),   Slot(&c->HeapEdgeBx),   Slot(&c->HeapEdgeRy),
                          Slot(&c->HeapEdgeGy),   Slot(&c->HeapEdgeBy),   Slot(&c->HeapEdgeMx),
                          Slot(&c->HeapEdgeMy)};
  // Sizes are in bytes and pair with the slots by position. The fifth is 256 * 8 because LogHeap
  // holds doubles; the others are 256 counters of four bytes, 1,024 bytes each.
  const UInt32 sizes[] = {256 * 4, 256 * 4, 256 * 4, 256 * 4, 256 * 8, 256 * 4, 256 * 4,
                          256 * 4, 256 * 4, 256 * 4, 256 * 4, 256 * 4, 256 * 4};
  // The count comes from the slot list alone, so the size list must be at least as long.
  return AllocateBlocks(slots, sizes, std::size(slots)) ? kStadOK : kStadErrMemory;
}

// Works after a full, a reduced or a half-finished allocation, since it hands over every slot,
// null or not. The release function gets the pointers by value and cannot clear them, hence the
// assignments that follow.
void Release(tagSTAD_CONTEXT* c) {
  release_ImageProcessingBufferStrage(
      c->pBaseGammaBuffer, c->HeapDensityR, c->HeapDensityG, c->HeapDensityB, c->HeapDensityM,
      c->HeapDensityW, c->HeapDensityR2, c->HeapDensityG2, c->HeapDensityB2, c->HeapDensityM2,
      c->HeapDensityW2, c->LogHeap, c->HeapEdgeRx, c->HeapEdgeGx, c->HeapEdgeBx, c->HeapEdgeRy,
      c->HeapEdgeGy, c->HeapEdgeBy, c->HeapEdgeMx, c->HeapEdgeMy);
  c->pBaseGammaBuffer = nullptr;
  // BaseGamma is a second pointer to the block just disposed of, set in Prepare. It is cleared but
  // must not be disposed of itself.
  c->BaseGamma = nullptr;
  c->HeapDensityR = c->HeapDensityG = c->HeapDensityB = c->HeapDensityM = c->HeapDensityW = nullptr;
  c->HeapDensityR2 = c->HeapDensityG2 = c->HeapDensityB2 = c->HeapDensityM2 = c->HeapDensityW2 =
      nullptr;
  c->LogHeap = nullptr;
  c->HeapEdgeRx = c->HeapEdgeGx = c->HeapEdgeBx = c->HeapEdgeRy = c->HeapEdgeGy = c->HeapEdgeBy =
      c->HeapEdgeMx = c->HeapEdgeMy = nullptr;
  // These are cleared without being disposed of: they are not in the list of owned blocks above.
  c->pBaseGammaR = c->pBaseGammaG = c->pBaseGammaB = c->pBaseGammaM = nullptr;
}

// The statuses of the argument check; the document step's own are 0 and 240.
bool IsCheckStatus(UInt8 st) { return st != kStadOK && st != kStadErrCallOrder; }

// The tuning, the criterion and the buffers: the first three steps of both
// entries. Nothing of the caller's is written when they fail.
UInt8 Prepare(tagSTAD_CONTEXT* ctx, const UInt8* productId, const tagSTAD_IMAGE_INFO* info,
              UInt32 containerSize, const void* container, bool curves) {
  // The stamp, the count and the selected index are outputs the two callees ask for; neither entry
  // uses them afterwards.
  UInt32 stamp = 0;
  // Loading comes first because the selection below works on the IPPforSTAD filled here. Nothing
  // is allocated yet, so a failure returns without a release.
  if (UInt8 st = LoadParameterOfSTAD(ctx, productId, info, &ctx->IPPforSTAD, &stamp, containerSize,
                                     static_cast<const UInt8*>(container))) {
    return st;
  }
  UInt16 count = 0;
  SInt16 selected = -1;
  if (UInt8 st = SelectParameterOfSTAD(info, &ctx->IPPforSTAD, &count, &selected)) return st;
  // A refused block may leave earlier ones taken. They are given back here, so a caller whose
  // Prepare failed must only store the context and return, not call Finish.
  if (Allocate(ctx, info, curves) != kStadOK) {
    Release(ctx);
    return kStadErrMemory;
  }
  // Stays null when no curves are wanted, because the reduced allocation takes no base gamma
  // block.
  ctx->BaseGamma = ctx->pBaseGammaBuffer;
  return kStadOK;
}

// The release must come before the copy. The other way round, the stored context would keep
// pointers to blocks already disposed of.
void Finish(tagSTAD_CONTEXT* ctx) {
  Release(ctx);
  LastContext() = *ctx;
}

}  // namespace

// The texts are string literals: they last for the whole run and the caller must not free them. A
// status without a case gives the default text, never null.
const char* StadStatusText(UInt8 status) {
  switch (status) {
    case kStadOK:
      return "success";
    case kStadErrColors:
      return "colours not 1 or 3";
    case kStadErrBitsPerSample:
      return "bits per sample not 8 or 16";
    case kStadErrImageWidth:
      return "image width out of range";
    case kStadErrBytesPerLine:
      return "bytes per line do not fit the width";
    case kStadErrImageLength:
      return "image length out of range";
    case kStadErrXResolution:
      return "x resolution out of range";
    case kStadErrYResolution:
      return "y resolution out of range";
    case kStadErrAreaLeft:
      return "area left outside the image";
    case kStadErrAreaTop:
      return "area top outside the image";
    case kStadErrAreaWidth:
      return "area width out of range";
    case kStadErrAreaLength:
      return "area length out of range";
    case kStadErrGammaInputBits:
      return "curve input bits not 8, 12, 14 or 16";
    case kStadErrGammaOutputBits:
      return "curve output bits not 8, 12, 14 or 16";
    case kStadErrOption:
      return "unknown option";
    case kStadErrColorOrder:
      return "colour order not 1 to 6";
    case kStadErrAreaOutside:
      return "area reaches beyond the image";
    case kStadErrDevTypeOption:
      return "unknown source";
    case kStadErrByteOrder:
      return "byte order not 1 or 2";
    case kStadErrDocument:
      return "second base gamma document above 3";
    case kStadErrCondition:
      return "second base gamma condition not 0, 8 or 9";
    case kStadErrNoSecondBaseGamma:
      return "no second base gamma table";
    case kStadErrSecondBaseGammaShape:
      return "no usable second base gamma loaded";
    case kStadErrNoCriterion:
      return "no criterion covers the resolution";
    case kStadWarnCommonSecondBaseGamma:
      return "common second base gamma used";
    case kStadErrContainerHead:
      return "parameter container magic or version wrong";
    case kStadErrContainerSize:
      return "parameter container size differs";
    case kStadErrNoModule:
      return "module missing from the parameter container";
    case kStadErrBlockSize:
      return "module block size wrong";
    case kStadErrBlockTag:
      return "module block damaged";
    case kStadErrNoProduct:
      return "product missing from the module block";
    case kStadErrSubBlockOutside:
      return "sub-block reaches beyond the container";
    case kStadErrSubBlock:
      return "sub-block contents wrong";
    case kStadErrMemory:
      return "out of memory";
    case kStadErrCallOrder:
      return "bad tuning value or unclassifiable document";
    case kStadErrCallOrder2:
      return "broken call order";
    default:
      return "unknown status";
  }
}

// The first failing test decides the status, so the order of the tests is part of the behaviour: a
// wrong source is reported before a wrong colour count. The three outputs are written even on
// failure, with 15, 8 and 15 in place of values that are not accepted. The product id is not
// looked at.
UInt8 AdaptiveGammaParamCheck1(const UInt8* option, const UInt8*, const tagSTAD_IMAGE_INFO* info,
                               UInt16* channels, UInt16* bitsPerSample, UInt16* byteOrder) {
  const tagSTAD_IMAGE_INFO& i = *info;
  const bool colorsOk = i.Colors == 1 || i.Colors == 3;
  const bool bitsOk = i.BitsPerSample == 8 || i.BitsPerSample == 16;
  const bool orderOk = i.ByteOrder == 1 || i.ByteOrder == 2;
  *channels = colorsOk ? i.Colors : 15;
  *bitsPerSample = bitsOk ? i.BitsPerSample : 8;
  *byteOrder = orderOk ? i.ByteOrder : 15;

  if (!OneOf(i.DevTypeOption, {0, 0x1000, 0x1080, 0x2000, 0x3000, 0x3100, 0x3200}))
    return kStadErrDevTypeOption;
  if (!colorsOk) return kStadErrColors;
  if (!bitsOk) return kStadErrBitsPerSample;
  if (!orderOk) return kStadErrByteOrder;
  if (i.ColorOrder < 1 || i.ColorOrder > 6) return kStadErrColorOrder;
  if (i.ImageWidth < 50 || i.ImageWidth > 10200) return kStadErrImageWidth;
  // A line may carry up to three bytes of padding. With 8 bits, 101 pixels and 3 colours the
  // packed line is 8 * 101 * 3 / 8 = 303 bytes, so 303 to 306 are accepted and 307 is refused.
  const UInt64 packed = UInt64(i.BitsPerSample) * i.ImageWidth * i.Colors / 8;
  if (i.BytesPerLine < packed || i.BytesPerLine - packed > 3) return kStadErrBytesPerLine;
  if (i.ImageLength < 50 || i.ImageLength > 16800) return kStadErrImageLength;
  if (i.XResolution < 50 || i.XResolution > 9600) return kStadErrXResolution;
  if (i.YResolution < 50 || i.YResolution > 9600) return kStadErrYResolution;
  // The four area fields are first tested one by one, so that the status names the field that is
  // wrong on its own; their sums follow last.
  if (i.AreaLeft >= i.ImageWidth) return kStadErrAreaLeft;
  if (i.AreaTop >= i.ImageLength) return kStadErrAreaTop;
  if (i.AreaWidth < 50 || i.AreaWidth > 10200 || i.AreaWidth > i.ImageWidth)
    return kStadErrAreaWidth;
  if (i.AreaLength < 50 || i.AreaLength > 16800 || i.AreaLength > i.ImageLength)
    return kStadErrAreaLength;
  // Catches areas whose fields are each in range but which do not fit together. In an image 1,000
  // wide, left 600 and width 500 both pass above, yet they end at 1,100.
  if (UInt64(i.AreaLeft) + i.AreaWidth > i.ImageWidth ||
      UInt64(i.AreaTop) + i.AreaLength > i.ImageLength)
    return kStadErrAreaOutside;
  // DocumentStep relies on this list: after it, the only option left for the default of its switch
  // is 12. A new option needs a case there as well.
  if (!OneOf(*option, {0, 1, 2, 3, 4, 8, 12})) return kStadErrOption;
  // This also bounds the curve length, as the table size is two to this power: 256 to 65,536
  // entries. The bits must be valid even when only the document type is asked for, since both
  // entries run this check.
  if (!OneOf(i.GammaInputBits, {8, 12, 14, 16})) return kStadErrGammaInputBits;
  if (!OneOf(i.GammaOutputBits, {8, 12, 14, 16})) return kStadErrGammaOutputBits;
  return kStadOK;
}

// Tests nothing itself and always succeeds. It turns the request into the table shape that the
// curve step reads from the context, and it shifts by GammaInputBits, so the first check must have
// accepted the record.
UInt8 AdaptiveGammaParamCheck2(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info) {
  ctx->RequestedGammaInputBits = info->GammaInputBits;
  ctx->RequestedGammaOutputBits = info->GammaOutputBits;
  ctx->RequestedGammaColors = info->Colors;
  // Any output above 8 bits is stored in two bytes and scaled to the full 65,535. For 12 bits in,
  // 14 out and 3 colours that gives three tables of 4,096 two-byte entries with a top value of
  // 65,535, not 16,383.
  const bool wide = info->GammaOutputBits > 8;
  ctx->GenerateGammaUnitSize = wide ? 2 : 1;
  ctx->GenerateGammaUnitRange = wide ? 65535 : 255;
  ctx->GenerateGammaTableSize = UInt32(1) << info->GammaInputBits;
  ctx->GenerateNumberOfGammaTable = info->Colors;
  return kStadOK;
}

// The image record is unused, so the memory taken does not depend on the image. On failure the
// blocks already taken stay with the caller, who must still release them.
UInt8 allocate_ImageProcessingBufferStrage(
    const tagSTAD_IMAGE_INFO*, UInt8** pBaseGammaBuffer, UInt32** HeapDensityR,
    UInt32** HeapDensityG, UInt32** HeapDensityB, UInt32** HeapDensityM, UInt32** HeapDensityW,
    UInt32** HeapDensityR2, UInt32** HeapDensityG2, UInt32** HeapDensityB2, UInt32** HeapDensityM2,
    UInt32** HeapDensityW2, double** LogHeap, UInt32** HeapEdgeRx, UInt32** HeapEdgeGx,
    UInt32** HeapEdgeBx, UInt32** HeapEdgeRy, UInt32** HeapEdgeGy, UInt32** HeapEdgeBy,
    UInt32** HeapEdgeMx, UInt32** HeapEdgeMy) {
  void** const slots[] = {
      Slot(pBaseGammaBuffer), Slot(HeapDensityR),  Slot(HeapDensityG),  Slot(HeapDensityB),
      Slot(HeapDensityM),     Slot(HeapDensityW),  Slot(HeapDensityR2), Slot(HeapDensityG2),
      Slot(HeapDensityB2),    Slot(HeapDensityM2), Slot(HeapDensityW2), Slot(LogHeap),
      Slot(HeapEdgeRx),       Slot(HeapEdgeGx),    Slot(HeapEdgeBx),    Slot(HeapEdgeRy),
      Slot(HeapEdgeGy),       Slot(HeapEdgeBy),    Slot(HeapEdgeMx),    Slot(HeapEdgeMy)};
  // Matches the slot list by position: the base gamma block of 393,216 bytes, five 256-bin
  // histograms, five of 65,536 bins at 262,144 bytes each, LogHeap as 256 doubles, then the eight
  // edge histograms.
  const UInt32 sizes[] = {0x60000,   256 * 4,   256 * 4,   256 * 4,   256 * 4, 256 * 4, 65536 * 4,
                          65536 * 4, 65536 * 4, 65536 * 4, 65536 * 4, 256 * 8, 256 * 4, 256 * 4,
                          256 * 4,   256 * 4,   256 * 4,   256 * 4,   256 * 4, 256 * 4};
  return AllocateBlocks(slots, sizes, std::size(slots)) ? kStadOK : kStadErrMemory;
}

// Takes the same twenty pointers as the allocation, but by value. The caller's copies still point
// at the old blocks afterwards and have to be cleared there.
UInt8 release_ImageProcessingBufferStrage(
    UInt8* pBaseGammaBuffer, UInt32* HeapDensityR, UInt32* HeapDensityG, UInt32* HeapDensityB,
    UInt32* HeapDensityM, UInt32* HeapDensityW, UInt32* HeapDensityR2, UInt32* HeapDensityG2,
    UInt32* HeapDensityB2, UInt32* HeapDensityM2, UInt32* HeapDensityW2, double* LogHeap,
    UInt32* HeapEdgeRx, UInt32* HeapEdgeGx, UInt32* HeapEdgeBx, UInt32* HeapEdgeRy,
    UInt32* HeapEdgeGy, UInt32* HeapEdgeBy, UInt32* HeapEdgeMx, UInt32* HeapEdgeMy) {
  void* blocks[] = {pBaseGammaBuffer, HeapDensityR,  HeapDensityG,  HeapDensityB,  HeapDensityM,
                    HeapDensityW,     HeapDensityR2, HeapDensityG2, HeapDensityB2, HeapDensityM2,
                    HeapDensityW2,    LogHeap,       HeapEdgeRx,    HeapEdgeGx,    HeapEdgeBx,
                    HeapEdgeRy,       HeapEdgeGy,    HeapEdgeBy,    HeapEdgeMx,    HeapEdgeMy};
  for (void* b : blocks) kDisposePtr(b);
  return kStadOK;
}

namespace {

// The counting and the classification; the 65,536-bin histograms are made
// only when curves follow.
UInt8 DocumentStep(tagSTAD_CONTEXT* ctx, const UInt8* option, const UInt8* productId,
                   const tagSTAD_IMAGE_INFO* info, const void* pixels, UInt16* docType,
                   UInt16* channels, bool curvesFollow) {
  UInt16 colors = 0, bits = 0, order = 0;
  // On a refused argument neither docType nor channels is written and no pixel is read. Both
  // entries start them at 0.
  if (UInt8 st = AdaptiveGammaParamCheck1(option, productId, info, &colors, &bits, &order)) {
    return st;
  }
  ctx->Channels = colors;
  *channels = colors;
  // Runs for every option, even when the type is prescribed, because the curve makers are given
  // the histograms too. curvesFollow must agree with the flag given to Prepare: true after a
  // reduced allocation would ask for histograms that have no block.
  CountHistograms(ctx, info, pixels, curvesFollow);

  UInt8 status = kStadOK;
  UInt16 type = 0;
  // Option 0 classifies from the histograms, by the mono or the RGB recogniser. Every other option
  // fixes the type and leaves the status at success.
  switch (*option) {
    case 0:
      status = colors == 1 ? AdaptiveGammaDocumentRecognize_MONO(ctx, info, &type)
                           : AdaptiveGammaDocumentRecognize_RGB(ctx, info, &type);
      break;
    case 1:
      type = kStadDocText;
      break;
    case 2:
      type = kStadDocIllustration;
      break;
    case 3:
      type = kStadDocPhoto;
      // Options 3 and 4 give the same type and differ only in the algorithm version, which
      // replaces the one in the context. In the curve step 1 leads to the photo10 hook and 2 to
      // photo11.
      ctx->GammaAlgorithmPhoto = 1;
      break;
    case 4:
      type = kStadDocPhoto;
      ctx->GammaAlgorithmPhoto = 2;
      break;
    case 8:
      type = kStadDocThru;
      break;
    default:
      type = kStadDocCMM;
      break;
  }
  ctx->DocumentType = type;
  *docType = type;

  const tagSTAD_PARAMS& p = ctx->IPPforSTAD;
  // Type 0 matches none of the branches below and keeps this 0.
  ctx->SecondBaseGammaSelected = 0;
  // The through and CMM types are compared as a whole before the switch, which looks at the top
  // four bits only. Lower bits of a text, illustration or photo type therefore do not affect the
  // choice.
  if (type == kStadDocThru) {
    ctx->SecondBaseGammaSelected = p.SecondBaseGammaSelect[kStadKindThru];
  } else if (type == kStadDocCMM) {
    ctx->SecondBaseGammaSelected = p.SecondBaseGammaSelect[kStadKindCMM];
  } else if (type != 0) {
    switch (type & 0xF000) {
      case kStadDocText:
        ctx->SecondBaseGammaSelected = p.SecondBaseGammaSelect[kStadKindText];
        break;
      case kStadDocIllustration:
        ctx->SecondBaseGammaSelected = p.SecondBaseGammaSelect[kStadKindIllustration];
        break;
      case kStadDocPhoto:
        ctx->SecondBaseGammaSelected = p.SecondBaseGammaSelect[kStadKindPhoto];
        break;
      default:
        // Replaces whatever status the recogniser gave. The type has already been handed out, and
        // since this status is not a check status, both entries carry on with it.
        status = kStadErrCallOrder;
        break;
    }
  }
  return status;
}

}  // namespace

// The step for callers that go on to curves. It always asks for the 65,536-bin histograms, so the
// context must have been prepared with the full allocation.
UInt8 AdaptiveImageOptimize_DocType(tagSTAD_CONTEXT* ctx, const UInt8* option,
                                    const UInt8* productId, const tagSTAD_IMAGE_INFO* info,
                                    const void* pixels, UInt16* docType, UInt16* channels) {
  return DocumentStep(ctx, option, productId, info, pixels, docType, channels, true);
}

// Writes one straight line from 0 to the top value, rounded to nearest, in the shape set by
// AdaptiveGammaParamCheck2. With 4,096 entries and a range of 255, entry 2,048 is 127.53, stored
// as 128. The table size must be above 1 because of the division by size - 1; the accepted input
// bits give at least 256.
void MakeThroughToneMap(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*,
                        void* curves) {
  const UInt32 size = ctx->GenerateGammaTableSize, range = ctx->GenerateGammaUnitRange;
  for (UInt32 i = 0; i < size; ++i) {
    double v = std::floor(0.5 + double(i) * range / double(size - 1));
    // The last entry comes to the range plus a half, floored back to the range, so the limit only
    // guards the narrowing casts below.
    if (v > range) v = range;
    if (ctx->GenerateGammaUnitSize == 1) {
      static_cast<UInt8*>(curves)[i] = UInt8(v);
    } else {
      static_cast<UInt16*>(curves)[i] = UInt16(v);
    }
  }
}

// Copies one finished table into two others, with entries counted in units and not bytes. memmove
// allows the tables to overlap.
void TriplexToneMap(UInt32 unitSize, UInt32 entries, const void* source, void* first,
                    void* second) {
  const size_t bytes = size_t(entries) * (unitSize == 1 ? 1 : 2);
  std::memmove(first, source, bytes);
  std::memmove(second, source, bytes);
}

// Needs a context whose tuning is loaded and whose histograms are counted, and a curves block with
// room for all tables: colours * entries * unit size, for example 3 * 4,096 * 2 = 24,576 bytes.
// gamma->DocType must be set beforehand, because the result is merged into it.
UInt8 AdaptiveImageOptimize_Gamma(tagSTAD_CONTEXT* ctx, UInt16 docType, UInt16 channels,
                                  const UInt8*, const tagSTAD_IMAGE_INFO* info,
                                  tagSTAD_GAMMA_INFO* gamma, void* curves) {
  // Must come first: the record, the table offsets and the straight line all read the fields it
  // sets.
  AdaptiveGammaParamCheck2(ctx, info);
  gamma->GammaUnitSize = ctx->GenerateGammaUnitSize;
  gamma->GammaTableSize = ctx->GenerateGammaTableSize;
  gamma->NumberOfGammaTable = ctx->GenerateNumberOfGammaTable;
  const size_t tableBytes = size_t(ctx->GenerateGammaTableSize) * ctx->GenerateGammaUnitSize;
  UInt8* start = static_cast<UInt8*>(curves);
  // The tables lie one after the other. With 4,096 two-byte entries green starts at byte 8,192 and
  // blue at 16,384. With one channel all three pointers are the same table, so the makers can be
  // called alike.
  ctx->pvAdaptiveGammaR = start;
  ctx->pvAdaptiveGammaG = channels == 3 ? start + tableBytes : start;
  ctx->pvAdaptiveGammaB = channels == 3 ? start + 2 * tableBytes : start;

  const tagSTAD_HOOKS& hooks = StadHooks();
  const tagSTAD_PARAMS& p = ctx->IPPforSTAD;
  // The top four bits decide when any is set; otherwise bits 4 to 7 do. So 0x1234 gives 0x1000 and
  // 0x0052 gives 0x0050.
  const UInt16 kind = (docType & 0xF000) ? (docType & 0xF000) : (docType & 0x00F0);
  auto update = [&](UInt8 sw) {
    if (channels == 1) {
      hooks.updateMono(ctx, sw);
    } else {
      hooks.updateRgb(ctx, sw);
    }
  };
  auto triplex = [&] {
    if (channels == 3) {
      TriplexToneMap(ctx->GenerateGammaUnitSize, ctx->GenerateGammaTableSize, start,
                     ctx->pvAdaptiveGammaG, ctx->pvAdaptiveGammaB);
    }
  };

  // Each case that leaves the switch by break sets the makers it can reach, the switch value and
  // the version; text and the default return from inside it.
  StadCurveMaker v10 = nullptr, v11 = nullptr;
  bool cmm = false;
  UInt8 sw = 0x33;
  UInt8 version = 1;
  switch (kind) {
    case kStadDocPhoto:
      v10 = hooks.photo10, v11 = hooks.photo11;
      sw = p.SecondBaseGammaSwitch[kStadKindPhoto], version = ctx->GammaAlgorithmPhoto;
      break;
    case kStadDocIllustration:
      v10 = hooks.illustration10, v11 = hooks.illustration11;
      sw = p.SecondBaseGammaSwitch[kStadKindIllustration], version = ctx->GammaAlgorithmOther;
      break;
    case kStadDocThru:
      v10 = hooks.thru10, v11 = hooks.thru11;
      sw = p.SecondBaseGammaSwitch[kStadKindThru], version = ctx->GammaAlgorithmThru;
      break;
    case kStadDocCMM:
      // CMM shares the first through maker and has no v11. The flag sends its other version to
      // cmm11, which takes no switch value; without it the null v11 would be called.
      v10 = hooks.thru10, cmm = true;
      sw = 0x33, version = ctx->GammaAlgorithmCMM;
      break;
    // Text has a single maker whatever the version. It gets only the first table, which is then
    // copied to the other two. The low nine bits of its result replace those of the type: 0x1234
    // with a result of 0x0156 becomes 0x1356.
    case kStadDocText: {
      update(0x33);
      const UInt32 result =
          hooks.text(ctx, ctx->HeapDensityW, ctx->SampleOfDensityW, info, gamma, start);
      triplex();
      gamma->DocType = UInt16((gamma->DocType & 0xFE00) + (result & 0x01FF));
      return kStadOK;
    }
    default:
      // No curve hook runs and gamma->DocType is left alone, so the record can name a type while
      // the curves are straight lines.
      MakeThroughToneMap(ctx, info, gamma, start);
      triplex();
      return kStadOK;
  }

  update(sw);
  UInt32 result = 0;
  // Only 1 selects the first makers, which read the 256-bin HeapDensityW. Any other version goes
  // to the second ones with the 65,536-bin HeapDensityW2.
  const bool ver10 = version == 1;
  if (ver10) {
    result = v10(ctx, ctx->HeapDensityW, ctx->SampleOfDensityW, sw, info, gamma,
                 ctx->pvAdaptiveGammaR, ctx->pvAdaptiveGammaG, ctx->pvAdaptiveGammaB);
  } else if (cmm) {
    result = hooks.cmm11(ctx, ctx->HeapDensityW2, ctx->SampleOfDensityW2, info, gamma,
                         ctx->pvAdaptiveGammaR, ctx->pvAdaptiveGammaG, ctx->pvAdaptiveGammaB);
  } else {
    result = v11(ctx, ctx->HeapDensityW2, ctx->SampleOfDensityW2, sw, info, gamma,
                 ctx->pvAdaptiveGammaR, ctx->pvAdaptiveGammaG, ctx->pvAdaptiveGammaB);
  }
  // Keeps the top four bits of the type, takes the low byte from the result and clears bits 8 to
  // 11; bit 8 then marks the second makers. For 0x4F12 and a result of 0x01AB this gives 0x40AB,
  // or 0x41AB with the mark.
  UInt16 merged = UInt16(((gamma->DocType & 0xFF00) + (result & 0x00FF)) & 0xF0FF);
  if (!ver10) merged |= 0x0100;
  gamma->DocType = merged;
  return kStadOK;
}

UInt8 AdaptiveGammaGenerate(const UInt8* option, const UInt8* productId,
                            const tagSTAD_IMAGE_INFO* info, const void* pixels,
                            tagSTAD_GAMMA_INFO* gamma, void* curves, UInt32 containerSize,
                            const void* container) {
  tagSTAD_CONTEXT ctx{};
  // A failed Prepare has already given back its blocks, so only the context is stored for
  // LastStadContext.
  if (UInt8 st = Prepare(&ctx, productId, info, containerSize, container, true)) {
    LastContext() = ctx;
    return st;
  }
  UInt16 docType = 0, channels = 0;
  const UInt8 docStatus =
      AdaptiveImageOptimize_DocType(&ctx, option, productId, info, pixels, &docType, &channels);
  // A refused argument ends the call with gamma and curves untouched. Status 240 passes through
  // here: curves are still made and the status is returned at the end.
  if (IsCheckStatus(docStatus)) {
    Finish(&ctx);
    return docStatus;
  }
  gamma->DocType = docType;
  // Set to 0 so that the size tells afterwards whether a table arrived. A nonzero status with a
  // nonzero size still leads to curves of the found type; only a status together with size 0 falls
  // back to straight lines.
  ctx.BaseGammaSize = 0;
  const UInt8 baseStatus = StadHooks().loadSecondBaseGamma(&ctx, productId, info, containerSize,
                                                           static_cast<const UInt8*>(container));
  // Without a second base gamma there is nothing to make curves against:
  // straight lines, and the record keeps the type found.
  const UInt16 curveType =
      (baseStatus != kStadOK && ctx.BaseGammaSize == 0) ? UInt16(kStadDocUnknown) : docType;
  const UInt8 curveStatus =
      AdaptiveImageOptimize_Gamma(&ctx, curveType, channels, productId, info, gamma, curves);
  Finish(&ctx);
  // The earliest step with a status wins: document, then base gamma, then curves. A nonzero status
  // from here on does not mean empty output, as the record and the curves have been filled.
  if (docStatus) return docStatus;
  if (baseStatus) return baseStatus;
  return curveStatus;
}

// The same preparation and document step without curves, so it takes the smaller set of buffers.
// Every path stores the context for LastStadContext.
UInt8 DocumentTypeRecognize(UInt8 option, const UInt8* productId, const tagSTAD_IMAGE_INFO* info,
                            const void* pixels, UInt16* docType, UInt32 containerSize,
                            const void* container) {
  tagSTAD_CONTEXT ctx{};
  if (UInt8 st = Prepare(&ctx, productId, info, containerSize, container, false)) {
    LastContext() = ctx;
    return st;
  }
  UInt16 type = 0, channels = 0;
  // Calls DocumentStep directly because the public step would ask for the 65,536-bin histograms,
  // which the false given to Prepare left without blocks.
  const UInt8 status =
      DocumentStep(&ctx, &option, productId, info, pixels, &type, &channels, false);
  // The type is also handed out with status 240. After a refused argument the caller's variable
  // keeps its old value.
  if (!IsCheckStatus(status)) *docType = type;
  Finish(&ctx);
  return status;
}

// Refers to the one stored context, so the next call to either entry changes what the reference
// shows; copy it to keep it. The work buffer pointers in it are null, as the blocks are released
// before it is stored.
const tagSTAD_CONTEXT& LastStadContext() { return LastContext(); }
