// DustRemoval: film dust and scratch removal from the infrared pass.
//
// The framework scans a film frame twice into two raw files, the visible
// image and the infrared image of a slightly wider strip, and calls
// Murl1Execute once. Dust and scratches show dark in the infrared; the library
// finds them there and covers the same places of the visible file from their
// clean surroundings, rewriting the visible file in place, band by band within
// the caller's memory budget. The infrared file is only read.
//
// The library keeps its state in statics: one run at a time in a process.
#pragma once

#include "platform/MacTypes.h"
#include "platform/files/Files.h"

// One image file as the caller describes it; host byte order.
struct tagDUST_IMAGE_INFO {
  UInt32 width;  // pixels per line
  UInt32 lines;
  UInt32 xResolution;   // dpi
  UInt32 yResolution;   // dpi
  UInt32 bytesPerLine;  // in the file and in buffers
  UInt32 xPosition;     // left edge on the scanner, in pixels of the resolution
  UInt32 dataOffset;    // file offset of the first line
  UInt8 channels;       // visible 1 or 3, infrared 1
  UInt8 bits;           // visible 8 or 16, infrared 8
  UInt8 layout;         // 1: samples interleaved per pixel
  UInt8 inverted;       // 1: defects are brighter than their surroundings
};
static_assert(sizeof(tagDUST_IMAGE_INFO) == 32, "the caller fills this record field by field");

// The library's answers. The caller takes 0, 2, 3 and 21 as a usable visible
// file, 80 as out of memory and anything else as a failure.
enum DustStatus : UInt8 {
  kDustOK = 0,
  kDustCancelled = 1,       // the progress procedure asked to stop
  kDustNoDefect = 2,        // nothing to repair; the file is written back as it stands
  kDustNoInfrared = 3,      // no usable infrared pixels; written back as it stands
  kDustBadChannels = 16,    // visible not 1 or 3 channels, or infrared not 1
  kDustBadBits = 17,        // visible not 8 or 16 bits, or infrared not 8
  kDustBadLayout = 18,      // a colour image not interleaved per pixel
  kDustBadResolution = 19,  // not a supported resolution, or resolutions differ
  kDustBadInverted = 20,    // the inversion flag above 1
  kDustTooSmall = 21,       // image too small for the filter, or the two differ in size
  kDustBadPosition = 22,    // the infrared strip does not lie around the visible one
  kDustBadParameter = 48,   // a parameter out of range or a zero divisor
  kDustNullArgument = 64,
  kDustBudgetTooSmall = 80,  // the memory budget cannot hold a band's overlap
  kDustFileError = 96,       // a path, an open, a read or a write failed
  kDustNotAvailable = 97,    // a stage this build does not have yet
  kDustContainerHead = 209,  // container magic or version wrong
  kDustContainerSize = 210,  // container size differs from the data size
  kDustNoModule = 211,       // no dust-removal module, or its entry lies outside
  kDustModuleSize = 212,     // module block size differs from the directory
  kDustModuleBlock = 213,    // module block tag or id wrong
  kDustNoProduct = 214,      // the product identity is not in the module
  kDustSubBlockSize = 215,   // product sub-block size differs from its entry
  kDustSubBlock = 216,       // sub-block version, record or values wrong; or no memory
  kDustBadArgument = 255,    // interval 0, identity not 16 characters, bad offset or threshold
};

// A short text for a status, for messages and tests.
extern "C" const char* DustStatusText(UInt8 status);

// The caller's progress procedure: takes a percentage of the whole run and
// answers non-zero to stop it.
typedef UInt8 (*DustProgressProc)(UInt8 percent);

// Repairs visibleFile in place from irFile. paramData and paramSize are the
// whole image-processing parameter container; productIdentity is the
// 16-character space-padded product identity; level picks the correction
// record (0 weakest to 2 strongest); progress may be null.
extern "C" UInt8 Murl1Execute(const FSSpec* visibleFile, const tagDUST_IMAGE_INFO* visibleInfo,
                              const FSSpec* irFile, const tagDUST_IMAGE_INFO* irInfo,
                              UInt32 memoryBudget, const void* paramData, UInt32 paramSize,
                              const char* productIdentity, UInt16 level, UInt16 progressInterval,
                              DustProgressProc progress);
