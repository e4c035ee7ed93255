// The flattened form of an image (one big-endian block, as the preview file
// and the automatic-exposure data file keep it) and the registry of the
// functions that make an image of each class from such a block.
//
// A block read from a file is outside input: every reader checks the block's
// sizes against its length before it converts or copies anything, and a
// refused block is left as it was.

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "core/base/MemoryBlocks.h"
#include "core/image/CImage.h"
#include "platform/bytes/ByteOrder.h"

namespace {

// Offsets of the fixed part.
enum : UInt32 {
  kOffTag = 0,
  kOffVersion = 4,
  kOffBounds = 8,
  kOffBits = 16,
  kOffSamples = 20,
  kOffResolution = 24,
  kOffClass = 28,
  kOffRawFlag = 32,
  kOffOffscreenFlag = 33,
  kOffRowsReceived = 36,
  kOffColorMode = 40,
  kOffThreshold = 44,
  kOffRotation = 48,
  kOffDefaultRotation = 52,
  kOffColorSetting = 56,
  kOffUnsharp = 60,
  kOffNegaPosi = 61,
  kOffMirror = 62,
  kOffStadMode = 63,
  kOffStadOutOfDate = 64,
  kOffDocumentType = 66,
  kOffLastStadRect = 68,
  kOffGercC = 76,
  kOffSavedRect = 80,
  kOffToneSize = 88,
  kOffScaleSlot = 92,
  kOffScale1 = 96,
  kOffScale2 = 100,
  // Four doubles fill bytes 104 to 135, right up to the first gamma table at 136.
  kOffSelection = 104,
  kOffSTADGamma = 136,
  // A set of curves takes 0x60000 bytes, so the second set starts at 0x88 + 0x60000 and ends at
  // 0xC0088, where the purpose item begins. A change in curve size moves all the offsets from here
  // on.
  kOffFirstGamma = 0x60088,
  kOffPurposeItem = 0xC0088,
  kOffOutputItem = 0xC008C,
  kOffInputResolution = 0xC0090,
  kOffOutputSwap = 0xC0094,
  kOffUnits = 0xC0098,
  kOffTone = 0xC009C,
};

// The block is big-endian, so on a big-endian host the swaps do nothing and the bytes are already
// in order.
constexpr bool kSwap = std::endian::native == std::endian::little;

void Swap16At(void* base, size_t offset) {
  if constexpr (!kSwap) return;
  auto* p = static_cast<UInt8*>(base) + offset;
  std::swap(p[0], p[1]);
}
void Swap32At(void* base, size_t offset) {
  if constexpr (!kSwap) return;
  auto* p = static_cast<UInt8*>(base) + offset;
  std::reverse(p, p + 4);
}
void Swap64At(void* base, size_t offset) {
  if constexpr (!kSwap) return;
  auto* p = static_cast<UInt8*>(base) + offset;
  std::reverse(p, p + 8);
}
void Swap32Run(void* base, size_t offset, size_t count) {
  for (size_t i = 0; i < count; ++i) Swap32At(base, offset + 4 * i);
}
void Swap64Run(void* base, size_t offset, size_t count) {
  for (size_t i = 0; i < count; ++i) Swap64At(base, offset + 8 * i);
}
void Swap16Run(void* base, size_t offset, size_t count) {
  if constexpr (!kSwap) return;
  auto* p = static_cast<UInt8*>(base) + offset;
  for (size_t i = 0; i < count; ++i) std::swap(p[2 * i], p[2 * i + 1]);
}

// Reads and writes of host-order fields at any alignment.
template <typename T>
T Get(const void* base, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const UInt8*>(base) + offset, sizeof v);
  return v;
}
template <typename T>
void Put(void* base, size_t offset, T v) {
  std::memcpy(static_cast<UInt8*>(base) + offset, &v, sizeof v);
}
// A big-endian field of a block not yet converted.
UInt32 GetBig32(const void* base, size_t offset) {
  return vx::LoadBe32(static_cast<const UInt8*>(base) + offset);
}
SInt16 GetBig16(const void* base, size_t offset) {
  const auto* p = static_cast<const UInt8*>(base) + offset;
  // The bytes are joined as an unsigned value and then taken as signed, so FF FE reads as -2.
  // Rectangle edges may be negative.
  return SInt16(UInt16((p[0] << 8) | p[1]));
}

