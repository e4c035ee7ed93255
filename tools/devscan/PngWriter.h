// A PNG file written row by row with libpng: grey or RGB, 8 or 16 bits a
// sample. 16-bit rows are handed over least significant byte first, as the
// device library delivers them.
//
// The image goes to a temporary file beside the target, renamed over it once
// whole, so a failed or interrupted scan never leaves a partial image under
// the target's name nor harms an earlier file there. A target that exists and
// is not a regular file (a pipe, a device) is written in place and never
// removed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class PngWriter {
 public:
  PngWriter() = default;
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // Creates the temporary file and writes the header; dpi goes into the
  // image's physical size. False with a message in error().
  bool Open(const std::string& path, uint32_t width, uint32_t height, int channels, int bits,
            uint32_t dpi);
  // One row of width x channels samples.
  bool WriteRow(const uint8_t* row);
  // Ends the image and puts it in place; false when anything failed, the
  // temporary file then removed.
  bool Close();

  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& what);
  void Abandon();

  std::string path_, temporary_, error_;
  std::FILE* file_ = nullptr;
  void* png_ = nullptr;   // png_structp
  void* info_ = nullptr;  // png_infop
  uint32_t rowsLeft_ = 0;
};

// The extension of a file name's last component, lower case with its dot
// (".png"), or "" when it has none (a leading dot starts no extension).
std::string FileExtension(const std::string& path);
