#include "tools/vxzoom/VxZoom.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/image/Resampling.h"
#include "tools/devscan/PngWriter.h"
#include "tools/vxzoom/PngReader.h"

namespace vxzoom {

namespace {

constexpr long kMaxSide = 1L << 24;

// Streams the rows of `reader` through the resampler; each destination row
// goes to `sink`. 0, or 1 with a message.
int Run(PngReader& reader, long width, long height, const std::function<bool(const uint8_t*)>& sink,
        std::string& error) {
  const int bits = reader.channels() * reader.bits();
  kZoomInfo* zoom = nullptr;
  SInt32 status = kImg_ZoomOpen(&zoom, SInt32(width), SInt32(height), SInt32(reader.width()),
                                SInt32(reader.height()), bits);
  if (status) {
    error = std::string("cannot scale ") + std::to_string(reader.width()) + "x" +
            std::to_string(reader.height()) + ": " + kErr_Text(status);
    return 1;
  }
  std::vector<uint8_t> in(reader.rowBytes());
  std::vector<uint8_t> out(size_t(width) * reader.channels() * (reader.bits() / 8));
  int result = 0;
  for (uint32_t y = 0; y < reader.height() && result == 0; ++y) {
    SInt32 ready = 0;
    if (!reader.ReadRow(in.data())) {
      error = "row " + std::to_string(y) + ": " + reader.error();
      result = 1;
    } else if ((status = kImg_ZoomSend(zoom, in.data(), &ready)) != 0) {
      error = kErr_Text(status);
      result = 1;
    }
    while (result == 0 && ready > 0) {
      if ((status = kImg_ZoomRead(zoom, out.data(), &ready)) != 0) {
        error = kErr_Text(status);
        result = 1;
      } else if (!sink(out.data())) {
        result = 1;
      }
    }
  }
  kImg_ZoomClose(&zoom);
  return result;
}

}  // namespace

bool ParseSize(const char* text, long& width, long& height) {
  if (!text) return false;
  char* end = nullptr;
  errno = 0;
  width = std::strtol(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X') || errno) return false;
  const char* second = end + 1;
  height = std::strtol(second, &end, 10);
  if (end == second || *end != '\0' || errno) return false;
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
         std::isdigit(static_cast<unsigned char>(text[0])) &&
         std::isdigit(static_cast<unsigned char>(second[0]));
}

int ZoomStream(std::FILE* in, long width, long height, std::string& error) {
  PngReader reader;
  if (!reader.Open(in)) {
    error = reader.error();
    return 1;
  }
  return Run(
      reader, width, height, [](const uint8_t*) { return true; }, error);
}

int Zoom(const std::string& in, long width, long height, const std::string& out,
         std::string& error) {
  PngReader reader;
  if (!reader.Open(in)) {
    error = in + ": " + reader.error();
    return 1;
  }
  // Written beside the target and renamed at the end, so the target is
  // either the old file or the whole new one.
  const std::string partial = out + ".partial";
  PngWriter writer;
  if (!writer.Open(partial, uint32_t(width), uint32_t(height), reader.channels(), reader.bits(),
                   0)) {
    error = writer.error();
    return 1;
  }
  int result = Run(
      reader, width, height,
      [&](const uint8_t* row) {
        if (writer.WriteRow(row)) return true;
        error = writer.error();
        return false;
      },
      error);
  if (result == 0 && !writer.Close()) {
    error = writer.error();
    result = 1;
  }
  std::error_code ec;
  if (result == 0) {
    std::filesystem::rename(partial, out, ec);
    if (ec) {
      error = out + ": " + ec.message();
      result = 1;
    }
  }
  if (result != 0) std::filesystem::remove(partial, ec);
  return result;
}

}  // namespace vxzoom
