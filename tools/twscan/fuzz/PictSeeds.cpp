// Writes the picture fuzz target's seeds with the driver's own picture
// writer: 1-bit, 8-bit grey and a colour picture of two strips.
#include <cstdio>
#include <string>
#include <vector>

#include "core/twain/PictExporter.h"
#include "platform/files/Files.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  struct Seed {
    const char* name;
    TW_INT16 type, bitsPerPixel;
    TW_INT32 width, length;
  };
  for (Seed s : {Seed{"bw.pict", 0, 1, 21, 5}, Seed{"grey.pict", 1, 8, 30, 7},
                 Seed{"colour.pict", 2, 24, 520, 3}}) {
    TW_IMAGEINFO info{};
    info.XResolution = TW_FIX32{300, 0};
    info.YResolution = TW_FIX32{300, 0};
    info.ImageWidth = s.width;
    info.ImageLength = s.length;
    info.BitsPerPixel = s.bitsPerPixel;
    info.PixelType = s.type;
    std::vector<unsigned char> rows(((s.width * s.bitsPerPixel + 7) / 8) * s.length);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<unsigned char>(i * 37 / 5);
    FSSpec file{};
    std::string path = std::string(argv[1]) + "/" + s.name;
    vx::FSSpecFromPath(path, &file);
    CPictExporter exporter;
    exporter.Create(file, info, 0);
    exporter.PutData(rows.data(), static_cast<unsigned long>(s.length));
    exporter.Terminate();
  }
  return 0;
}
