// The line reader and the staggered sensor's alignment ring.
//
// Module state: the ring's delay; the rest is the scan session's (see
// LineAlignment.h).

#include "devicelibrary/Set_reg/LineAlignment.h"

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/ModuleState.h"
#include "devicelibrary/Set_reg/ImageStream.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "platform/memory/Memory.h"

namespace {

constexpr UInt32 kHalfLine = 10600;  // entries of a ring row: half the sensor's 21200 pixels
constexpr UInt32 kSampleArray = 21200;
UInt32 gDelay = 0;  // D: lines between the two sensor rows

UInt16* Row(UInt16* buffer, UInt32 row) { return buffer + row * kHalfLine; }

// The even (or odd) half of a decoded line into a ring row.
void KeepHalf(int colour, UInt16* const line[3], UInt16* const rings[3], UInt32 row, UInt32 pixels,
              bool odd) {
  if (colour == kColourLineArt) {
    const UInt32 bytes = pixels ? (pixels - 1) / 8 + 1 : 0;
    UInt16* out = Row(rings[0], row);
    for (UInt32 i = 0; 2 * i < bytes; ++i) {
      const unsigned char a = UInt8(line[0][2 * i]);
      const unsigned char b = 2 * i + 1 < bytes ? UInt8(line[0][2 * i + 1]) : 0;
      unsigned char even, oddByte;
      Lineart_calculate(a, b, &even, &oddByte);
      out[i] = odd ? oddByte : even;
    }
    return;
  }
  const UInt32 channels = colour == kColourColour ? 3 : 1;
  for (UInt32 c = 0; c < channels; ++c) {
    UInt16* out = Row(rings[c], row);
    for (UInt32 p = odd ? 1 : 0; p < pixels; p += 2) out[p / 2] = line[c][p];
  }
}

// An output line from the even half of ring row `even` and the odd half row.
void Deliver(int colour, UInt16* const line[3], UInt16* const rings[3], UInt32 even, UInt32 oddRow,
             UInt32 pixels) {
  if (colour == kColourLineArt) {
    const UInt16* e = Row(rings[0], even);
    const UInt16* o = Row(rings[0], oddRow);
    for (UInt32 j = 0; j < ((pixels / 2) + 7) / 8; ++j) {
      UInt32 hi = 0, lo = 0;
      for (int b = 7; b >= 4; --b) hi = hi << 2 | ((e[j] >> b) & 1) << 1 | ((o[j] >> b) & 1);
      for (int b = 3; b >= 0; --b) lo = lo << 2 | ((e[j] >> b) & 1) << 1 | ((o[j] >> b) & 1);
      line[0][2 * j] = UInt16(hi);
      line[0][2 * j + 1] = UInt16(lo);
    }
    return;
  }
  const UInt32 channels = colour == kColourColour ? 3 : 1;
  for (UInt32 c = 0; c < channels; ++c) {
    const UInt16* e = Row(rings[c], even);
    const UInt16* o = Row(rings[c], oddRow);
    UInt16* out = line[c];
    for (UInt32 j = 0; j < pixels / 2; ++j) {
      out[2 * j] = e[j];
      out[2 * j + 1] = o[j];
    }
    if (pixels % 2) out[pixels - 1] = e[pixels / 2];
  }
}

bool AllocateAlignmentBuffers(UInt32 delay) {
  FreeAlignmentBuffers();
  const Size bytes = Size((delay + 2) * kHalfLine * sizeof(UInt16));
  Session().IMG_R = reinterpret_cast<UInt16*>(NewPtrClear(bytes));
  Session().IMG_G = reinterpret_cast<UInt16*>(NewPtrClear(bytes));
  Session().IMG_B = reinterpret_cast<UInt16*>(NewPtrClear(bytes));
  if (Session().IMG_R && Session().IMG_G && Session().IMG_B) return true;
  FreeAlignmentBuffers();
  si_gErrorCode = kDevStatusNoMemory;
  return false;
}

}  // namespace