// The order top, left, bottom, right at two bytes each must match GetRect and the 16-bit offsets
// listed in FlattenSwapHostToBig.
void PutRect(void* base, size_t offset, const Rect& r) {
  Put<SInt16>(base, offset, r.top);
  Put<SInt16>(base, offset + 2, r.left);
  Put<SInt16>(base, offset + 4, r.bottom);
  Put<SInt16>(base, offset + 6, r.right);
}
Rect GetRect(const void* base, size_t offset) {
  return Rect{Get<SInt16>(base, offset), Get<SInt16>(base, offset + 2),
              Get<SInt16>(base, offset + 4), Get<SInt16>(base, offset + 6)};
}

// Offscreen width and height of an image: the bounds, exchanged for the
// quarter turns.
void OffscreenSize(const Rect& bounds, UInt32 rotation, UInt64& w, UInt64& h) {
  // A 100 by 50 image at rotation 1 gives 50 by 100. Reversed bounds would wrap to a huge unsigned
  // size, so CheckFlattened refuses them before it calls this.
  w = UInt64(bounds.right - bounds.left);
  h = UInt64(bounds.bottom - bounds.top);
  if (rotation == 1 || rotation == 3) std::swap(w, h);
}

}  // namespace

// ---- Registry ----

TArray<SImageCreator>& CImage::Creators() {
  // Made on the first call, so the list exists even if Register runs from a static initialiser in
  // another source file.
  static TArray<SImageCreator> creators;
  return creators;
}

void CImage::Register(OSType tag, ImageCreatorProc creator) {
  TArray<SImageCreator>& list = Creators();
  // TArray counts its items from 1, so the loop runs up to and including GetCount.
  for (ArrayIndexT i = 1; i <= list.GetCount(); ++i) {
    SImageCreator entry;
    if (list.FetchItemAt(i, entry) && entry.tag == tag) return;  // the first one stays
  }
  list.AddItem(SImageCreator{tag, creator});
}

// ---- Byte order ----

void CImage::FlattenSwapHostToBig(Ptr block) {
  // Converts the fixed part alone. Single-byte flags have no byte order and are left out. A new
  // multi-byte field must be added to one of these lists as well as to Flatten and
  // CreateImageSelf, or it keeps host order in the file. The tone record, restoration records and
  // pixels are converted by the code that copies them.
  static constexpr UInt32 k32[] = {kOffTag,        kOffVersion,         kOffBits,
                                   kOffSamples,    kOffResolution,      kOffClass,
                                   kOffRowsReceived, kOffColorMode,     kOffThreshold,
                                   kOffRotation,   kOffDefaultRotation, kOffColorSetting,
                                   kOffGercC,      kOffToneSize,        kOffScaleSlot,
                                   kOffScale1,     kOffScale2,          kOffPurposeItem,
                                   kOffOutputItem, kOffInputResolution, kOffUnits};
  for (UInt32 offset : k32) Swap32At(block, offset);
  // These are the bounds at 8, the document type at 66, the last STAD rectangle at 68 and the
  // saved rectangle at 80.
  static constexpr UInt32 k16[] = {8, 10, 12, 14, 66, 68, 70, 72, 74, 80, 82, 84, 86};
  for (UInt32 offset : k16) Swap16At(block, offset);
  Swap64Run(block, kOffSelection, 4);
  // The two gamma sets lie back to back, so one run covers both: two sets of three channels.
  Swap16Run(block, kOffSTADGamma, 2 * 3 * kGammaCurveEntries);
}

// Reversing bytes twice restores them, so the same routine serves both directions. Converting a
// block twice by mistake therefore undoes the conversion.
void CImage::FlattenSwapBigToHost(Ptr block) { FlattenSwapHostToBig(block); }

// The swaps reach byte 412 whatever size the stored tone has, so callers pass a full kToneInfoSize
// buffer. Bytes 8 to 11 are not converted. The gamma doubles start at 52, which is not a multiple
// of 8; the bytewise swap has no need of alignment.
void CImage::GetToneInfoSwapHostToBig(void* tone) {
  Swap32Run(tone, 0, 2);     // tag, version
  Swap32At(tone, 12);        // channel word of brightness and contrast
  Swap32Run(tone, 16, 8);    // brightness, contrast
  Swap32At(tone, 48);        // channel word of gamma
  Swap64Run(tone, 52, 4);    // gamma
  Swap32At(tone, 84);        // channel word of levels
  Swap32Run(tone, 88, 16);   // black, middle, white, grey
  Swap32At(tone, 152);       // channel word of the curve
  Swap16Run(tone, 156, 120); // curve points
  Swap16Run(tone, 396, 8);   // point counts, presets
}

