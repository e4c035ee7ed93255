// The multi-image controller of an enabled source. Multi-image scanning
// (several crops or frames in one scan) is not part of this build: the
// controller adds no attachment, so every transfer hook runs its default,
// and a multi-scan command is refused with a clear error.
#pragma once

#include "platform/MacTypes.h"
#include "platform/classlib/TArray.h"

struct SPoly;

// The parameter of the multi-scan command: what the main window hands over
// when several crops are scanned at once. The polygons live only for the
// command's handling.
struct SMultiCropRequest {
  UInt32 previewDPI;
  TArray<SPoly>* polygons;
  UInt8 skipAdjust;
};

class CMultiMode {
 public:
  // The multi-scan command of the controller's "MlCp".
  static constexpr SInt32 kCmdMultiScan = 0x1008;
  // What a multi-image command answers while multi-image scanning is missing.
  static constexpr OSErr kErrNoMultiScan = unimpErr;

  CMultiMode() = default;
  virtual ~CMultiMode() = default;
  CMultiMode(const CMultiMode&) = delete;
  CMultiMode& operator=(const CMultiMode&) = delete;

  // 0; attaches nothing.
  virtual OSErr Initialize() { return noErr; }
  // kErrNoMultiScan, said on stderr.
  virtual OSErr ObeyMultiCommand(SInt32 command, void* param);
};
