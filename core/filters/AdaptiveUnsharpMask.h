// The adaptive unsharp mask: sharpens an image that arrives band by band,
// optionally smoothing it first with the edge-preserving seep filter. How much
// each pixel is sharpened follows the local contrast, so flat areas are
// smoothed a little, texture is left alone and edges are sharpened. Its
// settings come from its block (module 0x10100) of the image-processing
// parameter container, chosen per scanner model, material, document class
// and resolution.
//
// Module state lives in statics: one run at a time for the whole program,
// opened by AusmInit and closed by AusmEnd by the same caller. Not reentrant.
#pragma once

#include "platform/MacTypes.h"

// Every entry answers one of these; 0 is success.
enum AusmStatus : UInt8 {
  kAusmOK = 0,
  kAusmBufferTooSmall = 16,     // source or destination too small for the band
  kAusmBadWidth = 32,           // width 0, or source and destination differ
  kAusmBadRowBytes = 33,        // row bytes smaller than a row of pixels
  kAusmBadHeight = 34,          // height 0 at set-up, heights differ, band taller than the image
  kAusmBadXResolution = 35,     // x resolution 0, or differing
  kAusmBadYResolution = 36,     // y resolution 0, or differing
  kAusmResolutionsDiffer = 37,  // x and y resolutions differ
  kAusmBadChannels = 38,        // channels not 1 or 3, or differing
  kAusmBadBits = 39,            // bits not 8 or 16, or differing
  kAusmBadFilm = 48,
  kAusmBadFilmMode = 49,
  kAusmBadNegative = 50,
  kAusmBadVariant = 51,
  kAusmBadDocumentClass = 52,
  kAusmNoParamData = 208,       // no container, size 0, or an empty module directory
  kAusmContainerHead = 209,     // wrong container magic or version
  kAusmContainerSize = 210,     // container size differs from the size given
  kAusmNoModule = 211,          // module 0x10100 missing, or its block's id differs
  kAusmModuleBlockSize = 212,   // module block size differs from the directory
  kAusmModuleBlock = 213,       // module block tag wrong, or no product entries
  kAusmNoProduct = 214,         // no product id, or the product is not in the block
  kAusmSubBlockSize = 215,      // sub-block size differs, or it lies beyond the container
  kAusmSubBlock = 216,          // sub-block tag, version, trailer, entry or values wrong
  kAusmNoMemory = 224,          // a kept-rows store could not be allocated
  kAusmBadState = 240,          // call order, null buffer, access mode or values to store
  kAusmContainerChanged = 241,  // the container changed between the reader's steps
};

// A short text for a status, for messages and tests.
const char* AusmStatusText(UInt8 status);

// An image or a band as the caller describes it. Samples are 8 or 16 bits in
// host order, a pixel's channels side by side.
struct tagAUSM_IMAGE_INFO {
  UInt32 width;     // pixels per row, not 0
  UInt32 rowBytes;  // bytes from one row to the next
  UInt32 height;    // whole image at set-up; the band's rows at execution (0 allowed)
  UInt32 xResolution;
  UInt32 yResolution;  // equal to xResolution
  UInt8 channels;      // 1 grey, 3 colour
  UInt8 bits;          // 8 or 16
};

// The scanned material and the selectors that choose a parameter entry.
struct tagAUSM_PARAM {
  UInt8 film;            // 1 film, 0 reflective
  UInt8 filmMode;        // 0 to 2, compared for film only
  UInt8 negative;        // 1 negative film, compared for film only
  UInt16 documentType;   // the automatic tone module's type; its top four bits are the class key
  UInt16 variant;        // 0 or 1
  UInt16 entrySelector;  // the callers pass 1
};

constexpr int kAusmWeightEntries = 766;   // colour distances 0 to 765
constexpr int kAusmDosageEntries = 6121;  // contrast indices 0 to 6120

// Pre-filter settings.
struct tagSEEP_DATA {
  UInt32 enabled;
  double radius;                          // 1.5 to 16.0
  UInt32 curveIndex;                      // row of the block's curve table
  double curvePoints[10];                 // x0, y0, x1, y1, ... x4, y4, each 0.0 to 1.0
  UInt8 weightTable[kAusmWeightEntries];  // weight 0 to 100 by colour distance
};

struct tagAUSM_CHANNEL_DATA {
  SInt32 smoothing;                   // percent, 0 to 100
  double threshold1;                  // 0.0 to 255.0
  SInt32 reserved;                    // 0
  double threshold2;                  // at least threshold1
  SInt32 sharpening;                  // percent, 0 to 400
  double threshold3;                  // at least threshold2, at most 255.0
  SInt32 dosage[kAusmDosageEntries];  // percent by contrast index
};

// Unsharp settings. Grey images use the second channel record.
struct tagAUSM_DATA {
  UInt32 enabled;
  double radius;  // 1.5 to 16.0
  UInt32 shape;   // 0 disc mean with ring contrast; else axis and diagonal masks
  tagAUSM_CHANNEL_DATA channel[3];
};

// What AusmParamAccess loads and stores.
struct tagAUSM_SETTINGS {
  tagSEEP_DATA seep;
  tagAUSM_DATA ausm;
  UInt32 productWord;  // the matched product entry's word, kept to be written back
};

// Opens a run over one image; `source->height` is the whole height.
// `productId` is the scanner model's 16-byte, space-padded identity. The
// container is only read. `destination` may be `source`.
UInt8 AusmInit(const void* paramData, UInt32 paramSize, const UInt8* productId,
               const tagAUSM_PARAM* param, const tagAUSM_IMAGE_INFO* source,
               const tagAUSM_IMAGE_INFO* destination);

// Hands in the next band (height 0 hands in nothing and lets held rows out)
// and writes the rows that are ready from the start of `destination`, at the
// destination's row bytes. `output` receives their geometry (height = rows
// written, possibly 0) and may be `band`. The source buffer is only read.
UInt8 AusmExec(const void* source, UInt32 sourceSize, const tagAUSM_IMAGE_INFO* band,
               void* destination, UInt32 destinationSize, tagAUSM_IMAGE_INFO* output);

// Frees the kept rows and closes the run.
UInt8 AusmEnd();

enum AusmAccessMode : UInt8 {
  kAusmStore = 0,      // write the record back into `paramData`
  kAusmLoad = 1,       // load the matching entry and build its tables
  kAusmLoadCurve = 2,  // load only the curve whose index the record holds
};

// Loads or stores the settings of the entry that matches the image and the
// selectors. Storing writes into `paramData`, which must then be the caller's
// own copy of a container, never the loaded one; loading only reads it.
UInt8 AusmParamAccess(tagAUSM_SETTINGS* settings, const tagAUSM_IMAGE_INFO* source,
                      const tagAUSM_PARAM* param, const UInt8* productId, void* paramData,
                      UInt32 paramSize, UInt8 mode);