void CImage::SetToneInfoSwapBigToHost(void* tone) { GetToneInfoSwapHostToBig(tone); }

// The runs follow one another without a gap, so each offset is the previous one plus its run: 52 +
// 768 * 4 = 3124, and so on up to 3356. A run of the wrong width would also put all later fields
// out of step.
void CImage::GercCInfoSwapHostToBig(void* record) {
  Swap64Run(record, 0, 5);
  Swap32Run(record, 40, 3);
  Swap32Run(record, 52, 768);
  Swap32Run(record, 3124, 3);
  Swap64Run(record, 3136, 6);
  Swap32Run(record, 3184, 9);
  Swap64Run(record, 3220, 2);
  Swap32Run(record, 3236, 7);
  Swap64Run(record, 3264, 3);
  Swap32Run(record, 3288, 11);
  Swap64Run(record, 3332, 3);
}

void CImage::GercCInfoSwapBigToHost(void* record) { GercCInfoSwapHostToBig(record); }

// ---- Writing ----

UInt32 CImage::Flatten(Ptr block) {
  // Flatten is called twice: with a null block it returns the size needed, and with a block of
  // that size it fills it and returns 0. The image should not change between the two calls, since
  // the size is worked out afresh in each.
  UInt64 toneSize = std::min<UInt32>(mToneInfo ? mToneInfoSize : 0, kToneInfoSize);
  // Purged rows still count as present.
  bool hasRaw = GetRawImage() != nullptr || mPurged;
  bool hasOffscreen = mOffscreen != nullptr;
  UInt64 raw = RawBytes();
  UInt64 offscreenReserve = 0;
  if (hasOffscreen) {
    UInt64 w, h;
    OffscreenSize(mBounds, UInt32(mRotation), w, h);
    // The reserve is the larger of two estimates. A grey image of 100 by 50 with 10000 raw bytes
    // reserves 30000, although three bytes per pixel come to 15000. CheckFlattened asks for the
    // smaller figure, so a block may be longer than the reader needs.
    offscreenReserve = std::max<UInt64>(mSamplesPerPixel == 1 ? raw * 3 : raw, w * h * 3);
  }
  UInt64 size = kFlattenFixedSize + toneSize + (hasRaw ? raw : 0) + offscreenReserve +
                kFlattenGercCBlockSize;
  // A size beyond 32 bits is reported as the largest UInt32 rather than wrapping to a small
  // number.
  if (!block) return UInt32(std::min<UInt64>(size, 0xFFFFFFFFu));

  // Fill bytes, the spare bytes of the restoration records and what no
  // section writes stay zero: no stale memory reaches the file.
  std::memset(block, 0, size_t(size));
  // The fixed fields are stored in host order here and converted together at the end. The sections
  // behind them are converted one by one as they are copied.
  Put<UInt32>(block, kOffTag, kImageClassTag);
  Put<UInt32>(block, kOffVersion, kFlattenVersion);
  PutRect(block, kOffBounds, mBounds);
  Put<UInt32>(block, kOffBits, UInt32(mBitsPerSample));
  Put<UInt32>(block, kOffSamples, UInt32(mSamplesPerPixel));
  Put<UInt32>(block, kOffResolution, UInt32(mResolution));
  Put<UInt32>(block, kOffClass, UInt32(mImageClass));
  block[kOffRawFlag] = hasRaw ? 1 : 0;
  block[kOffOffscreenFlag] = hasOffscreen ? 1 : 0;
  Put<UInt32>(block, kOffRowsReceived, UInt32(mRowsReceived));
  Put<UInt32>(block, kOffColorMode, UInt32(mColorMode));
  Put<UInt32>(block, kOffThreshold, UInt32(mThreshold));
  Put<UInt32>(block, kOffRotation, UInt32(mRotation));
  Put<UInt32>(block, kOffDefaultRotation, UInt32(mDefaultRotation));
  Put<UInt32>(block, kOffColorSetting, UInt32(mColorSetting));
  block[kOffUnsharp] = mUnsharp;
  block[kOffNegaPosi] = mNegaPosi;
  block[kOffMirror] = mMirror;
  block[kOffStadMode] = mStadMode;
  block[kOffStadOutOfDate] = mStadOutOfDate;
  Put<UInt16>(block, kOffDocumentType, mDocumentType);
  PutRect(block, kOffLastStadRect, mLastStadRect);
  Put<UInt32>(block, kOffGercC, UInt32(mGercC));
  PutRect(block, kOffSavedRect, mSavedRect);
  Put<UInt32>(block, kOffToneSize, UInt32(toneSize));
  Put<UInt32>(block, kOffScaleSlot, UInt32(mScaleSlot));
  Put<UInt32>(block, kOffScale1, mScale[0]);
  Put<UInt32>(block, kOffScale2, mScale[1]);
  Put<double>(block, kOffSelection, mSelection.top);
  Put<double>(block, kOffSelection + 8, mSelection.left);
  Put<double>(block, kOffSelection + 16, mSelection.bottom);
  Put<double>(block, kOffSelection + 24, mSelection.right);
  Put<UInt32>(block, kOffPurposeItem, mPurposeItem);
  Put<UInt32>(block, kOffOutputItem, mOutputItem);
  Put<UInt32>(block, kOffInputResolution, UInt32(mInputResolution));
  block[kOffOutputSwap] = mOutputSwap;
  Put<UInt32>(block, kOffUnits, UInt32(mUnits));

  // Showing a hidden image runs its pending automatic tone and render.
  if (!mVisible) SetVisible(true);

  // Asks for the tables with loading. If a set is still absent, its part of the block keeps the
  // zeros from the memset.
  UseSTADGamma(true);
  if (sSTADGamma) std::memcpy(block + kOffSTADGamma, sSTADGamma, kGammaTableBytes);
  Use1stGamma(true);
  if (s1stGamma) std::memcpy(block + kOffFirstGamma, s1stGamma, kGammaTableBytes);

  if (toneSize) {
    // The swap works on a copy, so the live tone stays in host order. The copy has full size
    // because the swap goes past a short toneSize.
    UInt8 tone[kToneInfoSize] = {};
    std::memcpy(tone, mToneInfo, size_t(toneSize));
    GetToneInfoSwapHostToBig(tone);
    std::memcpy(block + kOffTone, tone, size_t(toneSize));
  }

  // The tone has a variable length, so the sections behind it have no fixed offsets.
  // CreateImageSelf must step through them in this same order: tone, restoration records, raw
  // rows, offscreen.
  Ptr at = block + kOffTone + toneSize;
  if (mGercC != kGercCOff && mGercCInfo) {
    // Records lie kFlattenGercCRecordSize apart in memory but kFlattenGercCSlotSize apart in the
    // block; the rest of a slot stays zero.
    for (int r = 0; r < 2; ++r) {
      UInt8 record[kFlattenGercCSlotSize] = {};
      std::memcpy(record, static_cast<UInt8*>(mGercCInfo) + r * kFlattenGercCRecordSize,
                  kFlattenGercCRecordSize);
      GercCInfoSwapHostToBig(record);
      std::memcpy(at + r * kFlattenGercCSlotSize, record, kFlattenGercCSlotSize);
    }
  }
  // The space is skipped even when no record was written, since the size always includes it.
  at += kFlattenGercCBlockSize;

  if (hasRaw) {
    GetRawData(at, 0, 0, 0, 0);
    if (mBitsPerSample == 16) Swap16Run(at, 0, size_t(raw / 2));
    at += raw;
  }
  // Only an offscreen the header announced is written: a render run by the
  // showing above must not write past the reserved size.
  if (hasOffscreen) GetOffscreenImage(at);

  // Must stay last: on a little-endian host, a Put after this would leave its field in the wrong
  // byte order.
  FlattenSwapHostToBig(block);
  return 0;
}

