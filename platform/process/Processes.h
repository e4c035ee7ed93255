// The Process Manager and Gestalt, as far as the driver asks them: which
// process is in front, which one is running the driver, whether two serial
// numbers name the same process, the running processes with their names,
// types and signatures, and the system version.
//
// Headless, there is no window server to say which application is in front:
// the process itself counts as the front process unless a test names another
// one with vx::SetFrontProcess.
//
// A serial number of a running process is {1, its process id}. The constants
// {0, kNoProcess}, {0, kSystemProcess} and {0, kCurrentProcess} keep the
// system's meanings; kCurrentProcess stands for the caller's own process.
#pragma once

#include <sys/types.h>

#include "platform/MacTypes.h"

struct ProcessSerialNumber {
  UInt32 highLongOfPSN;
  UInt32 lowLongOfPSN;
};

enum : UInt32 {
  kNoProcess = 0,
  kSystemProcess = 1,
  kCurrentProcess = 2,
};

enum : OSErr {
  procNotFound = -600,
  gestaltUndefSelectorErr = -5551,
};

// The serial number of the calling process. paramErr without an output.
OSErr GetCurrentProcess(ProcessSerialNumber* psn);
// The serial number of the front process. paramErr without an output.
OSErr GetFrontProcess(ProcessSerialNumber* psn);
// result is true when both name the same process. paramErr without an
// argument; procNotFound when either names no running process (kNoProcess,
// kSystemProcess, a process that has ended, an unknown form).
OSErr SameProcess(const ProcessSerialNumber* a, const ProcessSerialNumber* b, Boolean* result);

// The running processes of this user, in process id order: from {0,
// kNoProcess} the first, from a process's serial number the next one (the
// process need not be running any more). procNotFound after the last;
// paramErr without an argument.
OSErr GetNextProcess(ProcessSerialNumber* psn);

// What the Process Manager knows of a process. A process whose executable
// lies in "NAME.app/Contents/MacOS/" of a bundle is named NAME, and its type
// and signature are the "type" and "signature" keys of the bundle's manifest
// (four characters each; '????' when missing or malformed). Any other
// process is named by its executable's file name, with type and signature
// '????'.
struct ProcessInfoRec {
  UInt32 processInfoLength;
  StringPtr processName;  // optional: receives the name, length-prefixed (a Str255)
  ProcessSerialNumber processNumber;
  OSType processType;
  OSType processSignature;
};

constexpr OSType kUnknownProcessCode = Fcc("????");

// Fills info for a running process; procNotFound when it has ended, paramErr
// without an argument.
OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info);

// Selectors of Gestalt.
constexpr OSType gestaltSystemVersion = Fcc("sysv");
constexpr OSType gestaltColorMatchingVersion = Fcc("cmtc");

// gestaltSystemVersion answers the system version as 0xMMmb (0x1030 is
// 10.3.0): the one set with vx::SetSystemVersion, else the environment
// variable VELLUMIX_SYSTEM_VERSION (decimal or 0x hex), else 0x1040, a system
// of the driver's own generation. gestaltColorMatchingVersion answers 0x260:
// colour matching (LittleCMS) matches 16-bit samples, as the version that
// first matched 48-bit bitmaps did. Other selectors answer
// gestaltUndefSelectorErr. paramErr without an output.
OSErr Gestalt(OSType selector, SInt32* response);

namespace vx {

// The serial number a running process with that id has.
ProcessSerialNumber ProcessSerialNumberOf(pid_t pid);
// Names the front process (tests); null makes the caller's own process the
// front one again.
void SetFrontProcess(const ProcessSerialNumber* psn);
// Sets the system version Gestalt answers; 0 goes back to the environment
// variable or the default.
void SetSystemVersion(SInt32 version);

}  // namespace vx
