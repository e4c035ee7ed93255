// The grain filter: smooths film grain and pixel noise in the final scan,
// line by line. The caller feeds the scan's rows in order into a ring the
// filter keeps; each output row is computed from the rows around it. A pixel
// that is an extreme of its neighbourhood (few neighbours darker, or few
// brighter) becomes the mean of its neighbours weighted by their likeness to
// it; every other pixel keeps its value. Its settings come from its block
// (module 0x10a00) of the image-processing parameter container, chosen by
// product, resolution, document type, film kind and mode.
//
// Module state lives in statics: one image at a time, opened by GercGInit and
// closed by GercGEnd. Not reentrant.
#pragma once

#include "platform/MacTypes.h"

enum GercGStatus : UInt8 {
  kGercGOK = 0,
  kGercGBadFilm = 16,
  kGercGBadFilmKind = 17,
  kGercGBadDocumentType = 18,
  kGercGBadWidth = 32,
  kGercGBadLength = 33,
  kGercGBadXResolution = 34,
  kGercGBadYResolution = 35,
  kGercGResolutionsDiffer = 36,
  kGercGBadSamples = 37,
  kGercGBadBits = 38,
  kGercGBadMode = 48,
  kGercGNullPointer = 64,
  kGercGForeignInputLine = 80,   // InputLine is not the row the filter named
  kGercGNoOutputLine = 81,
  kGercGImageComplete = 82,      // every row is already out
  kGercGNoParamData = 208,       // container size 0
  kGercGContainerHead = 209,     // container magic or version
  kGercGContainerSize = 210,     // container size differs from the size given
  kGercGNoModule = 211,          // module 0x10a00 missing, or its block's id differs
  kGercGModuleBlockSize = 212,   // module block size differs or lies beyond the container
  kGercGModuleBlock = 213,       // module block tag
  kGercGNoProduct = 214,         // the product is not in the block
  kGercGSubBlockSize = 215,      // sub-block size differs or lies beyond the container
  kGercGSubBlock = 216,          // sub-block tag, version, trailer, tables or values
  kGercGNoMemory = 224,
  kGercGBadState = 240,          // call order, container size 0 at set-up, access mode
  kGercGRingInUse = 241,         // ring left from an earlier image, or no line routine
};

struct tagGERCG_DOCUMENT_INFO {
  UInt16 Film;          // 1 film, 0 reflective
  UInt16 FilmKind;      // 0 or 1 (negative film), matched for film only
  UInt16 DocumentType;  // its top four bits select the parameters
};

// The whole image, not one band. Rows are packed: ImageWidth x
// SamplesPerPixel x BitsPerSample / 8 bytes, 16-bit samples in host order.
struct tagGERCG_IMAGE_INFO {
  UInt32 ImageWidth;
  UInt32 ImageLength;
  UInt32 XResolution;
  UInt32 YResolution;
  UInt16 SamplesPerPixel;  // 1 grey, 3 red-green-blue
  UInt16 BitsPerSample;    // 8 or 16
};

// One call of the line protocol.
struct tagGERCG_LINE_INFO {
  void* InputLine;   // where the next input row goes; null when no more is wanted
  void* OutputLine;  // the caller's buffer for one output row
  UInt16 LineReady;  // 1 when this call wrote a row into OutputLine
};

constexpr int kGercGWeightEntries = 766;  // colour differences 0 to 765

// The parameters in force. All zero means pass-through.
struct tagGERCG_PARAM {
  UInt16 ParamClass;
  UInt32 FilterOn;  // 1 filters; anything else passes rows through
  double SeepRadius;
  UInt32 SeepCurveIndex;
  struct {
    double x, y;
  } SeepCurve[5];
  UInt8 Weight[kGercGWeightEntries];  // 0 to 100 by difference
  double HistogramRadius;
  double ExtremeRatio;
  UInt32 ProductWord;
};

// Opens the filter over one image. `productId` is the scanner model's
// 16-byte, space-padded identity; `mode` 0 to 2 is the strength. On success
// `line->InputLine` names the ring row for the first input row.
UInt8 GercGInit(const void* paramData, UInt32 paramSize, const UInt8* productId,
                const tagGERCG_DOCUMENT_INFO* document, const tagGERCG_IMAGE_INFO* image,
                UInt16 mode, tagGERCG_LINE_INFO* line);

// Takes the row the caller put at InputLine (none when InputLine is null) and
// writes the next finished row to OutputLine when one is ready.
UInt8 GercGLine(tagGERCG_LINE_INFO* line);

// Frees the ring; the parameters stay for the next image.
UInt8 GercGEnd();

// The parameter reader (access 0 reads into `param`). A product entry without
// a resolution, document-type or parameter entry for this scan leaves `param`
// passing rows through.
UInt8 GercGAccess(const void* paramData, UInt32 paramSize, const UInt8* productId,
                  const tagGERCG_DOCUMENT_INFO* document, const tagGERCG_IMAGE_INFO* image,
                  UInt16 mode, tagGERCG_PARAM* param, UInt16 access);
