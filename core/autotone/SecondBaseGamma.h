// The second base gamma loader: standard tone curves per source, document
// and colour, kept in their own block (0x10700) of the parameter container
// and read into a caller's buffer. When nothing fits it puts straight lines
// there instead. Its request and geometry are module state of its own, apart
// from the automatic tone context: one load at a time.
#pragma once

#include "platform/MacTypes.h"

struct tagL2BG_GAMMA_REQUEST {
  UInt16 SelectCondition;  // 0 fail, 8 common table quietly, 9 common table with 130
  UInt16 TargetDevice;
  UInt16 TargetDocument;  // 0 to 3
  UInt16 Colors;
  UInt16 ColorOrder;  // with 3 colours, 1 RGB ... 6 BGR
  UInt16 GammaInputBits;
  UInt16 GammaOutputBits;
};

struct tagL2BG_GAMMA_INFO {
  UInt32 GammaUnitSize;
  UInt32 GammaTableSize;
  UInt32 NumberOfGammaTable;
  UInt32 TargetDevice;    // 0xF000 when straight lines were put in place
  UInt32 SelectDocument;  // 0 from the common table under condition 9, 15 not found
};

UInt8 LoadSecondBaseGamma(const UInt8* productId, const tagL2BG_GAMMA_REQUEST* request,
                          tagL2BG_GAMMA_INFO* result, UInt32* bytesWritten, void* buffer,
                          UInt32 containerSize, const UInt8* container);
UInt8 LoadSecondBaseGammaParamCheck(const UInt8* productId, const tagL2BG_GAMMA_REQUEST* request);
UInt8 LoadSecondBaseGammaReadBuffer(const UInt8* productId, UInt32* bytesWritten, void* buffer,
                                    UInt32* timeStamp, UInt32 containerSize,
                                    const UInt8* container);
UInt8 SeekSecondBaseGammaOnBlock(UInt8 condition, UInt8 colour, UInt8 document, UInt8* selected,
                                 UInt32 values, UInt32 unitSize, UInt32 containerSize,
                                 const UInt8* container, UInt32* bytesPerTable, void* destination,
                                 UInt32 subBlockOffset, UInt32 subBlockSize);
// Straight lines in every table of the accepted request.
void MakeThroughToneMap(UInt32* bytesWritten, void* buffer);
