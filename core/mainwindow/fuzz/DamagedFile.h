// What the file-reader fuzz targets share. A saved preview or exposure is
// hundreds of kilobytes, so an input is read in one of two ways (its first
// byte decides): as the whole file, or as damage to a valid file: a length to
// cut it to, then (offset, byte) changes, most of them where `Near` puts them
// (an offset of 24 bits and the file's size in, an offset out).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/image/CImage.h"
#include "platform/folders/Folders.h"

namespace fuzzfile {

template <class Near>
std::vector<uint8_t> FileFromInput(const uint8_t* data, size_t size,
                                   const std::vector<uint8_t>& valid, Near near) {
  std::vector<uint8_t> file;
  if (size == 0) return file;
  if (data[0] & 1) {
    file.assign(data + 1, data + size);
  } else {
    file = valid;
    size_t at = 1;
    if (size >= 5) {
      uint32_t cut;
      std::memcpy(&cut, data + 1, 4);
      file.resize(std::min<size_t>(file.size(), cut));
      at = 5;
    }
    for (; at + 4 <= size && !file.empty(); at += 4) {
      const uint32_t offset = uint32_t(data[at]) << 16 | uint32_t(data[at + 1]) << 8 | data[at + 2];
      const size_t place = (data[at] & 0x80) ? offset : near(offset, file.size());
      file[place % file.size()] = data[at + 3];
    }
  }
  // The file ends where its bytes do, so a read past it is caught.
  file.shrink_to_fit();
  return file;
}

// The image cache in the temporary folder, and the plain image class.
inline void SetUpImages() {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (FindFolder(kUserDomain, kTemporaryFolderType, kCreateFolder, &vRefNum, &dirID) == noErr)
    CImage::InitializeImageCache(vRefNum, dirID);
  CImage::Register(kImageClassTag, &CImage::CreateImage);
}

}  // namespace fuzzfile
