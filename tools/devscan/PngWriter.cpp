#include "tools/devscan/PngWriter.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace {

// libpng reports errors by longjmp; the texts go to the writer's message.
void OnError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

constexpr double kInchesPerMetre = 39.3700787;

}  // namespace

PngWriter::~PngWriter() { Abandon(); }

bool PngWriter::Open(const std::string& path, uint32_t width, uint32_t height, int channels,
                     int bits, uint32_t dpi) {
  path_ = path;
  struct stat target;
  if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
    error_ = path + " is a folder";
    return false;
  }
  if (stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    // A pipe or a device takes the image as it comes.
    file_ = std::fopen(path.c_str(), "wb");
  } else {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string name = folder + "." + leaf + ".XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd >= 0) {
      temporary_ = buffer.data();
      const mode_t mask = umask(0);
      umask(mask);
      fchmod(fd, 0666 & ~mask);
      file_ = fdopen(fd, "wb");
      if (!file_) {
        close(fd);
        unlink(temporary_.c_str());
        temporary_.clear();
      }
    }
  }
  if (!file_) {
    error_ = path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error_, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  png_ = png;
  info_ = info;
  if (!png || !info) {
    error_ = "out of memory";
    Abandon();
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    Abandon();
    return false;
  }
  png_init_io(png, file_);
  png_set_IHDR(png, info, width, height, bits,
               channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const auto perMetre = static_cast<png_uint_32>(dpi * kInchesPerMetre + 0.5);
  png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  if (bits == 16) png_set_swap(png);  // rows come least significant byte first
  rowsLeft_ = height;
  return true;
}

bool PngWriter::WriteRow(const uint8_t* row) {
  auto png = static_cast<png_structp>(png_);
  if (!png || rowsLeft_ == 0) return false;
  if (setjmp(png_jmpbuf(png))) {
    Abandon();
    return false;
  }
  png_write_row(png, row);
  --rowsLeft_;
  return true;
}

bool PngWriter::Close() {
  auto png = static_cast<png_structp>(png_);
  if (!png || rowsLeft_ != 0) {
    if (error_.empty()) error_ = "the image is incomplete";
    Abandon();
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    Abandon();
    return false;
  }
  png_write_end(png, static_cast<png_infop>(info_));
  png_infop info = static_cast<png_infop>(info_);
  png_destroy_write_struct(&png, &info);
  png_ = info_ = nullptr;
  if (std::fflush(file_) != 0 || (!temporary_.empty() && fsync(fileno(file_)) != 0))
    return Fail(path_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed) return Fail(path_);
  if (!temporary_.empty()) {
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) return Fail(path_);
    temporary_.clear();
  }
  return true;
}

bool PngWriter::Fail(const std::string& what) {
  error_ = what + ": " + std::strerror(errno);
  Abandon();
  return false;
}

void PngWriter::Abandon() {
  if (png_) {
    auto png = static_cast<png_structp>(png_);
    auto info = static_cast<png_infop>(info_);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    png_ = info_ = nullptr;
  }
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // Only the file this writer made is removed, never the target.
  if (!temporary_.empty()) {
    std::remove(temporary_.c_str());
    temporary_.clear();
  }
}

std::string FileExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = leaf.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = leaf.substr(dot);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}
