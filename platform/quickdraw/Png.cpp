/*
 * Converts between PNG data and packed pixel rows using libpng. DecodePNG reads from memory into
 * 8-bit RGBA; the writers reduce a port, a window or the composed desktop to RGB through PortRGB
 * and end in WriteRGBPNG, which has WriteRows encode the rows and then renames the finished file
 * into place. libpng reports failure by a long jump: OnError stores the text in the caller's
 * string and jumps back to the setjmp in DecodePNG or WriteRows, which frees the libpng structures
 * and returns false.
 */
#include "platform/quickdraw/Png.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/events/Session.h"
#include "platform/quickdraw/RasterInternal.h"
#include "platform/windowmgr/Ports.h"

namespace {

// Cursor over the caller's bytes, which it does not own. `at` never passes `size`, so size - at
// cannot wrap below zero.
struct Reader {
  const UInt8* data;
  size_t size;
  size_t at;
};

// libpng requires that an error handler does not return. The message is copied first because it
// may not outlive the jump.
void OnError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message;
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below runs only when enough bytes remain: at 96 of 100,
  // a request for 8 fails because only 4 are left.
  if (count > r->size - r->at) png_error(png, "the picture's data ends early");
  std::memcpy(out, r->data + r->at, count);
  r->at += count;
}

// Pictures and icons are small; a header asking for more is damaged data.
constexpr png_uint_32 kLargestSide = 8192;
// 16,777,216 pixels. The side limit alone is not enough: 8192 by 8192 passes it with 67,108,864
// pixels, while 4096 by 4096 just meets this one.
constexpr size_t kMostPixels = size_t(16) << 20;

// Encodes into an open file that the caller still has to close. It reads width * height * 3 bytes
// of rgb without checking; WriteRGBPNG checks the size beforehand.
bool WriteRows(FILE* file, const std::vector<UInt8>& rgb, SInt32 width, SInt32 height,
               std::string* message) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (SInt32 y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb.data() + size_t(y) * width * 3));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

namespace kit {

bool DecodePNG(const UInt8* data, size_t size, PngImage& out, std::string* error) {
  std::string message;
  out = PngImage{};
  // The size test comes first because the signature check reads 8 bytes.
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
    if (error) *error = "not a PNG picture";
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    if (error) *error = "no memory to decode a picture";
    return false;
  }
  // The reader and the row list are created before setjmp, so a jump back does not skip their
  // destruction.
  Reader reader{data, size, 0};
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    out = PngImage{};
    if (error) *error = "undecodable picture: " + message;
    return false;
  }
  png_set_read_fn(png, &reader, ReadBytes);
  png_set_user_limits(png, kLargestSide, kLargestSide);
  png_read_info(png, info);
  // Together these bring every colour type to 8-bit RGBA. A 1-bit grey image is widened to 8 bits,
  // its grey is repeated as R, G and B, and alpha 0xFF is added; images that already carry
  // transparency keep their own alpha.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  // Checked before the resize, so a damaged header cannot cause a huge allocation.
  if (size_t(width) * height > kMostPixels) png_error(png, "the picture is too large");
  if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected pixel layout");
  out.width = SInt32(width);
  out.height = SInt32(height);
  out.rgba.resize(size_t(width) * height * 4);
  rows.resize(height);
  // The rows point into out.rgba, which must not be resized until the image has been read.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.rgba.data() + size_t(y) * width * 4;
  png_read_image(png, rows.data());
  // Reads on to the closing chunk, so data cut off after the last row is still refused.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool WriteRGBPNG(const std::vector<UInt8>& rgb, SInt32 width, SInt32 height,
                 const std::string& path, std::string* error) {
  if (width <= 0 || height <= 0 || rgb.size() < size_t(width) * height * 3) {
    if (error) *error = "nothing to write";
    return false;
  }
  // The partial file sits beside the target, so the rename stays within one folder and the final
  // name never shows a half-written picture.
  std::string temporary = path + ".partial";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string message;
  bool ok = WriteRows(file, rgb, width, height, &message);
  // fclose comes first in the expression so that the file is closed even when encoding failed; its
  // result also catches errors in the last buffered write.
  ok = (std::fclose(file) == 0) && ok;
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    std::remove(temporary.c_str());
    if (error) *error = "cannot write " + path + (message.empty() ? "" : ": " + message);
  }
  return ok;
}

// Both size pointers must be valid, as they are set to 0 before the port is checked. Pixels are
// read in the port's own coordinates, so bounds that do not start at 0 work too.
std::vector<UInt8> PortRGB(CGrafPtr port, SInt32* width, SInt32* height) {
  std::vector<UInt8> rgb;
  *width = *height = 0;
  if (!port || !port->pixMap) return rgb;
  PixelView view(reinterpret_cast<const BitMap*>(*port->pixMap));
  const Rect& b = view.Bounds();
  *width = b.right - b.left;
  *height = b.bottom - b.top;
  rgb.reserve(size_t(*width) * *height * 3);
  for (SInt32 v = b.top; v < b.bottom; ++v)
    for (SInt32 h = b.left; h < b.right; ++h) {
      RGB8 c = view.Get(h, v);
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  return rgb;
}

bool WritePNG(CGrafPtr port, const std::string& path, std::string* error) {
  SInt32 width, height;
  std::vector<UInt8> rgb = PortRGB(port, &width, &height);
  if (rgb.empty()) {
    if (error) *error = "the port has no pixels";
    return false;
  }
  return WriteRGBPNG(rgb, width, height, path, error);
}

bool WritePNG(WindowRef window, const std::string& path, std::string* error) {
  return WritePNG(GetWindowPort(window), path, error);
}

bool WriteDesktopPNG(const std::string& path, std::string* error) {
  const SInt32 width = kScreenWidth, height = kScreenHeight;
  std::vector<UInt8> screen(size_t(width) * height * 3, 0xFF);
  std::vector<WindowRef> order = WindowsInOrder();
  // Walks the list from its end, so windows earlier in the list paint over later ones.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    WindowRef w = *it;
    if (!w->visible) continue;
    SInt32 pw, ph;
    std::vector<UInt8> rgb = PortRGB(&w->port, &pw, &ph);
    for (SInt32 y = 0; y < ph; ++y) {
      SInt32 sy = w->content.top + y;
      // Content may hang off the screen; pixels outside it are skipped one by one, since a
      // negative sy or sx would index outside the buffer.
      if (sy < 0 || sy >= height) continue;
      for (SInt32 x = 0; x < pw; ++x) {
        SInt32 sx = w->content.left + x;
        if (sx < 0 || sx >= width) continue;
        std::memcpy(&screen[(size_t(sy) * width + sx) * 3], &rgb[(size_t(y) * pw + x) * 3], 3);
      }
    }
  }
  return WriteRGBPNG(screen, width, height, path, error);
}

void DumpWindow(WindowRef window) {
  const char* folder = std::getenv("VELLUMIX_KIT_DUMP");
  if (!folder || !*folder || !window) return;
  static unsigned counter = 0;
  std::string title;
  // Other characters become '-', so a title cannot add a folder to the path: the seventh dump, of
  // "My Doc/1", is named 0007-My-Doc-1.png.
  for (char c : window->title) title += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  char number[16];
  std::snprintf(number, sizeof number, "%04u", ++counter);
  std::string path =
      std::string(folder) + "/" + number + (title.empty() ? "" : "-" + title) + ".png";
  std::string error;
  if (!WritePNG(window, path, &error)) std::fprintf(stderr, "kit dump: %s\n", error.c_str());
}

}  // namespace kit
