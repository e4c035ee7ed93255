// The parameter database: read access to the parameter files of the driver
// folder (colour masking, first-gamma tables and base-gamma records per
// light path and film type). A record is found by key among the registered
// descriptors; its file is loaded on demand into one of two cache slots and
// converted from the file's big-endian order to host order once per load.
//
// There is one current database (sCurrentDB). Pointers it returns stay valid
// until the next lookup that loads a file into the same slot, and converted
// masking until the next converted lookup. Used from the main thread and the
// cooperative scan threads, which never run at once.
#pragma once

#include <string>
#include <vector>

#include "platform/MacTypes.h"

// Record types: which key fields must equal the descriptor's.
enum : UInt32 {
  kPDBMatchId = 0x10000001,
  kPDBMatchIdMode = 0x10000003,
  kPDBMatchIdValue = 0x10000005,
  kPDBMatchIdModeValue = 0x10000007,
};

// Kinds of record (flag bits of descriptors and keys).
enum : UInt32 {
  kPDBMasking1 = 0x1,          // first masking set, as stored
  kPDBMasking1Device = 0x2,    // first masking set, in the scanner's fixed-point form
  kPDBGamma1 = 0x8,            // first-gamma tables
  kPDBMasking2 = 0x10,
  kPDBMasking2Device = 0x20,
  kPDBGamma2 = 0x80,
  kPDBBaseRecord = 0x10000,    // the 128-byte base-gamma (winding) record, slot B
};

// Element layout of a record: converted to host order as 16- or 32-bit
// elements, or left as bytes.
enum : UInt32 {
  kPDBSwapNone = 0,
  kPDBSwap16 = 1,
  kPDBSwap32 = 2,
};

constexpr int kMaskingCoefficients = 27;
constexpr UInt32 kMaskingRecordSize = 56;  // 27 coefficients and the divisor
constexpr UInt16 kMaskingOne = 8192;        // 1.0 in the scanner's form
constexpr UInt32 kBaseRecordSize = 128;

struct SPDBDesc {
  UInt32 type = 0;
  SInt16 id = 0;     // light path: 0 reflective, 1 film
  UInt32 value = 0;  // colour selector: 1 grey, 2 colour
  UInt8 mode = 0;    // film type flag
  UInt32 flags = 0;
  Str63 fileName = {0};
  UInt32 offset = 0;
  UInt32 size = 0;
  UInt32 swap = kPDBSwapNone;
};

struct SPDBHeader {
  UInt32 type = 0;  // not compared
  SInt16 id = 0;
  UInt32 value = 0;
  UInt8 mode = 0;
  UInt32 flags = 0;
};

class CParamDB {
 public:
  // Replaces the current database and finds the driver folder (local
  // domain first).
  CParamDB();
  ~CParamDB();
  CParamDB(const CParamDB&) = delete;
  CParamDB& operator=(const CParamDB&) = delete;

  static CParamDB* GetDB() { return sCurrentDB; }

  void AddData(const SPDBDesc& desc);
  // The record, or null: no descriptor, a file that cannot be read, a
  // record that does not lie inside its file, or masking that cannot be
  // converted (divisor 0, or a quotient the scanner's form cannot hold).
  void* GetData(const SPDBHeader& key);

  // The scanner's sign-and-magnitude form of the 27 coefficients of a
  // host-order masking record: false (out untouched) when it cannot hold them.
  static bool ConvertMasking(const SInt16* record, UInt16* out);

 private:
  struct SLoaded {
    std::string name;
    Ptr data = nullptr;
    UInt32 size = 0;
  };
  bool LoadParamFile(const SPDBDesc& desc, SLoaded* slot);
  void DoSwap(const std::string& name, Ptr buffer, UInt32 size);

  SInt16 vRefNum_ = 0;
  SInt32 dirID_ = 0;
  OSErr folderError_ = noErr;
  std::vector<SPDBDesc> descs_;
  UInt16 masking_[kMaskingCoefficients] = {};
  SLoaded slotA_;
  SLoaded slotB_;
  std::vector<SLoaded> loaded_;

  static CParamDB* sCurrentDB;
};

// Makes the scan-parameter database current and registers the driver's 19
// descriptors, their files named by string list 16060; the framework's
// resources must be current.
CParamDB* MakeScanParamDB();
