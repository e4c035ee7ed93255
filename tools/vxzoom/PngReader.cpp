#include "tools/vxzoom/PngReader.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>

namespace {

// A PNG of more than this many samples a row or rows is refused: it would
// not fit the resampler's 32-bit sizes anyway.
constexpr uint32_t kMaxSide = 1u << 24;
// Interlaced files are held whole; beyond this they are refused.
constexpr size_t kMaxWholeImage = size_t(1) << 30;

void OnError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message ? message : "damaged PNG data";
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

}  // namespace

PngReader::~PngReader() {
  auto png = static_cast<png_structp>(png_);
  auto info = static_cast<png_infop>(info_);
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (file_ && ownsFile_) std::fclose(file_);
}

bool PngReader::Fail(const std::string& message) {
  error_ = message;
  return false;
}

bool PngReader::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return Fail("cannot open " + path);
  ownsFile_ = true;
  return Begin();
}

bool PngReader::Open(std::FILE* stream) {
  file_ = stream;
  return Begin();
}

bool PngReader::Begin() {
  png_byte signature[8];
  if (std::fread(signature, 1, 8, file_) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    return Fail("not a PNG file");
  auto png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error_, OnError, OnWarning);
  if (!png) return Fail("no memory");
  png_ = png;
  auto info = png_create_info_struct(png);
  if (!info) return Fail("no memory");
  info_ = info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_init_io(png, file_);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const int colour = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_strip_alpha(png);
  if (depth == 16) png_set_swap(png);  // host order
  interlaced_ = png_set_interlace_handling(png) > 1;
  png_read_update_info(png, info);
  width_ = png_get_image_width(png, info);
  height_ = png_get_image_height(png, info);
  bits_ = png_get_bit_depth(png, info);
  channels_ = png_get_channels(png, info);
  if ((channels_ != 1 && channels_ != 3) || (bits_ != 8 && bits_ != 16))
    return Fail("unsupported PNG layout");
  if (png_get_rowbytes(png, info) != rowBytes()) return Fail("unsupported PNG layout");
  if (interlaced_) {
    if (rowBytes() > kMaxWholeImage / height_) return Fail("interlaced PNG too large");
    image_.resize(rowBytes() * height_);
    std::vector<png_bytep> rows(height_);
    for (uint32_t y = 0; y < height_; ++y) rows[y] = image_.data() + rowBytes() * y;
    png_read_image(png, rows.data());
  }
  return true;
}

bool PngReader::ReadRow(uint8_t* row) {
  auto png = static_cast<png_structp>(png_);
  if (!png || rowsRead_ >= height_) return Fail("no more rows");
  if (interlaced_) {
    std::copy_n(image_.data() + rowBytes() * rowsRead_, rowBytes(), row);
  } else {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_row(png, row, nullptr);
  }
  ++rowsRead_;
  return true;
}
