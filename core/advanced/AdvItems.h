// The settings file's record of one output-size item: the item descriptor's
// fields followed by the purpose the size belongs to. The user's custom sizes
// are stored as ten of these per purpose, and an output-size item flattens
// itself into one.
#pragma once

#include <cstddef>

#include "core/base/Values.h"
#include "platform/MacTypes.h"

// Purposes an output size may belong to.
constexpr UInt32 kPourTypePrint = 0xA0000001;
constexpr UInt32 kPourTypeScreen = 0xA3000002;

struct SAdvItemDesc {
  UInt32 itemID;       // 0 marks an empty slot
  SInt32 nameIndex;    // 0 for the user's own sizes
  Str63 name;          // as the user typed it
  UDataType value1;    // width
  UDataType value2;    // height
  UDataType value3;    // units in the first four bytes: 0 inch, 1 cm, 5 pixel
  UInt32 subItemMask;  // 0 for the user's own sizes
  UInt32 pourType;     // kPourTypePrint, kPourTypeScreen or 0
};

static_assert(sizeof(SAdvItemDesc) == 104);
static_assert(offsetof(SAdvItemDesc, itemID) == 0);
static_assert(offsetof(SAdvItemDesc, nameIndex) == 4);
static_assert(offsetof(SAdvItemDesc, name) == 8);
static_assert(offsetof(SAdvItemDesc, value1) == 72);
static_assert(offsetof(SAdvItemDesc, value2) == 80);
static_assert(offsetof(SAdvItemDesc, value3) == 88);
static_assert(offsetof(SAdvItemDesc, subItemMask) == 96);
static_assert(offsetof(SAdvItemDesc, pourType) == 100);