// ---- Reading ----

UInt32 CImage::CheckFlattened(ConstStringPtr block, UInt32 length) {
  // Returns the bytes the block needs, or 0 to refuse it. It reads the big-endian fields without
  // changing them, and the length test comes first because the fields below lie within the fixed
  // part.
  if (!block || length < kFlattenFixedSize) return 0;
  Rect bounds{GetBig16(block, 8), GetBig16(block, 10), GetBig16(block, 12), GetBig16(block, 14)};
  UInt32 bits = GetBig32(block, kOffBits);
  UInt32 samples = GetBig32(block, kOffSamples);
  UInt32 imageClass = GetBig32(block, kOffClass);
  UInt32 rotation = GetBig32(block, kOffRotation);
  UInt32 defaultRotation = GetBig32(block, kOffDefaultRotation);
  UInt32 colorMode = GetBig32(block, kOffColorMode);
  UInt32 colorSetting = GetBig32(block, kOffColorSetting);
  UInt32 gercC = GetBig32(block, kOffGercC);
  UInt32 toneSize = GetBig32(block, kOffToneSize);
  UInt8 rawFlag = block[kOffRawFlag];
  UInt8 offscreenFlag = block[kOffOffscreenFlag];
  // An empty rectangle passes, but a reversed one would make the unsigned sizes below wrap.
  if (bounds.right < bounds.left || bounds.bottom < bounds.top) return 0;
  if ((bits != 8 && bits != 16) || (samples != 1 && samples != 3)) return 0;
  // These limits guard later steps: CreateImageSelf casts the values to enums and copies toneSize
  // bytes into a buffer of kToneInfoSize.
  if (imageClass > 2 || rotation > 3 || defaultRotation > 3 || colorMode > 5 ||
      colorSetting > 2 || gercC > 3 || toneSize > kToneInfoSize || rawFlag > 1 ||
      offscreenFlag > 1) {
    return 0;
  }
  UInt64 w, h;
  OffscreenSize(bounds, rotation, w, h);
  // Computed in 64 bits because 16-bit edges allow sides of 65535, and at 6 bytes per pixel that
  // is about 25.8 billion bytes. In 32 bits the product could wrap to a small number and pass the
  // length test.
  UInt64 raw = UInt64(bits / 8) * samples * UInt64(bounds.right - bounds.left) *
               UInt64(bounds.bottom - bounds.top);
  UInt64 need = UInt64(kFlattenFixedSize) + toneSize + kFlattenGercCBlockSize;
  // An empty image needs no pixel sections whatever its flags say, matching the raw test in
  // CreateImageSelf.
  if (raw != 0) need += (rawFlag ? raw : 0) + (offscreenFlag ? w * h * 3 : 0);
  return need <= length ? UInt32(need) : 0;
}