void FreeAlignmentBuffers() {
  DisposePtr(reinterpret_cast<Ptr>(Session().IMG_R));
  DisposePtr(reinterpret_cast<Ptr>(Session().IMG_G));
  DisposePtr(reinterpret_cast<Ptr>(Session().IMG_B));
  Session().IMG_R = Session().IMG_G = Session().IMG_B = nullptr;
}

void Lineart_calculate(unsigned char a, unsigned char b, unsigned char* even, unsigned char* odd) {
  unsigned e = 0, o = 0;
  for (int bit = 7; bit >= 1; bit -= 2) {
    e = e << 1 | ((a >> bit) & 1u);
    o = o << 1 | ((a >> (bit - 1)) & 1u);
  }
  for (int bit = 7; bit >= 1; bit -= 2) {
    e = e << 1 | ((b >> bit) & 1u);
    o = o << 1 | ((b >> (bit - 1)) & 1u);
  }
  *even = static_cast<unsigned char>(e);
  *odd = static_cast<unsigned char>(o);
}

int readline(int colour, UInt16* red, UInt16* green, UInt16* blue, UInt16 pixels, UInt32 blockSize,
             UInt32* position, UInt8* block, int, int format) {
  const int compressed = Session().ScanPar.compress ? 1 : 0;
  const UInt16 x = Session().ScanPar.xResolution;
  const UInt16 y = Session().ScanPar.yResolution;
  UInt16* const line[3] = {red, green, blue};

  if (x < 2400) {
    get_one_line(colour, red, green, blue, pixels, blockSize, position, block, compressed, format);
  } else {
    // Below 2400 dpi along the travel there is no whole line delay to align
    // by; a line wider than the sensor does not fit the ring.
    if (y < 2400 || pixels > 2 * kHalfLine) {
      si_gErrorCode = kDevStatusInvalid;
      return 0;
    }
    if (Session().FirstBlock_2400 || !Session().IMG_R) {
      gDelay = (y / 2400) * 4;
      if (!AllocateAlignmentBuffers(gDelay)) return 0;
      UInt16* const fresh[3] = {Session().IMG_R, Session().IMG_G, Session().IMG_B};
      for (UInt32 k = 0; k < gDelay; ++k) {
        get_one_line(colour, red, green, blue, pixels, blockSize, position, block, compressed,
                     format);
        KeepHalf(colour, line, fresh, k, pixels, false);
      }
      Session().line_cnt = UInt16(gDelay);
      Session().FirstBlock_2400 = 0;
    }
    UInt16* const ring[3] = {Session().IMG_R, Session().IMG_G, Session().IMG_B};
    get_one_line(colour, red, green, blue, pixels, blockSize, position, block, compressed, format);
    KeepHalf(colour, line, ring, Session().line_cnt, pixels, false);
    KeepHalf(colour, line, ring, gDelay + 1, pixels, true);
    Session().line_cnt = UInt16((Session().line_cnt + 1) % (gDelay + 1));
    Deliver(colour, line, ring, Session().line_cnt, gDelay + 1, pixels);
  }

  ++Session().scanned_line;
  if (x == 2400 && Session().scanned_line >= Session().ScanPar.lines) FreeAlignmentBuffers();
  return StatusCheck();
}

void read_image(unsigned short lines, unsigned char* image, unsigned char* block) {
  UInt16* samples[3];
  for (auto& s : samples) s = reinterpret_cast<UInt16*>(NewPtr(Size(kSampleArray * 2)));
  if (samples[0] && samples[1] && samples[2]) {
    const UInt16 width = Session().ScanPar.width <= kSampleArray ? Session().ScanPar.width : 0;
    for (UInt32 l = 0; l < lines && width; ++l) {
      if (!readline(Session().ScanPar.mode & 0xFF, samples[0], samples[1], samples[2], width,
                    Session().fetchsize, &Session().imgbuf_addr, block,
                    int(Session().ScanPar.compress), kFormatPlain8))
        break;
      for (UInt32 p = 0; p < width; ++p) *image++ = UInt8(samples[0][p]);
    }
  } else {
    si_gErrorCode = kDevStatusNoMemoryForTable;
  }
  for (auto& s : samples) DisposePtr(reinterpret_cast<Ptr>(s));
}

void ResetLineAlignmentState() { gDelay = 0; }
