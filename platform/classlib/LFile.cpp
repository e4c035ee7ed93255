/*
 * Wraps the file calls for one file and remembers which forks are open. The opening calls store a
 * reference number, reading and writing the data fork use it, and the closing calls reset it to
 * -1. OpenDataFork must therefore come before ReadDataFork or WriteDataFork.
 */
#include "platform/classlib/LFile.h"

#include <cstring>

#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"

LFile::LFile() = default;

LFile::LFile(const FSSpec& fileSpec) : mMacFileSpec(fileSpec) {}

// An exception must not leave a destructor. The two separate try blocks let the resource fork be
// closed even when closing the data fork fails.
LFile::~LFile() {
  try {
    CloseDataFork();
  } catch (const LException&) {
  }
  try {
    CloseResourceFork();
  } catch (const LException&) {
  }
}

void LFile::SetSpecifier(const FSSpec& fileSpec) {
  // When this throws, the old file stays named and its resource fork stays as it was.
  CloseDataFork();
  CloseResourceFork();
  mMacFileSpec = fileSpec;
}

void LFile::CreateNewFile(OSType creator, OSType fileType, SInt16 scriptCode) {
  FSpCreateResFile(&mMacFileSpec, creator, fileType, scriptCode);
  ThrowIfOSErr_(ResError());
}

void LFile::CreateNewDataFile(OSType creator, OSType fileType, SInt16 scriptCode) {
  ThrowIfOSErr_(FSpCreate(&mMacFileSpec, creator, fileType, scriptCode));
}

SInt16 LFile::OpenDataFork(SInt16 permission) {
  // A fork that is already open keeps the permission it was opened with; the one asked for now is
  // not looked at.
  if (mDataForkRefNum != -1) return mDataForkRefNum;
  SInt16 refNum = 0;
  ThrowIfOSErr_(FSpOpenDF(&mMacFileSpec, SInt8(permission), &refNum));
  mDataForkRefNum = refNum;
  return refNum;
}

void LFile::CloseDataFork() {
  if (mDataForkRefNum == -1) return;
  OSErr err = FSClose(mDataForkRefNum);
  // Reset before the error is thrown, so a later close does not close the same number twice.
  mDataForkRefNum = -1;
  ThrowIfOSErr_(err);
}

Handle LFile::ReadDataFork() {
  long length = 0;
  ThrowIfOSErr_(GetEOF(mDataForkRefNum, &length));
  Handle h = NewHandle(length);
  ThrowIfMemFail_(h);
  OSErr err = SetFPos(mDataForkRefNum, fsFromStart, 0);
  if (err == noErr) {
    HLock(h);
    err = FSRead(mDataForkRefNum, &length, *h);
    HUnlock(h);
  }
  if (err != noErr) {
    // The handle belongs to the caller only on success, so it is disposed of before the throw.
    DisposeHandle(h);
    ThrowOSErr_(err);
  }
  return h;
}

SInt32 LFile::WriteDataFork(const void* buffer, SInt32 count) {
  long written = count;
  ThrowIfOSErr_(SetFPos(mDataForkRefNum, fsFromStart, 0));
  // The fork ends after what was written, even when the write failed.
  OSErr err = FSWrite(mDataForkRefNum, &written, buffer);
  // Cuts off what is left of longer old contents: 40 bytes written over 100 leave a fork of 40. An
  // error of the write is reported ahead of one from this call.
  OSErr eofErr = SetEOF(mDataForkRefNum, written);
  ThrowIfOSErr_(err != noErr ? err : eofErr);
  return SInt32(written);
}

SInt16 LFile::OpenResourceFork(SInt16 permission) {
  if (mResourceForkRefNum != -1) return mResourceForkRefNum;
  SInt16 refNum = FSpOpenResFile(&mMacFileSpec, SInt8(permission));
  // The resource error is preferred; when there is none, the failed open is reported as a missing
  // file.
  if (refNum == -1) ThrowOSErr_(ResError() != noErr ? ResError() : OSErr(fnfErr));
  mResourceForkRefNum = refNum;
  return refNum;
}

void LFile::CloseResourceFork() {
  if (mResourceForkRefNum == -1) return;
  CloseResFile(mResourceForkRefNum);
  mResourceForkRefNum = -1;
}
