// Finding a running process by its type, signature and name.
#pragma once

#include "platform/MacTypes.h"
#include "platform/process/Processes.h"

// True, with its serial number in psn, for the first running process of that
// type and signature (and, when name is given, exactly that name: case and
// diacritics count). psn is zero otherwise.
Boolean FindProcess(OSType type, OSType signature, ConstStr255Param name, ProcessSerialNumber* psn);

// For each of count names, whether a process of that type and signature and
// exactly that name runs, in running[i]; a null or empty name never runs.
// One walk over the processes answers them all.
void FindProcesses(OSType type, OSType signature, const ConstStr255Param* names, int count,
                   bool* running);
