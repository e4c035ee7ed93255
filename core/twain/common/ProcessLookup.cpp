#include "core/twain/common/ProcessLookup.h"

#include <cstring>

Boolean FindProcess(OSType type, OSType signature, ConstStr255Param name,
                    ProcessSerialNumber* psn) {
  if (psn) *psn = ProcessSerialNumber{0, 0};
  ProcessSerialNumber process{0, kNoProcess};
  while (GetNextProcess(&process) == noErr) {
    Str255 processName = {0};
    ProcessInfoRec info{};
    info.processInfoLength = sizeof info;
    info.processName = processName;
    if (GetProcessInformation(&process, &info) != noErr) continue;
    if (info.processType != type || info.processSignature != signature) continue;
    if (name && std::memcmp(name, processName, size_t{name[0]} + 1) != 0) continue;
    if (psn) *psn = process;
    return true;
  }
  return false;
}
