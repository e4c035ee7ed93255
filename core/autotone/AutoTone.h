// Automatic tone "STAD": looks at an area of a preview, decides whether it
// shows text, an illustration or a photo, and makes the automatic tone curves
// for it. Its tuning is the module's block (0x10500) of the image-processing
// parameter container, chosen by the scanner's product id and the source
// (reflective, positive or negative film) and then by the image's resolution.
//
// Every entry call works on one context record of its own (work buffers,
// histograms, tuning, curve geometry), handed down to the counters, the
// classifier and the curve makers. The second base gamma loader and the hooks
// that tests replace are module state, so the module is not reentrant: calls
// must not overlap. Callers run on the main thread or on cooperative threads,
// which never run at once, and the module never yields.
#pragma once

#include "platform/MacTypes.h"

// The image handed in, in host byte order.
struct tagSTAD_IMAGE_INFO {
  UInt16 DevTypeOption;  // 0x1080 reflective, 0x3100 positive film, 0x3200 negative film
  UInt16 Colors;         // 1 grey, 3 red, green, blue
  UInt16 BitsPerSample;  // 8 or 16
  UInt16 ByteOrder;      // 16-bit samples: 1 low byte first, 2 high byte first
  UInt16 ColorOrder;     // 1 RGB ... 6 BGR
  UInt32 ImageWidth;
  UInt32 BytesPerLine;
  UInt32 ImageLength;
  UInt32 XResolution;
  UInt32 YResolution;
  UInt32 AreaLeft;
  UInt32 AreaTop;
  UInt32 AreaWidth;
  UInt32 AreaLength;
  UInt16 GammaInputBits;   // a curve has 2^GammaInputBits entries
  UInt16 GammaOutputBits;  // 8: u8 entries to 255, else u16 entries to 65535
};

// The curves made: NumberOfGammaTable curves one after another in the
// caller's buffer.
struct tagSTAD_GAMMA_INFO {
  UInt16 DocType;
  UInt32 GammaUnitSize;
  UInt32 GammaTableSize;
  UInt32 NumberOfGammaTable;
};

// Document types. The kind is the top four bits; recognition may set low
// bits as well (pure text, pure photo), and the curve makers merge their
// result code into the low byte.
enum : UInt16 {
  kStadDocText = 0x1000,
  kStadDocPureText = 0x1001,
  kStadDocIllustration = 0x2000,
  kStadDocPhoto = 0x3000,
  kStadDocPurePhoto = 0x3001,
  kStadDocThru = 0x0080,
  kStadDocCMM = 0x00C0,
  kStadDocUnknown = 0xF000,
  kStadSourceReflective = 0x1080,
  kStadSourcePositiveFilm = 0x3100,
  kStadSourceNegativeFilm = 0x3200,
};

// Status of every function of the module; 0 is success.
enum StadStatus : UInt8 {
  kStadOK = 0,
  kStadErrColors = 16,
  kStadErrBitsPerSample = 17,
  kStadErrImageWidth = 18,
  kStadErrBytesPerLine = 19,
  kStadErrImageLength = 20,
  kStadErrXResolution = 21,
  kStadErrYResolution = 22,
  kStadErrAreaLeft = 24,
  kStadErrAreaTop = 25,
  kStadErrAreaWidth = 26,
  kStadErrAreaLength = 27,
  kStadErrGammaInputBits = 28,
  kStadErrGammaOutputBits = 29,
  kStadErrOption = 30,
  kStadErrColorOrder = 31,
  kStadErrAreaOutside = 33,
  kStadErrDevTypeOption = 34,
  kStadErrByteOrder = 35,
  kStadErrDocument = 36,
  kStadErrCondition = 37,
  kStadErrNoSecondBaseGamma = 80,
  kStadErrSecondBaseGammaShape = 81,
  kStadErrNoCriterion = 82,
  kStadWarnCommonSecondBaseGamma = 130,
  kStadErrContainerHead = 209,
  kStadErrContainerSize = 210,
  kStadErrNoModule = 211,
  kStadErrBlockSize = 212,
  kStadErrBlockTag = 213,
  kStadErrNoProduct = 214,
  kStadErrSubBlockOutside = 215,
  kStadErrSubBlock = 216,
  kStadErrMemory = 224,
  kStadErrCallOrder = 240,
  kStadErrCallOrder2 = 241,
};

// Text of a status, for messages and tests.
const char* StadStatusText(UInt8 status);

// Classifies the area and makes its curves. option: 0 classify, 1 text,
// 2 illustration, 3 photo (version-10 curve), 4 photo (version-11 curve),
// 8 straight-through, 12 colour matching. productId: 16 bytes, as the
// container's product entries hold them. curves: NumberOfGammaTable x
// 2^GammaInputBits x unit bytes.
UInt8 AdaptiveGammaGenerate(const UInt8* option, const UInt8* productId,
                            const tagSTAD_IMAGE_INFO* info, const void* pixels,
                            tagSTAD_GAMMA_INFO* gamma, void* curves, UInt32 containerSize,
                            const void* container);

// Classifies only; the document type is meaningful on status 0 and 240.
UInt8 DocumentTypeRecognize(UInt8 option, const UInt8* productId, const tagSTAD_IMAGE_INFO* info,
                            const void* pixels, UInt16* docType, UInt32 containerSize,
                            const void* container);
