// The preview-file reader from any bytes: it makes at most the images the
// record states and the bytes hold, or refuses the file, and never reads
// outside it.
//
// A flattened image is at least 793,308 bytes, so an input is read in one of
// two ways (its first byte decides): as a whole file, or as damage to a valid
// file of two small images made once: a length to cut it to, then (offset,
// byte) changes, most of them in the record and the length words.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/image/CImage.h"
#include "core/mainwindow/PreviewFile.h"
#include "core/mainwindow/fuzz/DamagedFile.h"
#include "platform/bytes/ByteOrder.h"

namespace {

std::vector<uint8_t> gValid;

void Check(bool ok) {
  if (!ok) std::abort();
}

void AppendImage(std::vector<uint8_t>& file, CImage& image) {
  const UInt32 length = image.Flatten(nullptr);
  uint8_t word[4];
  vx::StoreBe32(word, length);
  file.insert(file.end(), word, word + 4);
  const size_t at = file.size();
  file.resize(at + length);
  image.Flatten(reinterpret_cast<Ptr>(file.data() + at));
}

void MakeValidFile() {
  gValid.assign(340, 0);
  vx::StoreBe32(gValid.data(), 8);
  vx::StoreBe32(gValid.data() + 332, 1);
  gValid[336] = 1;  // a leading image, then one per view
  CImage leading(Rect{0, 0, 3, 4}, 75, 8, 3, 0, kImageFilm, 0);
  CImage frame(Rect{0, 0, 2, 2}, 75, 8, 1, 0, kImageFilm, 0);
  AppendImage(gValid, leading);
  AppendImage(gValid, frame);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzfile::SetUpImages();
  MakeValidFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file = fuzzfile::FileFromInput(
      data, size, gValid,
      [](uint32_t offset, size_t length) { return offset % std::min<size_t>(length, 344); });
  for (size_t maxImages : {size_t(1), size_t(-1)}) {
    ui::SPreviewFileContents read;
    const OSErr err = ui::ParsePreviewFile(file.data(), file.size(), maxImages, &read);
    if (err != noErr) {
      Check(read.images.empty());
      continue;
    }
    const UInt64 stated = UInt64(read.head.imageCount) + (read.head.leadingImage == 1 ? 1 : 0);
    Check(read.images.size() == std::min<UInt64>(stated, maxImages));
    for (const auto& image : read.images) Check(image != nullptr);
  }
  return 0;
}
