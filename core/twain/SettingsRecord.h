// The layout of the capability record of the settings file: which
// capability each field holds and how it is stored. The controller's record
// and the model controller's extension are walked through the same helpers.
#pragma once

#include <cstddef>

#include "core/twain/Twain.h"
#include "platform/MacTypes.h"
#include "platform/files/Files.h"

namespace vx::settings {

constexpr UInt32 kRecordMagic = Fcc("SCDT");
constexpr UInt32 kRecordVersion = 16;

// The source profile: item 5 of the driver's file names.
constexpr SInt16 kSourceProfileItem = 5;

struct SField {
  enum Kind : UInt8 {
    kWord,      // 32-bit, big-endian (fixed-point words too: whole part first)
    kFileSpec,  // 70 bytes: volume 16-bit, folder 32-bit, then the name
    kProfile,   // 640 bytes: two names as they are, the header as in a profile file
  };
  UInt32 offset;
  TW_UINT32 capId;
  Kind kind;

  UInt32 Size() const { return kind == kWord ? 4 : kind == kFileSpec ? 70 : 640; }
};

// The controller's record, in the order the load sets them.
extern const SField kBaseFields[];
extern const size_t kBaseFieldCount;

// From the store into the record (host order).
void FillFields(UInt8* record, const SField* fields, size_t count);
// From the record (host order) into the store; a refused value throws.
void TakeFields(const UInt8* record, const SField* fields, size_t count);
// Host order to the file's (toStored) or back.
void SwapFields(UInt8* record, const SField* fields, size_t count, bool toStored);
// Clamps a stored file record's name to its field; false when the name would
// leave its folder.
bool SafeFileSpec(FSSpec* fileSpec);

}  // namespace vx::settings
