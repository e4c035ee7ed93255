#include "tools/twscan/TiffReader.h"

#include <tiffio.h>

namespace twscan {

std::string ReadTiff(const std::string& path, TiffImage& out) {
  out = TiffImage{};
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return "the TIFF file cannot be read";
  uint16_t samples = 0, bits = 0, planar = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &out.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &out.length);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &out.photometric);
  out.samples = samples;
  out.bitsPerSample = bits;
  std::string error;
  if (planar != PLANARCONFIG_CONTIG || uint64_t(TIFFScanlineSize64(tif)) != out.RowBytes()) {
    error = "the TIFF file's rows are not contiguous samples";
  } else if (out.RowBytes() * out.length > kMaxTiffBytes) {
    error = "the TIFF image is too large";
  } else {
    out.data.assign(out.RowBytes() * out.length, 0);
    for (uint32_t y = 0; y < out.length; ++y) {
      if (TIFFReadScanline(tif, &out.data[y * out.RowBytes()], y, 0) != 1) {
        error = "the TIFF file is cut short";
        break;
      }
    }
  }
  TIFFClose(tif);
  return error;
}

}  // namespace twscan
