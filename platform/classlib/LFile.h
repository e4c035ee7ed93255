// A file of the class library: its file record and the reference numbers of
// its data and resource forks (-1 while closed). Errors of the file calls
// are thrown as LException with the file system's code. The destructor
// closes both forks and ignores their errors.
//
// A data fork is the file itself; a resource fork is the sidecar file the
// resource layer keeps beside it (platform/files/Files.h).
#pragma once

#include "platform/MacTypes.h"
#include "platform/classlib/LException.h"
#include "platform/files/Files.h"

class LFile {
 public:
  LFile();
  explicit LFile(const FSSpec& fileSpec);
  virtual ~LFile();
  LFile(const LFile&) = delete;
  LFile& operator=(const LFile&) = delete;

  void GetSpecifier(FSSpec& fileSpec) const { fileSpec = mMacFileSpec; }
  // Names another file; the forks of the old one are closed first.
  virtual void SetSpecifier(const FSSpec& fileSpec);

  // Creates the file with an empty resource fork, or only its data fork.
  // Creator, type and script have no meaning here.
  virtual void CreateNewFile(OSType creator, OSType fileType, SInt16 scriptCode);
  virtual void CreateNewDataFile(OSType creator, OSType fileType, SInt16 scriptCode);

  // Opens the data fork with a permission of Files.h: its reference number.
  // An open fork gives its number again.
  virtual SInt16 OpenDataFork(SInt16 permission);
  // Closes the data fork when it is open.
  virtual void CloseDataFork();
  // A new handle holding the whole data fork.
  virtual Handle ReadDataFork();
  // Replaces the data fork's contents with count bytes: the bytes written.
  virtual SInt32 WriteDataFork(const void* buffer, SInt32 count);

  virtual SInt16 OpenResourceFork(SInt16 permission);
  virtual void CloseResourceFork();

  SInt16 GetDataForkRefNum() const { return mDataForkRefNum; }
  SInt16 GetResourceForkRefNum() const { return mResourceForkRefNum; }

 protected:
  FSSpec mMacFileSpec{};
  SInt16 mDataForkRefNum = -1;
  SInt16 mResourceForkRefNum = -1;
};
