/*
 * Loads the driver's parameter container into one block shared by the whole process. The first
 * COrvelParam built calls ReadParamFile, which has LoadContainer find, check and read the file;
 * later ones only raise the count, and the last one destroyed frees the block. A failed load
 * leaves null data and any error code in sParam, and ShowParamLoadError turns such a code into a
 * message.
 */
#include "core/base/OrvelParam.h"

#include <cstring>

#include "core/base/DriverContext.h"
#include "core/base/DriverFiles.h"
#include "core/base/MemoryBlocks.h"
#include "core/base/ShowMessage.h"
#include "core/base/Values.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/files/Files.h"
#include "platform/resources/Resources.h"

namespace {

constexpr char kMagic[8] = {'V', 'X', 'I', 'P', 'P', 'D', 'E', 'F'};

// The loaded container: one per process, shared by every holder.
struct SParamState {
  CRefCount holders;
  Ptr data = nullptr;
  UInt32 size = 0;
  SInt16 error = 0;
};
SParamState sParam;

// Closes the file on every way out of the loader.
class StFile {
 public:
  SInt16 ref = 0;
  ~StFile() {
    if (ref) FSClose(ref);
  }
};

// Sets block and size only on success; the caller then owns the block.
OSErr LoadContainer(Ptr* block, UInt32* size) {
  Str255 name;
  GetIndString(name, IsSecondModel() ? kDriverNamesList2nd : kDriverNamesList, 1);
  if (name[0] == 0) return resNotFound;
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  OSErr err = kFindPrefDriverFolder(&vRefNum, &dirID, true);
  if (err != noErr) return err;
  FSSpec fileSpec;
  err = FSMakeFSSpec(vRefNum, dirID, name, &fileSpec);
  if (err != noErr) return err;
  StFile file;
  err = FSpOpenDF(&fileSpec, fsRdPerm, &file.ref);
  if (err != noErr) {
    // Keeps the StFile destructor from closing a file that was not opened.
    file.ref = 0;
    return err;
  }
  UInt8 head[16];
  long count = sizeof head;
  err = FSRead(file.ref, &count, head);
  if (err == eofErr || (err == noErr && count < long(sizeof head))) return kParamNotContainer;
  if (err != noErr) return err;
  if (std::memcmp(head, kMagic, sizeof kMagic) != 0) return kParamNotContainer;
  UInt32 declared = vx::LoadLe32(head + 12);
  // A size smaller than the header cannot be a container; one larger than
  // the file is short, and is refused before memory is taken for it.
  if (declared < kParamHeaderSize) return kParamNotContainer;
  long length = 0;
  err = GetEOF(file.ref, &length);
  if (err != noErr) return err;
  // A file of 1000 bytes that declares 1200 stops here; one that declares 900 passes, and its last
  // 100 bytes are not read.
  if (UInt64(declared) > UInt64(length)) return kParamReadFailed;
  Ptr data = kNewPtr(declared);
  if (!data) return kParamNoMemory;
  // Rewinds because the block holds the header too: the declared size counts from the start of the
  // file.
  err = SetFPos(file.ref, fsFromStart, 0);
  if (err != noErr) {
    kDisposePtr(data);
    return err;
  }
  count = long(declared);
  err = FSRead(file.ref, &count, data);
  if (err != noErr || count != long(declared)) {
    kDisposePtr(data);
    return kParamReadFailed;
  }
  *block = data;
  *size = declared;
  return noErr;
}

}  // namespace

Ptr ReadParamFile(UInt32* size, SInt16* error) {
  // Leaves error and size untouched, so the caller must set them beforehand.
  if (!ControllerHooks()) return nullptr;
  Ptr block = nullptr;
  UInt32 loaded = 0;
  OSErr err = LoadContainer(&block, &loaded);
  *error = err;
  if (err != noErr) return nullptr;
  *size = loaded;
  return block;
}

OSErr ShowParamLoadError(SInt16 error, Boolean withFilter) {
  // noErr can come with null data, as when ReadParamFile finds no ControllerHooks; it is reported
  // as short memory.
  if (error == kParamNoMemory || error == noErr) {
    ShowMessage(memFullErr, nullptr, false, withFilter);
    return memFullErr;
  }
  if (error != kParamNotContainer && error != kParamReadFailed && error != eofErr) {
    ShowMessage(error, nullptr, false, withFilter);
    return error;
  }
  Str255 name;
  GetIndString(name, IsSecondModel() ? kDriverNamesList2nd : kDriverNamesList, 1);
  ShowMessage(kErrDriverFileDamaged, name, false, withFilter);
  return kErrDriverFileDamaged;
}

COrvelParam::COrvelParam() {
  // A failed load is not retried while holders remain: they share the stored error until the count
  // drops to zero.
  if (sParam.holders.AddRef() == 1) {
    sParam.error = 0;
    sParam.data = ReadParamFile(&sParam.size, &sParam.error);
    if (!sParam.data) sParam.size = 0;
  }
}

COrvelParam::~COrvelParam() {
  if (sParam.holders.Release() > 0) return;
  sParam.holders.Clear();
  kDisposePtr(sParam.data);
  sParam.data = nullptr;
  sParam.size = 0;
  sParam.error = 0;
}

Ptr COrvelParam::GetData() { return sParam.data; }
UInt32 COrvelParam::GetDataSize() { return sParam.size; }
SInt16 COrvelParam::GetError() { return sParam.error; }
