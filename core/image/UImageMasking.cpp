// The colour-masking operations of UImage: the download table, the software
// table with its one-entry cache (module state, freed by UImage::Terminate;
// one caller at a time), and applying the software table to pixels.
#include <algorithm>
#include <cstring>

#include "core/base/MemoryBlocks.h"
#include "core/device/ParamDB.h"
#include "core/image/ColorMasking.h"
#include "core/image/UImage.h"

// Colour masking multiplies each pixel's samples, and optionally their squares and cross products,
// by a coefficient matrix. A lookup builds a key and asks the parameter database for its record;
// the software lookup rescales that record into one shared table and remembers the key, so asking
// again with the same key costs only a comparison. A different key rewrites the same block, so a
// pointer returned earlier then shows the new coefficients, and releasing the table leaves it
// dangling.
SMasking* UImage::sMasking = nullptr;
SPDBHeader* UImage::sMaskHeader = nullptr;

namespace {

bool SameKey(const SPDBHeader& a, const SPDBHeader& b) {
  return a.type == b.type && a.id == b.id && a.value == b.value && a.mode == b.mode &&
         a.flags == b.flags;
}

// One pixel's three samples through the table. Sums are 64-bit: with 16-bit
// samples the 32-bit sums of large coefficients overflow. The range is a
// constant so the divisions become multiplications.
template <typename T, UInt32 kMax>
void MaskPixel(T* r, T* g, T* b, const SMasking& m) {
  const UInt64 R = *r, G = *g, B = *b;
  SInt64 term[kMaskingTerms] = {SInt64(R), SInt64(G), SInt64(B)};
  const int used = m.terms == 3 ? 3 : kMaskingTerms;
  if (used == kMaskingTerms) {
    // Dividing by the maximum brings a product back to the range of a sample: at 8 bits, 128 * 128
    // / 255 gives 64.
    term[3] = SInt64(R * R / kMax);
    term[4] = SInt64(G * G / kMax);
    term[5] = SInt64(B * B / kMax);
    term[6] = SInt64(R * G / kMax);
    term[7] = SInt64(G * B / kMax);
    term[8] = SInt64(B * R / kMax);
  }
  T value[3];
  for (int k = 0; k < kMaskingRows; ++k) {
    SInt64 sum = 0;
    for (int j = 0; j < used; ++j) sum += SInt64(m.coefficient[k][j]) * term[j];
    // The shift makes 8192 a factor of one: 8192 * 200 >> 13 is 200. Clamping must come before the
    // narrowing, or a result of 256 would wrap to 0 in an 8-bit sample.
    value[k] = T(std::clamp<SInt64>(sum >> 13, 0, kMax));
  }
  *r = value[0];
  *g = value[1];
  *b = value[2];
}

}  // namespace

UInt16* UImage::MakeLinearMasking(UInt16* table) {
  std::memset(table, 0, kMaskingEntries * sizeof(UInt16));
  // With nine terms in a row these are the diagonal entries, row * 9 + row, so each output takes
  // only its own input.
  table[0] = table[10] = table[20] = UInt16(kMaskingUnit);
  return table;
}

UInt16* UImage::GetDownloadMaskingData(SInt16 id, UInt8 mode, UInt32 value, UInt8 flag,
                                       UInt16* table) {
  SPDBHeader key;
  key.id = id;
  key.value = value;
  key.mode = mode;
  key.flags = flag ? kDownloadMaskingFlag2 : kDownloadMaskingFlag;
  CParamDB* db = CParamDB::GetDB();
  const void* record = db ? db->GetData(key) : nullptr;
  // Without a record the table keeps what the caller put in it.
  if (record) std::memcpy(table, record, kMaskingEntries * sizeof(UInt16));
  return table;
}

SMasking* UImage::GetSoftMaskingData(SInt16 id, UInt8 mode, UInt32 value, UInt8 flag) {
  SPDBHeader key;
  key.type = kSoftMaskingRecordType;
  key.id = id;
  key.value = value;
  key.mode = mode;
  key.flags = flag ? kSoftMaskingFlag2 : kSoftMaskingFlag;
  if (sMasking && sMaskHeader && SameKey(*sMaskHeader, key)) return sMasking;

  // No record, or a scale of 0: no masking, and nothing read or divided by.
  CParamDB* db = CParamDB::GetDB();
  const auto* record = static_cast<const SInt16*>(db ? db->GetData(key) : nullptr);
  if (!record || record[kMaskingEntries] == 0) return nullptr;

  if (!sMasking) sMasking = reinterpret_cast<SMasking*>(kNewPtr(sizeof(SMasking)));
  if (!sMasking) return nullptr;
  // If this allocation fails the table is still returned, but with no key to compare the next call
  // builds it again.
  if (!sMaskHeader) sMaskHeader = reinterpret_cast<SPDBHeader*>(kNewPtr(sizeof(SPDBHeader)));
  const SInt32 scale = record[kMaskingEntries];
  sMasking->terms = kMaskingTerms;
  for (int r = 0; r < kMaskingRows; ++r) {
    // Multiplying before dividing keeps the fraction: with a scale of 1000, an entry of 500
    // becomes half of kMaskingUnit.
    for (int j = 0; j < kMaskingTerms; ++j)
      sMasking->coefficient[r][j] = SInt32(record[kMaskingTerms * r + j]) * kMaskingUnit / scale;
  }
  if (sMaskHeader) {
    *sMaskHeader = key;
  }
  return sMasking;
}

void UImage::ReleaseSoftMasking() {
  kDisposePtr(sMasking);
  kDisposePtr(sMaskHeader);
  sMasking = nullptr;
  sMaskHeader = nullptr;
}

void UImage::DoMaskingImage(const SImageParam* image, const SMasking* masking) {
  if (!image || !masking || !image->data) return;
  const UInt32 bits = image->bitsPerPixel;
  if (bits != 24 && bits != 32 && bits != 48) return;
  for (UInt32 y = 0; y < image->height; ++y) {
    UInt8* row = reinterpret_cast<UInt8*>(image->data) + size_t(y) * image->rowBytes;
    for (UInt32 x = 0; x < image->width; ++x) {
      if (bits == 48) {
        UInt16 s[3];
        std::memcpy(s, row + size_t(x) * 6, 6);
        MaskPixel<UInt16, 65535>(&s[0], &s[1], &s[2], *masking);
        std::memcpy(row + size_t(x) * 6, s, 6);
      } else {
        // A 32-bit pixel starts with an unused byte, so pixel 2 begins at byte 8 and its samples
        // at byte 9.
        UInt8* p = row + size_t(x) * (bits / 8) + (bits == 32 ? 1 : 0);
        MaskPixel<UInt8, 255>(p, p + 1, p + 2, *masking);
      }
    }
  }
}