// Checks the block, finds the creator by tag and converts the fixed part in place just before the
// call. The refusals made here leave the block in file order. Once the creator runs, the block is
// in host order and must not be passed in again.
CImage* CImage::UnflattenImage(Ptr block, UInt32 length) {
  auto* bytes = reinterpret_cast<ConstStringPtr>(block);
  if (CheckFlattened(bytes, length) == 0) return nullptr;
  OSType tag = GetBig32(block, kOffTag);
  TArray<SImageCreator>& list = Creators();
  for (ArrayIndexT i = 1; i <= list.GetCount(); ++i) {
    SImageCreator entry;
    if (list.FetchItemAt(i, entry) && entry.tag == tag) {
      if (!entry.creator) return nullptr;
      FlattenSwapBigToHost(block);
      return entry.creator(block, length);
    }
  }
  return nullptr;
}

// Expects a block whose fixed part is already in host order, as UnflattenImage hands it to a
// creator.
CImage* CImage::CreateImage(Ptr block, UInt32 length) {
  if (!block || length < kFlattenFixedSize) return nullptr;
  if (Get<UInt32>(block, kOffVersion) != kFlattenVersion) return nullptr;
  // The unique_ptr frees the image if CreateImageSelf throws; release then hands ownership to the
  // caller.
  auto image = std::make_unique<CImage>(
      GetRect(block, kOffBounds), Get<UInt32>(block, kOffResolution), Get<UInt32>(block, kOffBits),
      Get<UInt32>(block, kOffSamples), Get<UInt32>(block, kOffRotation),
      EImageClass(Get<UInt32>(block, kOffClass)), 0);
  image->CreateImageSelf(block, length);
  return image.release();
}

