/*
 * Decodes a PNG into a CImage and hands that image to the preview panes of a window. Loading
 * checks the file's size and the picture's dimensions, opens the image cache, sets a neutral tone
 * curve, copies the pixels in and renders them. The panes receive a plain pointer, while the
 * caller of LoadPreviewImage owns the image.
 */
#include "tools/vxlayout/PreviewImage.h"

#include <filesystem>
#include <vector>

#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "core/uikit/CImageView.h"
#include "platform/files/Files.h"
#include "platform/quickdraw/Png.h"

namespace vxlayout {

namespace {

// Far more than any preview picture; a bigger file is not read at all.
constexpr size_t kMaxPngBytes = size_t(256) << 20;

// The image object spools its rows to a cache folder of its own.
void OpenImageCache() {
  // Set to true only at the end, so an attempt cut short by an exception is made again in full by
  // the next call.
  static bool open = false;
  if (open) return;
  std::string dir = std::filesystem::temp_directory_path().string() + "/vxlayout-images";
  std::filesystem::create_directories(dir);
  CImage::InitializeImageCache(kVXVolume, vx::DirIDForPath(dir));
  UImage::Initialize();
  open = true;
}

}  // namespace

std::unique_ptr<CImage> LoadPreviewImage(const std::string& path, std::string* error) {
  std::vector<UInt8> bytes;
  if (OSErr err = vx::files::ReadWholeFile(path, &bytes, kMaxPngBytes); err != noErr) {
    *error = err == memFullErr ? path + ": too large for a preview" : "cannot read " + path;
    return nullptr;
  }
  kit::PngImage png;
  std::string why;
  if (!kit::DecodePNG(bytes.data(), bytes.size(), png, &why)) {
    *error = path + ": " + why;
    return nullptr;
  }
  // The bounds below are a Rect of SInt16, so a larger side would be cut off by the casts.
  if (png.width > 32767 || png.height > 32767) {
    *error = path + ": too large for a preview";
    return nullptr;
  }
  OpenImageCache();
  auto image = std::make_unique<CImage>(Rect{0, 0, SInt16(png.height), SInt16(png.width)}, 75, 8, 3,
                                        0, kImageReflective, 0);
  std::vector<UInt16> identity(kGammaCurveEntries);
  // Each entry maps to its own index, so the curve leaves the levels as they are.
  for (UInt32 i = 0; i < kGammaCurveEntries; ++i) identity[i] = UInt16(i);
  image->SetToneCurve(identity.data(), identity.data(), identity.data(), false);
  std::vector<UInt8> rows(size_t(png.width) * png.height * 3);
  for (size_t i = 0, n = size_t(png.width) * png.height; i < n; ++i) {
    // Four bytes a pixel become three and alpha is dropped: pixel 2 is read from offsets 8 to 10
    // and written to 6 to 8.
    for (int c = 0; c < 3; ++c) rows[i * 3 + c] = png.rgba[i * 4 + c];
  }
  image->SetRawData(0, png.height, rows.data());
  if (OSErr err = image->ImageProcessing(0, png.height, true, false); err != noErr) {
    *error = path + ": rendering failed (" + std::to_string(err) + ")";
    return nullptr;
  }
  return image;
}

int ShowInPreviewPanes(LView* view, CImage* image) {
  int count = 0;
  if (auto* pane = dynamic_cast<CImageView*>(view)) {
    pane->SetImageFrame(TRect<double>(0, 0, image->GetWidth(), image->GetHeight()));
    pane->SetImage(image);
    ++count;
  }
  TArray<LPane*>& subs = view->GetSubPanes();
  // TArray counts from 1, so the last index is GetCount() itself.
  for (ArrayIndexT i = 1; i <= subs.GetCount(); ++i) {
    if (auto* sub = dynamic_cast<LView*>(subs[i])) count += ShowInPreviewPanes(sub, image);
  }
  return count;
}

}  // namespace vxlayout
