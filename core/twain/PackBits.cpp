// The plain processor's packing routines, the byte-by-byte packing and the
// choice of width.
#define PACKBITS_BYTES 16
#include "core/twain/PackBitsBody.h"
#include "platform/cpu/ProcessorLevel.h"

namespace {

struct Routines {
  UInt32 (*pack)(const UInt8*, UInt32, UInt8*);
  void (*split)(const UInt8*, UInt32, UInt8*);
};

// One width per processor level, in the order of the levels.
constexpr Routines kByLevel[] = {
    {PackBitsRow16, SplitRgbRow16},
    {PackBitsRow32, SplitRgbRow32},
    {PackBitsRow64, SplitRgbRow64},
};

// The level's number is the index into kByLevel, so the table's rows must stay in the order of the
// levels.
const Routines& Chosen() { return kByLevel[static_cast<int>(vx::CurrentProcessorLevel())]; }

}  // namespace

UInt32 PackBitsRow(const UInt8* src, UInt32 count, UInt8* out) {
  return Chosen().pack(src, count, out);
}

void SplitRgbRow(const UInt8* pixels, UInt32 width, UInt8* out) {
  Chosen().split(pixels, width, out);
}

UInt32 PackBitsRowPlain(const UInt8* src, UInt32 count, UInt8* out) {
  UInt8* o = out;
  UInt32 i = 0;
  while (i < count) {
    UInt32 run = 1;
    while (i + run < count && run < 128 && src[i + run] == src[i]) ++run;
    // A pair stays in the literal. Five bytes A A A B C pack to 254 A, then 1 B C.
    if (run >= 3) {
      *o++ = static_cast<UInt8>(257 - run);
      *o++ = src[i];
      i += run;
      continue;
    }
    const UInt32 start = i;
    UInt32 literal = 0;
    while (i < count && literal < 128) {
      // The check on i + 2 keeps the reads inside the row. It can't stop at the first byte, since
      // a run of three there was packed above, so literal is at least 1 and the header below never
      // wraps.
      if (i + 2 < count && src[i] == src[i + 1] && src[i] == src[i + 2]) break;
      ++i;
      ++literal;
    }
    *o++ = static_cast<UInt8>(literal - 1);
    std::memcpy(o, src + start, literal);
    o += literal;
  }
  return static_cast<UInt32>(o - out);
}