// Takes the fixed part in host order, while the tone, restoration records and 16-bit rows are
// still big-endian and are converted here.
void CImage::CreateImageSelf(Ptr block, UInt32 /*length*/) {
  // The block passed CheckFlattened before its fixed part was converted.
  mRowsReceived = SInt32(Get<UInt32>(block, kOffRowsReceived));
  mColorMode = EColorMode(Get<UInt32>(block, kOffColorMode));
  mThreshold = SInt32(Get<UInt32>(block, kOffThreshold));
  mRotation = SInt32(Get<UInt32>(block, kOffRotation));
  mDefaultRotation = SInt32(Get<UInt32>(block, kOffDefaultRotation));
  mColorSetting = EColorSetting(Get<UInt32>(block, kOffColorSetting));
  mUnsharp = block[kOffUnsharp] != 0;
  mNegaPosi = block[kOffNegaPosi] != 0;
  mMirror = block[kOffMirror] != 0;
  mStadMode = block[kOffStadMode] != 0;
  mStadOutOfDate = block[kOffStadOutOfDate] != 0;
  mDocumentType = Get<UInt16>(block, kOffDocumentType);
  mLastStadRect = GetRect(block, kOffLastStadRect);
  mSelection.top = Get<double>(block, kOffSelection);
  mSelection.left = Get<double>(block, kOffSelection + 8);
  mSelection.bottom = Get<double>(block, kOffSelection + 16);
  mSelection.right = Get<double>(block, kOffSelection + 24);
  mGercC = EGercC(Get<UInt32>(block, kOffGercC));
  mSavedRect = GetRect(block, kOffSavedRect);
  mPurposeItem = Get<UInt32>(block, kOffPurposeItem);
  mOutputItem = Get<UInt32>(block, kOffOutputItem);
  mInputResolution = SInt32(Get<UInt32>(block, kOffInputResolution));
  mOutputSwap = block[kOffOutputSwap] != 0;
  mUnits = SInt32(Get<UInt32>(block, kOffUnits));
  mScaleSlot = SInt32(Get<UInt32>(block, kOffScaleSlot));
  mScale[0] = Get<UInt32>(block, kOffScale1);
  mScale[1] = Get<UInt32>(block, kOffScale2);

  // The curves go to the spool file; they come in when the image next takes
  // the tables with loading.
  SetImageData(mSpool, kSTADGamma, block + kOffSTADGamma, kGammaTableBytes);
  SetImageData(mSpool, kFirstGamma, block + kOffFirstGamma, kGammaTableBytes);

  UInt32 toneSize = std::min<UInt32>(Get<UInt32>(block, kOffToneSize), kToneInfoSize);
  if (toneSize) {
    // Zero-filled, so a tone shorter than the full record has zeros, not stray stack bytes, behind
    // its end.
    UInt8 tone[kToneInfoSize] = {};
    std::memcpy(tone, block + kOffTone, toneSize);
    SetToneInfoSwapBigToHost(tone);
    SetToneInfo(tone, long(toneSize));
  }

  Ptr at = block + kOffTone + toneSize;
  // If the allocation fails, the records are skipped and the rest of the image is still read.
  // Slots written without records hold zeros and give zeroed records.
  if (mGercC != kGercCOff) {
    if (!mGercCInfo) mGercCInfo = kNewPtr(kGercCInfoSize);
    if (mGercCInfo) {
      for (int r = 0; r < 2; ++r) {
        UInt8 record[kFlattenGercCSlotSize];
        std::memcpy(record, at + r * kFlattenGercCSlotSize, kFlattenGercCSlotSize);
        GercCInfoSwapBigToHost(record);
        std::memcpy(static_cast<UInt8*>(mGercCInfo) + r * kFlattenGercCRecordSize, record,
                    kFlattenGercCRecordSize);
      }
    }
  }
  at += kFlattenGercCBlockSize;

  size_t raw = RawBytes();
  if (raw != 0) {
    if (block[kOffRawFlag] == 1) {
      // Swapped in place within the block, so the spool file or the memory copy receives
      // host-order samples.
      if (mBitsPerSample == 16) Swap16Run(at, 0, raw / 2);
      // Once the spool file has the rows, the image is marked purged and mRaw is not filled.
      if (SetImageData(mSpool, kRawData, at, long(raw))) {
        mPurged = true;
      } else if ((mRaw = kNewPtr(UInt32(raw))) != nullptr) {
        // Without a spool file the rows stay in memory.
        std::memcpy(mRaw, at, raw);
        mUnsetRow = LONG_MAX;
      }
      // Moves past the rows even if neither the spool file nor memory took them, because the
      // offscreen lies behind them.
      at += raw;
    }
    if (block[kOffOffscreenFlag] == 1) RestoreOffscreen(reinterpret_cast<const UInt8*>(at));
    SetScanFlow(nullptr);
  }
  // Cleared after the setters above, so an image just read starts out unmodified.
  mDirty = false;
}
