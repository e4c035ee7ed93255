/*
 * Fills fixed records with numbers from small text files of the driver folder, and bends levels
 * already read by a gamma curve. Both readers work alike: CThresholdText loads the text,
 * GetStrToValue takes one number per call while it cuts the buffer and moves the caller's cursor,
 * and Reading turns exceptions into a code.
 */
#include "core/base/ThresholdFiles.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/BundleResources.h"
#include "core/base/DriverFiles.h"
#include "platform/classlib/LException.h"
#include "platform/files/Files.h"
#include "platform/resources/Resources.h"

namespace {

// Only the start of a threshold file is read.
constexpr long kThresholdTextBytes = 255;

// The first bytes of a file of the driver folder, as a text ended by a zero.
class CThresholdText {
 public:
  // Throws LException with the file system's code.
  CThresholdText(SInt16 item, Boolean localFirst) {
    StCurResAndSetVXResFile frameworkResources;  // the file names and the driver folder's
    Str255 name;
    GetIndString(name, kThresholdFileList, item);
    if (name[0] == 0) throw LException(resNotFound);
    SInt16 vRefNum = 0;
    SInt32 dirID = 0;
    ThrowIfOSErr_(kFindPrefDriverFolder(&vRefNum, &dirID, localFirst));
    FSSpec fileSpec;
    ThrowIfOSErr_(FSMakeFSSpec(vRefNum, dirID, name, &fileSpec));
    SInt16 refNum = 0;
    ThrowIfOSErr_(FSpOpenDF(&fileSpec, fsRdPerm, &refNum));
    long count = kThresholdTextBytes;
    OSErr err = FSRead(refNum, &count, text_);
    FSClose(refNum);
    // A file shorter than 255 bytes ends in eofErr, with count holding the bytes that did arrive,
    // so this is no failure.
    if (err != noErr && err != eofErr) throw LException(err);
    text_[count < 0 ? 0 : count] = '\0';
  }
  char* Text() { return text_; }

 private:
  char text_[kThresholdTextBytes + 1] = {};
};

// The code of a reading failure.
template <typename Read>
OSErr Reading(Read read) {
  try {
    read();
    return noErr;
  } catch (const LException& e) {
    // An exception carrying code 0 would look like success to the caller, so it becomes
    // memFullErr.
    return e.GetErrorCode() != noErr ? static_cast<OSErr>(e.GetErrorCode()) : OSErr{memFullErr};
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

}  // namespace

void Create_GammaThreshold(STHRESHOLD_DATA& record, double gamma) {
  double exponent = 1.0 / gamma;
  for (int i = 2; i <= 10; ++i) {
    // With gamma 2 the exponent is 0.5, so level 64 gives 255 x 0.501 = 127.7 and is stored as
    // 127.
    double y = 255.0 * std::pow(record.level[i] / 255.0, exponent);
    // A negative gamma makes level 0 infinite; such a result is stored as 0.
    record.level[i] = std::isfinite(y) && y > 0 ? static_cast<UInt8>(std::fmin(y, 255.0)) : 0;
  }
}

SInt32 GetStrToValue(char*& cursor) {
  if (!cursor || *cursor == '\0') throw LException(fnfErr);
  char* end = std::strchr(cursor, '\r');
  // strtol skips a carriage return as white space, so without this cut an empty line would yield
  // the next line's number. With it, an empty line gives 0.
  if (end) *end = '\0';
  long value = std::strtol(cursor, nullptr, 10);
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  cursor = end ? end + 1 : nullptr;
  if (value == -1) throw LException(fnfErr);
  return static_cast<SInt32>(value);
}

OSErr GetFileThreshold(STHRESHOLD_DATA* record) {
  if (!record) return paramErr;
  std::memset(record, 0, sizeof *record);
  OSErr err = Reading([&] {
    CThresholdText file(kBlockThresholdItem, true);
    char* cursor = file.Text();
    for (UInt8& level : record->level) level = static_cast<UInt8>(GetStrToValue(cursor));
  });
  if (err != noErr) return err;
  // The user's own levels, as far as the override file holds them.
  Reading([&] {
    // The result of this second reading is dropped, so a file with only two values changes
    // level[2] and level[3] and the call still succeeds.
    CThresholdText file(kUserThresholdItem, false);
    char* cursor = file.Text();
    for (int i = 2; i <= 5; ++i) record->level[i] = static_cast<UInt8>(GetStrToValue(cursor));
  });
  return noErr;
}

OSErr GetBinalizeData(SBinalizeThrData* record) {
  if (!record) return paramErr;
  std::memset(record, 0, sizeof *record);
  return Reading([&] {
    CThresholdText file(kBinarizeThresholdItem, true);
    char* cursor = file.Text();
    for (SInt32& value : record->value) value = GetStrToValue(cursor);
  });
}
