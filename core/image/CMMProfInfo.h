// A colour-matching profile descriptor as the scanner, the capability record
// and colour matching pass it around: the profile's file name, its
// description and its 128-byte header.
#pragma once

#include "platform/MacTypes.h"

struct SCMMProfInfo {
  Str255 fileName;     // length byte first
  Str255 description;  // length byte first
  UInt8 header[128];   // the profile header, numeric fields in host order (ColorMatching.h)
};
static_assert(sizeof(SCMMProfInfo) == 640, "profile descriptors are stored whole");
