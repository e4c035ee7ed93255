// Outside bytes read as the TIFF file of a file transfer: a damaged file
// must end in an error, never a crash, a read past the data or memory its
// data does not fill.
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/twscan/TiffReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // libtiff's complaints about each damaged file are not news here.
  static const bool quiet = (TIFFSetErrorHandler(nullptr), TIFFSetWarningHandler(nullptr), true);
  (void)quiet;
  // The reader takes a path: the input goes to a file of this process's own.
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/tiff-fuzz-" + std::to_string(getpid()) +
           ".tif";
  }();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool whole = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (whole) {
    twscan::TiffImage image;
    twscan::ReadTiff(path, image);
  }
  std::remove(path.c_str());
  return 0;
}
