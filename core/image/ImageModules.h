// The analysis and correction modules the image hands its pixels to, each
// reached through one entry of a table, filled in with the modules this build
// has. An entry that is null stands for a module this build does not have
// yet: the image then does what it does when that module fails (keeps its
// base curves, reports the document type as unknown, uses the plain
// rectangle), or answers kErrModuleNotAvailable where no such fallback
// exists. Tests put doubles into the table. Colour matching and colour
// masking belong to the image library itself and are called directly.
//
// The table is module state of the framework; it is read on the main thread
// and the cooperative preview thread, which never run at once.
#pragma once

#include "core/autotone/AutoTone.h"
#include "core/filters/AdaptiveUnsharpMask.h"
#include "core/image/CropPolygon.h"
#include "correction/colorrestore/ColorRestore.h"
#include "platform/MacTypes.h"
#include "platform/classlib/TArray.h"

// A module this build does not have: the driver's own error.
constexpr SInt16 kErrModuleNotAvailable = -20071;  // a correction this version does not have

// Faded-colour restoration records.
using SGerccDocument = tagGERCC_DOCUMENT_INFO;
using SGerccImage = tagGERCC_IMAGE_INFO;

// An image handed to the multi-crop engine.
struct SMCImageInfo {
  UInt32 colorMode;  // 1 grey 8, 2 grey 16, 3 RGB 8, 5 RGB 16
  UInt32 width;
  UInt32 height;
  UInt32 rowBytes;
  UInt32 xResolution;
  UInt32 yResolution;
  UInt32 originH;
  UInt32 originV;
  Ptr pixels;
};

// What block selection is given.
struct SBlockSelectionParam {
  UInt32 colorMode;
  UInt32 resolution;
  UInt32 width;
  UInt32 height;
  Ptr pixels;
  UInt16 bytesPerSample;
  UInt8 card;
  UInt8 threshold;
  UInt8 gammaFlag;
};

struct SImageModules {
  // The container holder: holdContainer takes a hold and gives the bytes,
  // the size and the load error (0 or a file-system error, -1 not a
  // container, -2 no memory, -3 short read); releaseContainer ends it.
  void (*holdContainer)(Ptr* data, UInt32* size, SInt16* error) = nullptr;
  void (*releaseContainer)() = nullptr;
  // AdaptiveGammaGenerate (mode, product, info, pixels, gamma record, 3 x
  // 65,536 curves, container size, container) -> status, 0 on success.
  UInt8 (*adaptiveGammaGenerate)(UInt8* mode, const char* product, tagSTAD_IMAGE_INFO* info,
                                 Ptr pixels, tagSTAD_GAMMA_INFO* gamma, UInt16* curves,
                                 UInt32 containerSize, Ptr container) = nullptr;
  // DocumentTypeRecognize (mode, product, info, pixels, code out, container
  // size, container) -> status.
  UInt8 (*documentTypeRecognize)(UInt8* mode, const char* product, tagSTAD_IMAGE_INFO* info,
                                 Ptr pixels, UInt16* code, UInt32 containerSize,
                                 Ptr container) = nullptr;
  // AusmInit, AusmExec (with the sizes of both buffers), AusmEnd.
  UInt8 (*ausmInit)(const void* container, UInt32 containerSize, const UInt8* product,
                    const tagAUSM_PARAM* param, const tagAUSM_IMAGE_INFO* source,
                    const tagAUSM_IMAGE_INFO* destination) = nullptr;
  UInt8 (*ausmExec)(const void* source, UInt32 sourceSize, const tagAUSM_IMAGE_INFO* band,
                    void* destination, UInt32 destinationSize,
                    tagAUSM_IMAGE_INFO* output) = nullptr;
  UInt8 (*ausmEnd)() = nullptr;
  // GERCCInciry (container, size, product, document, 6,712-byte work area,
  // level, image, first pixel) -> status.
  UInt8 (*gerccInciry)(const void* container, UInt32 containerSize, const char* product,
                       const SGerccDocument* document, void* work, UInt16 level,
                       const SGerccImage* image, void* firstPixel) = nullptr;
  // CMultiCropThread::DoSearchOnImage.
  SInt32 (*searchOnImage)(const SMCImageInfo& image, SInt32 cropMode, TArray<SPoly>* polygons,
                          unsigned long* count) = nullptr;
  // CMultiCropThread::DoAdjustImage.
  SInt32 (*adjustImage)(SPoly& polygon, SMCImageInfo input, SMCImageInfo& output,
                        SInt32 mode) = nullptr;
  // CMultiMode::CardPhotoDistinction -> 1 for a card.
  SInt32 (*cardPhotoDistinction)(UInt32 colorMode, UInt32 xResolution, UInt32 yResolution,
                                 UInt32 width, UInt32 height, Ptr pixels, UInt8 threshold,
                                 const Rect& bounds) = nullptr;
  // CBlockSelection (edges, keep apart): ExecuteBlockSelection, then
  // GetBlockArea into areas -> 0 or an error.
  SInt32 (*blockSelection)(UInt32 edges, bool keepApart, const SBlockSelectionParam& param,
                           TArray<Rect>* areas) = nullptr;
  // The base second gamma of the parameter database (CParamDB::GetData with
  // type 0x10000007, the id, value and mode given, flags 8): three curves
  // for a colour value (2), one for grey, or null when it has no record.
  UInt16* (*baseGamma)(UInt32 id, UInt32 value, UInt8 mode) = nullptr;
};

SImageModules& ImageModules();

// Keeps the image-processing parameter container loaded for its lifetime
// (COrvelParam through StReadParamFile): the bytes the modules are handed.
// Without the container holder, GetError answers kErrModuleNotAvailable.
class StImageContainer {
 public:
  StImageContainer();
  ~StImageContainer();
  StImageContainer(const StImageContainer&) = delete;
  StImageContainer& operator=(const StImageContainer&) = delete;
  Ptr GetData() const { return data_; }
  UInt32 GetDataSize() const { return size_; }
  SInt16 GetError() const { return error_; }

 private:
  bool held_ = false;
  Ptr data_ = nullptr;
  UInt32 size_ = 0;
  SInt16 error_ = 0;
};

