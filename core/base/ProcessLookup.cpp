/*
 * Answers whether given programs are running by stepping through the system's process list once
 * per call. Walk filters by type and signature and hands each match to a callback, whose true ends
 * the walk early; the two public functions differ only in their callbacks.
 */
#include "core/base/ProcessLookup.h"

#include <cstring>

namespace {

// The length byte is compared too, so "Scan" and "Scanner" differ at the first byte.
bool SameName(ConstStr255Param a, const Str255 b) {
  return std::memcmp(a, b, size_t{a[0]} + 1) == 0;
}

// Goes along the running processes of that type and signature, with each
// one's name, until found says it has what it looks for: true then.
template <class Found>
bool Walk(OSType type, OSType signature, Found found) {
  ProcessSerialNumber process{0, kNoProcess};
  while (GetNextProcess(&process) == noErr) {
    Str255 processName = {0};
    ProcessInfoRec info{};
    info.processInfoLength = sizeof info;
    info.processName = processName;
    // A process may quit between the two calls; it is skipped and the walk goes on.
    if (GetProcessInformation(&process, &info) != noErr) continue;
    if (info.processType != type || info.processSignature != signature) continue;
    if (found(process, processName)) return true;
  }
  return false;
}

}  // namespace

Boolean FindProcess(OSType type, OSType signature, ConstStr255Param name,
                    ProcessSerialNumber* psn) {
  if (psn) *psn = ProcessSerialNumber{0, 0};
  return Walk(type, signature, [&](const ProcessSerialNumber& process, const Str255 processName) {
    if (name && !SameName(name, processName)) return false;
    if (psn) *psn = process;
    return true;
  });
}

void FindProcesses(OSType type, OSType signature, const ConstStr255Param* names, int count,
                   bool* running) {
  // Counts usable names not yet found, so the walk can stop at 0.
  int left = 0;
  for (int i = 0; i < count; ++i) {
    running[i] = false;
    if (names[i] && names[i][0] != 0) ++left;
  }
  if (left == 0) return;
  Walk(type, signature, [&](const ProcessSerialNumber&, const Str255 processName) {
    for (int i = 0; i < count; ++i) {
      // Skipping names already found keeps a second instance from lowering left twice.
      if (running[i] || !names[i] || names[i][0] == 0 || !SameName(names[i], processName)) continue;
      running[i] = true;
      --left;
    }
    return left == 0;
  });
}
