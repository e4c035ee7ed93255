#include <algorithm>
#include <cstring>

#include "core/twain/OrvelParam.h"

// The lookup every module reader performs, on the loaded bytes alone.

namespace {

constexpr char kMagic[8] = {'V', 'X', 'I', 'P', 'P', 'D', 'E', 'F'};
constexpr char kBlockTag[8] = {'I', 'P', 'P', 'B', ' ', ' ', ' ', ' '};

UInt32 Le32(const UInt8* p) { return UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24; }
UInt16 Le16(const UInt8* p) { return UInt16(p[0] | p[1] << 8); }

// Whether [offset, offset + length) lies inside a file of size bytes.
bool Inside(UInt64 offset, UInt64 length, UInt64 size) { return offset <= size && length <= size - offset; }

}  // namespace

SInt16 LookupParamBlock(UInt32 moduleId, const UInt8* productId, UInt16 devTypeOption,
                        UInt32 dataSize, const void* data, SParamSubBlock* out,
                        UInt16 moduleOption, UInt16 entryField) {
  const auto* file = static_cast<const UInt8*>(data);
  if (!file || dataSize < kParamHeaderSize) return kParamBadHeader;
  if (std::memcmp(file, kMagic, sizeof kMagic) != 0 || Le32(file + 8) != kParamContainerVersion) {
    return kParamBadHeader;
  }
  if (Le32(file + 12) != dataSize) return kParamSizeMismatch;

  // The directory walk stops at the end of the file: entries past it do
  // not exist.
  UInt32 count = Le32(file + 16);
  const UInt8* dir = nullptr;
  for (UInt64 n = 0; n < count; ++n) {
    UInt64 at = kParamHeaderSize + n * kParamDirEntrySize;
    if (!Inside(at, kParamDirEntrySize, dataSize)) break;
    if (Le32(file + at) == moduleId) {
      dir = file + at;
      break;
    }
  }
  if (!dir) return kParamNoModule;
  if (Le16(dir + 4) != moduleOption) return kParamBadModule;
  UInt32 blockSize = Le32(dir + 8);
  UInt32 blockOffset = Le32(dir + 12);
  if (!Inside(blockOffset, kParamBlockHeaderSize, dataSize)) return kParamBadModule;
  const UInt8* block = file + blockOffset;
  if (std::memcmp(block, kBlockTag, sizeof kBlockTag) != 0 || Le32(block + 8) != moduleId ||
      Le32(block + 12) != blockSize) {
    return kParamBadModule;
  }

  // Product entries are read only where they lie inside both the block
  // and the file.
  UInt64 entriesEnd = std::min<UInt64>(UInt64(blockOffset) + blockSize, dataSize);
  UInt32 products = Le32(block + 16);
  for (UInt64 n = 0; n < products; ++n) {
    UInt64 at = UInt64(blockOffset) + kParamBlockHeaderSize + n * kParamProductEntrySize;
    if (at + kParamProductEntrySize > entriesEnd) break;
    const UInt8* entry = file + at;
    if (std::memcmp(entry, productId, kParamProductIdSize) != 0) continue;
    if (Le16(entry + 22) != devTypeOption) continue;
    if (Le16(entry + 20) != entryField) return kParamBadEntry;
    UInt32 subSize = Le32(entry + 24);
    UInt64 subOffset = UInt64(blockOffset) + Le32(entry + 28);
    if (!Inside(subOffset, subSize, dataSize)) return kParamBeyondFile;
    out->size = subSize;
    out->offset = UInt32(subOffset);
    out->stampOffset = UInt32(at + 16);
    return kParamFound;
  }
  return kParamNoProduct;
}

