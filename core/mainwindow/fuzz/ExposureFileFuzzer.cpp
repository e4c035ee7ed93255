// The film exposure file from any bytes, taken into a film image: a file
// shorter than the record and curves changes nothing, a longer one gives the
// image its record and curves, and the stored film image is made or refused
// without reading outside the bytes.
//
// The file is at least 393,260 bytes, so an input is read in one of two ways
// (its first byte decides): as the whole file, or as changes to a valid file
// with a small stored image: a length to cut it to, then (offset, byte)
// changes, most of them in the record and the stored image's header.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/film/tests/support/FilmTestSupport.h"
#include "core/image/CImage.h"
#include "core/mainwindow/ExposureFile.h"
#include "platform/folders/Folders.h"

namespace {

std::vector<uint8_t> gValid;

void Check(bool ok) {
  if (!ok) std::abort();
}

void MakeValidFile() {
  gValid.assign(ui::kExposureImageOffset, 0);
  for (size_t i = 0; i < gValid.size(); ++i) gValid[i] = uint8_t(i * 31);
  CImage stored(Rect{0, 0, 3, 4}, 75, 8, 3, 0, kImageFilm, 0);
  const UInt32 length = stored.Flatten(nullptr);
  gValid.resize(ui::kExposureImageOffset + length);
  stored.Flatten(reinterpret_cast<Ptr>(gValid.data() + ui::kExposureImageOffset));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (FindFolder(kUserDomain, kTemporaryFolderType, kCreateFolder, &vRefNum, &dirID) == noErr) {
    CImage::InitializeImageCache(vRefNum, dirID);
  }
  CImage::Register(kImageClassTag, &CImage::CreateImage);
  // Film images are not made in this build: their maker refuses.
  CImage::Register(kFilmImageClassTag, &CFImage::CreateImage);
  MakeValidFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> file;
  if (data[0] & 1) {
    file.assign(data + 1, data + size);
  } else {
    file = gValid;
    size_t at = 1;
    if (size >= 5) {
      UInt32 cut;
      std::memcpy(&cut, data + 1, 4);
      file.resize(std::min<size_t>(file.size(), cut));
      at = 5;
    }
    for (; at + 4 <= size && !file.empty(); at += 4) {
      UInt32 offset = (UInt32(data[at]) << 16 | UInt32(data[at + 1]) << 8 | data[at + 2]);
      if (!(data[at] & 0x80)) offset = offset % 256 + (offset & 1 ? ui::kExposureImageOffset : 0);
      file[offset % file.size()] = data[at + 3];
    }
  }
  file.shrink_to_fit();

  filmtest::TestFilmImage film(Rect{0, 0, 2, 2});
  tagsAgParameter before{};
  before.words[0] = 0x1234;
  film.SetAGData(before);
  uint8_t record[44];
  CFImage* stored = nullptr;
  const SInt16 err = ui::TakeExposureBytes(file.data(), file.size(), &film, record, &stored);
  std::unique_ptr<CFImage> keep(stored);
  tagsAgParameter after;
  film.GetAGData(after);
  if (file.size() < ui::kExposureImageOffset) {
    Check(err != noErr && stored == nullptr);
    Check(std::memcmp(&after, &before, sizeof after) == 0);
  } else {
    Check(std::memcmp(&after, record, sizeof record) == 0);
  }
  return 0;
}
