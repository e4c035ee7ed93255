// Fuzz target of the flattened-image reader: whatever bytes a preview file
// holds, restoring them makes an image or refuses them, and never reads or
// writes outside the block.
//
// A flattened image is at least 793,308 bytes, so an input is read in one
// of two ways (its first byte decides): as a whole block, or as damage to a
// valid block of a small image made once: a length to cut it to, then
// (offset, byte) changes, so that short inputs reach every field.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/image/CImage.h"
#include "platform/folders/Folders.h"

namespace {

std::vector<char> gValid;

void MakeValidBlock() {
  CImage image(Rect{0, 0, 6, 5}, 150, 16, 3, 1, kImageFilm, 0);
  std::vector<UInt16> rows(6 * 5 * 3);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = UInt16(i * 2111);
  image.SetRawData(0, 6, rows.data());
  UInt8 tone[444] = {};
  image.SetToneInfo(tone, sizeof tone);
  image.SetGERCC(EGercC(2), false, false);
  gValid.resize(image.Flatten(nullptr));
  image.Flatten(gValid.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (FindFolder(kUserDomain, kTemporaryFolderType, kCreateFolder, &vRefNum, &dirID) == noErr) {
    CImage::InitializeImageCache(vRefNum, dirID);
  }
  CImage::Register(kImageClassTag, &CImage::CreateImage);
  MakeValidBlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<char> block;
  UInt32 length;
  if (data[0] & 1) {
    block.assign(data + 1, data + size);
    length = UInt32(block.size());
  } else {
    block = gValid;
    length = UInt32(block.size());
    size_t at = 1;
    if (size >= 5) {
      UInt32 cut;
      std::memcpy(&cut, data + 1, 4);
      length = std::min<UInt32>(length, cut);
      at = 5;
    }
    for (; at + 4 <= size; at += 4) {
      UInt32 offset = (UInt32(data[at]) << 16 | UInt32(data[at + 1]) << 8 | data[at + 2]);
      // Most changes land in the header, where the sizes are.
      offset = (data[at] & 0x80) ? offset % UInt32(block.size()) : offset % 136;
      block[offset] = char(data[at + 3]);
    }
  }
  // The block ends where its length does, so a read past it is caught.
  block.resize(std::max<size_t>(length, 1));
  std::unique_ptr<CImage> image(CImage::UnflattenImage(block.data(), length));
  if (image) {
    std::vector<UInt8> rows(image->GetRawDataSize(0, 0));
    image->GetRawData(rows.data(), 0, 0, 0, 0);
    std::vector<char> again(image->Flatten(nullptr));
    image->Flatten(again.data());
  }
  return 0;
}
