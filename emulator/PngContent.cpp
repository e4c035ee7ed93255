// Content from a PNG file: its pixels at the given pixels an inch, sampled
// at the nearest pixel; read once with libpng's simplified interface as
// 8-bit sRGB with alpha (the infrared channel of film).

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "emulator/Content.h"

namespace emu {

namespace {

// Floor division for positions left of or above the content.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

class PngContent : public Content {
 public:
  PngContent(std::vector<uint8_t> pixels, uint32_t width, uint32_t height, uint32_t dpi,
             uint8_t surround)
      : pixels_(std::move(pixels)),
        width_(width),
        height_(height),
        dpi_(dpi),
        surround_(surround) {}

  void Row(int32_t y, const int32_t* xs, uint32_t n, uint8_t* r, uint8_t* g, uint8_t* b,
           uint8_t* ir) const override {
    const int64_t row = FloorDiv(int64_t(y) * dpi_, 2400);
    const bool inside = row >= 0 && row < int64_t(height_);
    const uint8_t* line = inside ? pixels_.data() + size_t(row) * width_ * 4 : nullptr;
    for (uint32_t i = 0; i < n; ++i) {
      const int64_t column = FloorDiv(int64_t(xs[i]) * dpi_, 2400);
      if (!line || column < 0 || column >= int64_t(width_)) {
        r[i] = g[i] = b[i] = surround_;
        if (ir) ir[i] = 255;
        continue;
      }
      const uint8_t* p = line + column * 4;
      r[i] = p[0];
      g[i] = p[1];
      b[i] = p[2];
      if (ir) ir[i] = p[3];
    }
  }

  uint64_t RowKey(int32_t y) const override {
    const int64_t row = FloorDiv(int64_t(y) * dpi_, 2400);
    if (row < 0 || row >= int64_t(height_)) return 0;
    return (uint64_t(1) << 62) | uint64_t(row);
  }

 private:
  std::vector<uint8_t> pixels_;
  uint32_t width_, height_, dpi_;
  uint8_t surround_;
};

}  // namespace

std::unique_ptr<Content> LoadPngContent(const std::string& path, uint32_t dpi, bool film,
                                        std::string* error) {
  // Opened without waiting: a FIFO would hold the open (or the first read)
  // for ever, and a device or folder is no picture.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = path + ": not a regular file" +
             (S_ISFIFO(st.st_mode)                         ? " (a FIFO)"
              : S_ISDIR(st.st_mode)                        ? " (a folder)"
              : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? " (a device)"
                                                           : "");
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  png_byte signature[8] = {};
  if (pread(fd, signature, sizeof signature, 0) != ssize_t(sizeof signature) ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    close(fd);
    *error = path + ": not a PNG file";
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (!file) {
    close(fd);
    *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&image, file)) {
    *error = path + ": " + image.message;
    return nullptr;
  }
  image.format = PNG_FORMAT_RGBA;
  // A glass at 600 dpi is some 40 million pixels; far beyond is a mistake.
  constexpr uint64_t kMostPixels = uint64_t(1) << 27;
  if (uint64_t(image.width) * image.height > kMostPixels) {
    *error = path + ": too large";
    png_image_free(&image);
    return nullptr;
  }
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    *error = path + ": " + image.message;
    png_image_free(&image);
    return nullptr;
  }
  return std::make_unique<PngContent>(std::move(pixels), image.width, image.height, dpi ? dpi : 300,
                                      film ? 255 : 245);
}

}  // namespace emu
