// The image-processing modules the final-scan band object and its line
// pipeline call: reflective dust and scratch removal (Murl2), descreening
// (Moire), the grain filter (GercG), faded-colour restoration (GERCC) and the
// adaptive unsharp mask (Ausm). Each is reached through this table; an entry
// left null is a module this build does not have. A scan that needs a
// missing module fails with kErrFilterModuleMissing and its message; a
// missing cancel entry does nothing.
//
// The table is module state, set once by the framework (and by tests).
#pragma once

#include "core/filters/AdaptiveUnsharpMask.h"
#include "core/filters/Descreen.h"
#include "core/filters/DustScratch.h"
#include "core/filters/GrainFilter.h"
#include "correction/colorrestore/ColorRestore.h"
#include "platform/MacTypes.h"

// The driver's error of a scan that asks for a correction this build lacks.
constexpr OSErr kErrFilterModuleMissing = -20071;
// The driver's error of a line pipeline whose stages stopped letting rows out
// before the scan had all its rows.
constexpr OSErr kErrLinePipelineStalled = -20072;

constexpr UInt32 kGercCWorkSize = kGerccWorkAreaSize;
// Murl2 status for no memory.
constexpr UInt8 kModuleNoMemory = kMurl2NoMemory;

struct SFilterModules {
  UInt8 (*Murl2BandHeight)(UInt32* extraRows, UInt32 xResolution, UInt32 yResolution, UInt16 level,
                           UInt16 documentType, const UInt8* productName, const void* paramData,
                           UInt32 paramSize);
  UInt8 (*Murl2Execute)(tagMURL2_IMAGE_INFO* destinationInfo, void* destination,
                        tagMURL2_IMAGE_INFO* sourceInfo, const void* source, UInt16 level,
                        SInt16 documentType, const UInt8* productName, const void* paramData,
                        UInt32 paramSize);
  UInt8 (*Murl2Cancel)();
  UInt32 (*MoireCalcDestImage)(tagMOIRE_IMAGE_INFO* destinationInfo,
                               const tagMOIRE_IMAGE_INFO* sourceInfo, UInt32 xRatio, UInt32 yRatio);
  UInt8 (*MoireExecute)(tagMOIRE_IMAGE_INFO* destinationInfo, void* destination,
                        const tagMOIRE_IMAGE_INFO* sourceInfo, const void* source, UInt32 xRatio,
                        UInt32 yRatio, UInt8 firstBand, UInt8 lastBand, const UInt8* productName);
  UInt8 (*MoireCancel)();
  UInt8 (*GercGInit)(const void* paramData, UInt32 paramSize, const UInt8* productName,
                     const tagGERCG_DOCUMENT_INFO* document, const tagGERCG_IMAGE_INFO* image,
                     UInt16 mode, tagGERCG_LINE_INFO* line);
  UInt8 (*GercGLine)(tagGERCG_LINE_INFO* line);
  UInt8 (*GercGEnd)();
  UInt8 (*GERCCExecute)(const void* workArea, const tagGERCC_LINE_INFO* line, const void* source,
                        void* destination);
  UInt8 (*AusmInit)(const void* paramData, UInt32 paramSize, const UInt8* productId,
                    const tagAUSM_PARAM* param, const tagAUSM_IMAGE_INFO* source,
                    const tagAUSM_IMAGE_INFO* destination);
  UInt8 (*AusmExec)(const void* source, UInt32 sourceSize, const tagAUSM_IMAGE_INFO* band,
                    void* destination, UInt32 destinationSize, tagAUSM_IMAGE_INFO* output);
  UInt8 (*AusmEnd)();
};

// The modules of this build: descreening, dust and scratch removal, the
// grain filter, faded-colour restoration and the adaptive unsharp mask; the
// others are not part of it yet.
SFilterModules& FilterModules();
