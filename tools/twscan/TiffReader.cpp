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
  } else if (out.RowBytes() > kMaxTiffRowBytes || out.RowBytes() * out.length > kMaxTiffBytes) {
    error = "the TIFF image is too large";
  } else {
    // Rows are kept as they are read, so a damaged file's claimed length
    // takes no memory its data does not fill.
    std::vector<uint8_t> row(out.RowBytes());
    for (uint32_t y = 0; y < out.length; ++y) {
      if (TIFFReadScanline(tif, row.data(), y, 0) != 1) {
        error = "the TIFF file is cut short";
        break;
      }
      out.data.insert(out.data.end(), row.begin(), row.end());
    }
  }
  TIFFClose(tif);
  return error;
}

}  // namespace twscan
