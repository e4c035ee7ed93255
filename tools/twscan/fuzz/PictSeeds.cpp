// Writes the picture and TIFF fuzz targets' seeds with the driver's own
// writers: 1-bit, 8-bit grey and a colour picture of two strips, and the same
// images (the colour one at 16 bits a sample) as TIFF files.
#include <cstdio>
#include <string>
#include <vector>

#include "core/twain/PictExporter.h"
#include "core/twain/TiffExporter.h"
#include "platform/files/Files.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  struct Seed {
    const char* name;
    TW_INT16 type, bitsPerPixel;
    TW_INT32 width, length;
  };
  for (Seed s : {Seed{"bw", 0, 1, 21, 5}, Seed{"grey", 1, 8, 30, 7}, Seed{"colour", 2, 24, 520, 3},
                 Seed{"colour48", 2, 48, 33, 4}}) {
    TW_IMAGEINFO info{};
    info.XResolution = TW_FIX32{300, 0};
    info.YResolution = TW_FIX32{300, 0};
    info.ImageWidth = s.width;
    info.ImageLength = s.length;
    info.BitsPerPixel = s.bitsPerPixel;
    info.PixelType = s.type;
    info.SamplesPerPixel = s.type == 2 ? 3 : 1;
    info.BitsPerSample[0] = static_cast<TW_INT16>(s.bitsPerPixel / info.SamplesPerPixel);
    std::vector<unsigned char> rows(((s.width * s.bitsPerPixel + 7) / 8) * s.length);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<unsigned char>(i * 37 / 5);
    CPictExporter pict;
    CTiffExporter tiff;
    const std::pair<CImageExporter*, std::string> writers[] = {
        {&pict, std::string(argv[1]) + "/" + s.name + ".pict"},
        {&tiff, std::string(argv[2]) + "/" + s.name + ".tif"}};
    for (const auto& [exporter, path] : writers) {
      // A picture holds 8 bits a sample at most.
      if (exporter == &pict && s.bitsPerPixel > 24) continue;
      FSSpec file{};
      vx::FSSpecFromPath(path, &file);
      if (exporter->Create(file, info, 0) != noErr) return 1;
      exporter->PutData(rows.data(), static_cast<unsigned long>(s.length));
      exporter->Terminate();
    }
  }
  return 0;
}
