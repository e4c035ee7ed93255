// The preview file: the record SPrevData, then length-prefixed flattened
// images (the leading image when the record says so, then imageCount
// per-view images), all big-endian. One checked reader serves every road
// that puts a saved preview back: a single preview takes the first image, the
// film thumbnails take them all.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/mainwindow/MainWindowRecords.h"
#include "platform/MacTypes.h"
#include "platform/files/Files.h"

class CImage;

namespace ui {

// What a preview file holds, in host order.
struct SPreviewFileContents {
  SPrevData head{};
  // In file order: the leading image first when head.leadingImage is 1, then
  // the per-view images; at most the number asked for.
  std::vector<std::unique_ptr<CImage>> images;
};

// Reads the bytes of a preview file. Every length and the image count are
// checked against what the bytes hold before an image is made: eofErr when the
// record, a length or an image lies past the end; paramErr when a block is
// not an image this build can make; memFullErr when memory runs out.
// maxImages stops after that many images (1 for a single preview). Nothing is
// kept in out on an error.
OSErr ParsePreviewFile(const UInt8* bytes, size_t size, size_t maxImages,
                       SPreviewFileContents* out);

// The same from a file: fnfErr when it is missing, or the file's error.
OSErr ReadPreviewFile(const FSSpec& file, size_t maxImages, SPreviewFileContents* out);

}  // namespace ui
