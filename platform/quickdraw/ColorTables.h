// Colour tables of indexed pixels (depths 1 and 8).
//
// A table is a handle to one block: an 8-byte header (seed, flags, entry
// count - 1) followed by 8-byte entries (index value, red, green, blue). A
// two-entry table is 24 bytes, a 256-entry one 2056 bytes. Pixel value v is
// the colour of the entry whose index value is v.
#pragma once

#include "platform/MacTypes.h"

struct RGBColor {
  UInt16 red;
  UInt16 green;
  UInt16 blue;
};

struct ColorSpec {
  SInt16 value;  // the pixel value this entry colours
  RGBColor rgb;
};

struct ColorTable {
  SInt32 ctSeed;         // identifies the table's contents; a changed table gets a new seed
  SInt16 ctFlags;        // 0x8000: the entries belong to a device (index values kept as given)
  SInt16 ctSize;         // number of entries - 1
  ColorSpec ctTable[1];  // ctSize + 1 entries follow
};
using CTabPtr = ColorTable*;
using CTabHandle = ColorTable**;

static_assert(sizeof(ColorSpec) == 8 && sizeof(ColorTable) == 16);

// The size of a table block with `entries` entries.
constexpr Size ColorTableSize(int entries) { return 8 + 8 * Size(entries); }

// A seed no table has had before in this process (always above 1023, the
// seeds reserved for the system's own tables).
SInt32 GetCTSeed();

// A copy of the table in a new handle, or null (MemError memFullErr) when
// memory is short or the table is null.
CTabHandle CopyCTable(CTabHandle table);

// Frees a table made by this layer or by any caller with NewHandle; null is
// ignored.
void DisposeCTable(CTabHandle table);

// The default table of a depth: for 1, white (value 0) and black (value 1);
// for 8, the system's 256 colours: the 6x6x6 cube from white down without
// black, then ten-step ramps of red, green, blue and grey without the cube's
// levels, then black at 255. Null for any other depth or when memory is short.
CTabHandle GetDefaultCTable(SInt16 depth);
