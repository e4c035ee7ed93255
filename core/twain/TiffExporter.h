// The TIFF exporter of the file transfer: the format that holds what a
// picture cannot, 16-bit grey and 48-bit colour. Rows are written one by one
// as the memory transfer hands them over, uncompressed, samples in the
// machine's order (the file says which). Like the picture exporter it writes
// under a temporary name beside the target, which takes the target's name
// only when Terminate has written it whole.
#pragma once

#include <string>

#include "core/twain/PictExporter.h"

struct tiff;

class CTiffExporter : public CImageExporter {
 public:
  CTiffExporter() = default;
  ~CTiffExporter() override;

  // Throws LException: paramErr for an image a TIFF file here does not hold
  // (a size of 0, samples other than 1, 8 or 16 bits), the file's error.
  OSErr Create(const FSSpec& file, const TW_IMAGEINFO& info, unsigned short pixelFlavor) override;
  void PutData(unsigned char* rows, unsigned long rowCount) override;
  void Terminate() override;

 private:
  [[noreturn]] void Fail(OSErr err);
  void Release();

  tiff* mTiff = nullptr;
  std::string mPath;
  std::string mTempPath;
  UInt32 mRowsWritten = 0;
};
