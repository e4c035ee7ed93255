// AutoExposure: automatic exposure of a film preview. From the preview's
// samples and the auto-gain record the scanner measured for it, DoAgFunc
// computes the display tables (the preview as the final scan will look), the
// scan tables and the scanner gains of the final scan.
//
// Module state: the library keeps its working data (histograms, tone stages,
// positions) in statics. One call at a time per process; not reentrant.
#pragma once

#include <cstdint>

#include "devicelibrary/DeviceLibrary.h"  // tagsAgParameter

// Statuses of DoAgFunc.
enum : std::uint8_t {
  kAgOK = 0,
  kAgBadFormat = 16,     // colour samples not interleaved (format not 1)
  kAgBadChannels = 17,   // channels neither 3 nor 1, or bits neither 16 nor 8
  kAgEmptyArea = 18,     // the area has no pixel
  kAgRowTooShort = 19,   // a row of rowBytes does not hold the area's samples
  kAgZeroGain = 20,      // a scan gain came out as zero; the display tables are written
  kAgNoMemory = 48,      // a working copy could not be allocated
  kAgNullArgument = 64,  // a pointer argument is null
};

// Gains in the record use 4096 = 1.0.
constexpr std::uint16_t kAgUnity = 4096;
constexpr std::uint32_t kAgTableSize = 65536;

// The analysed area inside the caller's pixel buffer.
struct tagIMAGE_INFO {
  std::uint32_t left;      // pixels
  std::uint32_t top;       // rows
  std::uint32_t width;     // pixels
  std::uint32_t height;    // rows
  std::uint16_t channels;  // 3 colour, 1 grey
  std::uint16_t bits;      // 16, or 8 for an 8-bit buffer
  std::uint32_t xResolution;
  std::uint32_t yResolution;
  std::uint16_t format;    // 1: interleaved samples (colour)
  std::uint16_t negative;  // 1 negative film
  std::uint32_t rowBytes;
};

// One entry of a tone table: the output for one 16-bit input per channel.
struct tagRGBSET {
  std::uint16_t red, green, blue;
};

// The final scan: resolutions, bits per pixel (low byte kept) and the area's
// size at the scan resolution.
struct tagAGSCANINFO {
  std::uint32_t xResolution;
  std::uint32_t yResolution;
  std::uint32_t bits;
  std::uint32_t width;
  std::uint32_t height;
};

// The library's live-preview record, filled on every call.
struct tagLVPARAM {
  std::uint32_t onOff;        // 1
  std::uint32_t areaPercent;  // 85
  std::uint32_t rescan;
  std::uint32_t reserved1, reserved2, reserved3;  // 4096, 4096, 16: kept, never read
  std::uint32_t scanXResolution;
  std::uint32_t scanYResolution;
  std::uint32_t scanBits;  // a byte
  std::uint32_t scanWidth;
  std::uint32_t scanHeight;
};

extern "C" {

// Computes both table arrays (kAgTableSize entries each; for grey input only
// the green members) and rewrites words 0 to 20 of agData with the gains of
// the final scan; word 21 is left alone. ratio is the exposure in percent
// (50 to 200, anything else counts as 100); rescan and the negative base are
// kept and change nothing.
std::uint8_t DoAgFunc(const std::uint16_t* pixels, tagIMAGE_INFO* info, tagsAgParameter* agData,
                      tagRGBSET* scanTables, tagRGBSET* displayTables, tagAGSCANINFO* scan,
                      long rescan, const std::uint8_t* hq, std::uint8_t ratio, long red, long green,
                      long blue);

// The text of a status, for messages and tests.
const char* AgStatusText(std::uint8_t status);
}
