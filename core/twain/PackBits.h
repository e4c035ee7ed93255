// Run-length packing of picture rows and the split of RGB rows into their
// components, built for AVX-512, AVX2 and the plain processor; the
// processor level chooses one at run time. Every width packs to the same
// bytes as the byte-by-byte routine.
#pragma once

#include "platform/MacTypes.h"

// Room a packed row of count bytes needs: the packed bytes (one header per
// 128) and what the wide routines may write past them.
constexpr UInt32 PackedRowRoom(UInt32 count) { return count + (count + 127) / 128 + 128; }

// Packs count bytes into out (PackedRowRoom(count) bytes) and returns the
// packed length: a header n below 128 then n + 1 literal bytes, or a
// header 257 - r then one byte that repeats r times (r from 3 to 128); a
// literal stops where three equal bytes start.
UInt32 PackBitsRow(const UInt8* src, UInt32 count, UInt8* out);
// The same, byte by byte.
UInt32 PackBitsRowPlain(const UInt8* src, UInt32 count, UInt8* out);

// Writes width red samples, then the green, then the blue of width RGB
// pixels (3 bytes each).
void SplitRgbRow(const UInt8* pixels, UInt32 width, UInt8* out);

// The routines of one width (PackBitsBody.h).
UInt32 PackBitsRow16(const UInt8* src, UInt32 count, UInt8* out);
UInt32 PackBitsRow32(const UInt8* src, UInt32 count, UInt8* out);
UInt32 PackBitsRow64(const UInt8* src, UInt32 count, UInt8* out);
void SplitRgbRow16(const UInt8* pixels, UInt32 width, UInt8* out);
void SplitRgbRow32(const UInt8* pixels, UInt32 width, UInt8* out);
void SplitRgbRow64(const UInt8* pixels, UInt32 width, UInt8* out);
