// Dust and scratch removal for reflective scans (Murl2), without an infrared
// channel. The final scan hands it one band of lines at a time; the module
// replaces marked pixels and returns each band, holding back the last lines
// of a band to finish them with the next one, so a band can come out with
// more or fewer lines than it went in with. What it does is chosen by the
// scan's document type: pass through (copy), replace isolated pixels that
// stand out from a uniform neighbourhood by its median (photo), or paint out
// whole specks lying on a uniform background (text). The thresholds come from
// the "FTPPSB  " block of module 0x10400 of the image-processing parameter
// container, chosen by product, resolution, document type and level.
//
// Module state lives in statics: one image at a time for the whole program,
// on one thread. Not reentrant.
#pragma once

#include "platform/MacTypes.h"

// Every entry answers one of these; 0 is success.
enum Murl2Status : UInt8 {
  kMurl2OK = 0,
  kMurl2BadWidth = 16,           // ImageWidth 0
  kMurl2BadRowBytes = 17,        // BytesPerLine shorter than a line of pixels
  kMurl2BadLength = 18,          // ImageLength 0
  kMurl2BadOriginX = 19,         // OriginX not 0
  kMurl2BadOriginY = 20,         // OriginY not 0xFFFFFFFF
  kMurl2NoResolution = 21,       // resolution not in the block's resolution table
  kMurl2ResolutionsDiffer = 23,  // x and y resolutions differ
  kMurl2BadBits = 24,            // BitsPerPixel not 8, 16, 24 or 48
  kMurl2BadFlags = 25,           // BandFlags with bits other than first and last
  kMurl2BadLevel = 32,           // level above 2
  kMurl2BadDocumentType = 48,    // document type not allowed, or not in the block
  kMurl2NoParamData = 208,       // no container
  kMurl2ContainerHead = 209,     // container magic or version wrong
  kMurl2ContainerSize = 210,     // container size differs, or its directory overruns it
  kMurl2NoModule = 211,          // module 0x10400 missing, or its block's id differs
  kMurl2ModuleBlockSize = 212,   // module block size differs, or the block overruns
  kMurl2ModuleBlock = 213,       // module block tag wrong
  kMurl2NoProduct = 214,         // the product is not in the block
  kMurl2SubBlockSize = 215,      // sub-block size differs, or it lies beyond the container
  kMurl2SubBlock = 216,          // sub-block tag, version, trailer, tables or values wrong
  kMurl2NoMemory = 224,          // no memory for the work or keep buffer
  kMurl2BadState = 241,          // broken call order, or a band unlike the image's first
};

// A short text for a status, for messages and tests.
const char* Murl2StatusText(UInt8 status);

// A buffer of packed pixels: the caller's band, the destination, and the
// module's own work and keep buffers. 16-bit samples are in host order,
// colour pixels red, green, blue.
struct tagMURL2_IMAGE_INFO {
  UInt32 ImageWidth;    // pixels per line, not 0
  UInt32 BytesPerLine;  // at least ImageWidth x BitsPerPixel / 8
  UInt32 ImageLength;   // lines in the buffer
  UInt32 OriginX;       // image column of the first pixel: 0
  UInt32 OriginY;       // image line of the first line; a source band passes 0xFFFFFFFF
  UInt32 XResolution;
  UInt32 YResolution;   // equal to XResolution
  UInt16 BitsPerPixel;  // 8, 16, 24 or 48
  UInt16 BandFlags;     // 1 first band, 2 last band
};

enum : UInt16 { kMurl2FirstBand = 1, kMurl2LastBand = 2 };
enum : UInt8 { kMurl2Copy = 0, kMurl2Photo = 1, kMurl2Text = 2 };

// The settings of one image, as read from the block.
struct tagMURL2_PARAM {
  UInt8 Mode;  // kMurl2Copy, kMurl2Photo or kMurl2Text
  // Photo: a pixel that jumps by EdgeThreshold from the pixels NearDistance
  // and FarDistance to its left or above opens a run of corrections.
  UInt8 NearDistance;
  UInt8 FarDistance;
  UInt16 EdgeThreshold;
  // Photo: widths, in linear levels, of the tone windows per channel; a
  // window is uniform when ClusterPercent of it falls into one tone window.
  UInt8 WindowWidthR;
  UInt8 WindowWidthG;
  UInt8 WindowWidthB;
  UInt8 ClusterPercent;
  double PhotoRadius;
  UInt8 MedianDifference;  // smallest distance from the median that is corrected
  double Gamma;            // exponent of the tone windows
  // Text: specks brighter (Light) or darker (Dark) than their window.
  double TextRadius;
  UInt8 LightMinRange;
  UInt8 LightBackgroundWidth;
  UInt8 LightKeepWidth;
  UInt8 LightPercent;
  UInt8 DarkMinRange;
  UInt8 DarkBackgroundWidth;
  UInt8 DarkKeepWidth;
  UInt8 DarkPercent;
  UInt32 ProductWord;  // the product entry's word at +16; not used by the filter
  UInt16 BandExtra;    // lines by which one call's output can exceed its input
};

// Processes one band. The caller passes the source record with OriginX 0 and
// OriginY 0xFFFFFFFF (the module fills in OriginY) and a destination of at
// least (ImageLength + Murl2BandHeight's answer) x BytesPerLine bytes; the
// module fills the destination record (ImageLength may be 0). Bands come in
// image order, the first flagged 1 and the last 2, all alike in width, row
// bytes, resolutions and bits per pixel. The source is never written.
UInt8 Murl2Execute(tagMURL2_IMAGE_INFO* destinationInfo, void* destination,
                   tagMURL2_IMAGE_INFO* sourceInfo, const void* source, UInt16 level,
                   SInt16 documentType, const UInt8* productId, const void* paramData,
                   UInt32 paramSize);

// The lines one call may add to a band, read without touching the module's
// state.
UInt8 Murl2BandHeight(UInt32* bandExtra, UInt32 xResolution, UInt32 yResolution, UInt16 level,
                      UInt16 documentType, const UInt8* productId, const void* paramData,
                      UInt32 paramSize);

// Drops the lines held between bands (a scan that ends early). Always 0.
UInt8 Murl2Cancel();

// Reads the settings for a resolution, level (0 to 2), document type and
// 16-byte product id. Only reading exists: `read` must be 1.
UInt8 Murl2Param(tagMURL2_PARAM* param, UInt32 resolution, UInt16 level, UInt16 documentType,
                 const UInt8* productId, const void* paramData, UInt32 paramSize, UInt8 read);
