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
#include "core/mainwindow/fuzz/DamagedFile.h"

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
  fuzzfile::SetUpImages();
  // Film images are not made in this build: their maker refuses.
  CImage::Register(kFilmImageClassTag, &CFImage::CreateImage);
  MakeValidFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file =
      fuzzfile::FileFromInput(data, size, gValid, [](uint32_t offset, size_t) {
        return offset % 256 + (offset & 1 ? ui::kExposureImageOffset : 0);
      });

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
