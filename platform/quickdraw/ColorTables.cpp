// Module state: the next colour-table seed, one counter per process; atomic,
// so tables may be made on any thread.

#include "platform/quickdraw/ColorTables.h"

#include <atomic>
#include <cstring>

#include "platform/memory/Memory.h"

namespace {

std::atomic<SInt32> sNextSeed{1024};

// Leaves ctFlags and the entries zero through NewHandleClear, so a caller fills in just the
// colours. Needs at least one entry, since ctSize holds the count less one.
CTabHandle NewTable(int entries) {
  auto h = reinterpret_cast<CTabHandle>(NewHandleClear(ColorTableSize(entries)));
  if (!h) return nullptr;
  (*h)->ctSeed = GetCTSeed();
  (*h)->ctSize = static_cast<SInt16>(entries - 1);
  return h;
}

void Set(ColorTable* t, int e, UInt16 r, UInt16 g, UInt16 b) {
  t->ctTable[e].value = static_cast<SInt16>(e);
  t->ctTable[e].rgb = {r, g, b};
}

}  // namespace

SInt32 GetCTSeed() { return sNextSeed.fetch_add(1); }

CTabHandle CopyCTable(CTabHandle table) {
  if (!table || !*table) return nullptr;
  Size size = GetHandleSize(reinterpret_cast<Handle>(table));
  // The block may be larger than its entries need: only the part ctSize accounts for is copied,
  // and a block too short for its own count is refused. The copy keeps the source's ctSeed, as its
  // contents are the same.
  Size needed = ColorTableSize((*table)->ctSize + 1);
  if (size < needed || (*table)->ctSize < 0) return nullptr;
  auto copy = reinterpret_cast<CTabHandle>(NewHandle(needed));
  if (!copy) return nullptr;
  std::memcpy(*copy, *table, needed);
  return copy;
}

void DisposeCTable(CTabHandle table) { DisposeHandle(reinterpret_cast<Handle>(table)); }

CTabHandle GetDefaultCTable(SInt16 depth) {
  if (depth == 1) {
    CTabHandle h = NewTable(2);
    if (!h) return nullptr;
    Set(*h, 0, 0xFFFF, 0xFFFF, 0xFFFF);
    Set(*h, 1, 0, 0, 0);
    return h;
  }
  if (depth != 8) return nullptr;
  CTabHandle h = NewTable(256);
  if (!h) return nullptr;
  ColorTable* t = *h;
  int e = 0;
  // Blue runs fastest: entry 0 is white (5 * 0x3333 = 0xFFFF), entry 1 is FFFF, FFFF, CCCC.
  // Skipping black leaves 215 entries, 0 to 214.
  for (int r = 5; r >= 0; --r)
    for (int g = 5; g >= 0; --g)
      for (int b = 5; b >= 0; --b)
        if (r || g || b) Set(t, e++, UInt16(r * 0x3333), UInt16(g * 0x3333), UInt16(b * 0x3333));
  // The ramps' levels between the cube's: 0xEE, 0xDD, 0xBB, ... 0x11.
  static const UInt16 kRamp[10] = {0xEEEE, 0xDDDD, 0xBBBB, 0xAAAA, 0x8888,
                                   0x7777, 0x5555, 0x4444, 0x2222, 0x1111};
  // c picks the ramp: 0 red, 1 green, 2 blue, 3 all three channels for grey. Four ramps of ten
  // fill entries 215 to 254, which leaves e at 255 for black.
  for (int c = 0; c < 4; ++c)
    for (UInt16 v : kRamp)
      Set(t, e++, c == 0 || c == 3 ? v : 0, c == 1 || c == 3 ? v : 0, c == 2 || c == 3 ? v : 0);
  Set(t, e, 0, 0, 0);
  return h;
}
