// The image-processing parameter container: one little-endian file of
// tuning tables, loaded whole while any holder lives and shared by every
// image-processing module, which finds its own sub-block with
// LookupParamBlock.
//
// The loaded block lives in statics of COrvelParam (one container per
// process). Holders are made and ended only on the main thread and the
// cooperative worker threads, which never run at once, so no lock guards it.
#pragma once

#include "platform/MacTypes.h"

// Module ids of the container's directory.
enum : UInt32 {
  kParamModuleUnsharpMask = 0x10100,
  kParamModuleFilmDust = 0x10300,
  kParamModuleReflectiveDust = 0x10400,
  kParamModuleAutoTone = 0x10500,
  kParamModuleSecondBaseGamma = 0x10700,
  kParamModuleColorRestore = 0x10900,
  kParamModuleGrain = 0x10a00,
};

// Load errors besides the file system's own.
enum : SInt16 {
  kParamNotContainer = -1,
  kParamNoMemory = -2,
  kParamReadFailed = -3,
};

// Results of the lookup.
enum : SInt16 {
  kParamFound = 0,
  kParamBadHeader = 209,     // magic or version
  kParamSizeMismatch = 210,  // header's file size is not the loaded size
  kParamNoModule = 211,
  kParamBadModule = 213,     // option, tag, id or size differ from the directory
  kParamNoProduct = 214,     // no entry with both product id and device option
  kParamBeyondFile = 215,    // the sub-block ends past the file
  kParamBadEntry = 216,      // the entry's reserved field is not 0
};

constexpr UInt32 kParamContainerVersion = 0x10000;
constexpr UInt32 kParamHeaderSize = 32;
constexpr UInt32 kParamDirEntrySize = 16;
constexpr UInt32 kParamBlockHeaderSize = 32;
constexpr UInt32 kParamProductEntrySize = 32;
constexpr UInt32 kParamProductIdSize = 16;

// Where a module's sub-block lies, as offsets from the start of the file.
struct SParamSubBlock {
  UInt32 stampOffset = 0;  // the chosen product entry's time stamp
  UInt32 size = 0;
  UInt32 offset = 0;
};

// Finds the sub-block of a module for a product (16 bytes, compared whole)
// and device type option in a loaded container of dataSize bytes. Every
// offset is checked against dataSize before it is read, so a short or
// crafted file gives its status and never a read out of bounds. Modules
// whose directory option or entry field differ from 0 pass their own.
// Returns kParamFound (out filled) or one of the codes above.
SInt16 LookupParamBlock(UInt32 moduleId, const UInt8* productId, UInt16 devTypeOption,
                        UInt32 dataSize, const void* data, SParamSubBlock* out,
                        UInt16 moduleOption = 0, UInt16 entryField = 0);

// Loads the container named by item 1 of string list 16060 (16061 for the
// second scanner model) from the driver folder, local domain first. Returns
// the block (from kNewPtr) and its size, or null with error set; without a
// controller: null, error untouched.
Ptr ReadParamFile(UInt32* size, SInt16* error);

// Tells the user why the container could not be loaded (the holders show
// it; the loader shows nothing): out of memory for kParamNoMemory (and for no
// load at all, without a controller), the container named as damaged for a
// file that is not one or is cut short, else the load's own error. Answers
// the code shown.
OSErr ShowParamLoadError(SInt16 error, Boolean withFilter);

class COrvelParam {
 public:
  // The first holder loads the container; later ones share it, also a
  // failed load (which is not retried while any holder lives).
  COrvelParam();
  // The last holder frees the block.
  ~COrvelParam();
  COrvelParam(const COrvelParam&) = delete;
  COrvelParam& operator=(const COrvelParam&) = delete;

  // Size and pointer mean something only when the error is 0.
  static Ptr GetData();
  static UInt32 GetDataSize();
  static SInt16 GetError();
};

// Holds the container for its scope.
class StReadParamFile {
 public:
  StReadParamFile() : param_(new COrvelParam) {}
  ~StReadParamFile() { delete param_; }
  StReadParamFile(const StReadParamFile&) = delete;
  StReadParamFile& operator=(const StReadParamFile&) = delete;

  Ptr GetData() const { return COrvelParam::GetData(); }
  UInt32 GetDataSize() const { return COrvelParam::GetDataSize(); }
  SInt16 GetError() const { return COrvelParam::GetError(); }

 private:
  COrvelParam* param_;
};
