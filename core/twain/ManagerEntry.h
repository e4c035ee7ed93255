// Where a source finds the source manager's DSM_Entry for its notifications.
// Header-only, so the data source tests' stand-in framework finds the manager
// exactly as the protocol layer does.
#pragma once

#include <dlfcn.h>

#include "core/twain/Twain.h"

// The manager's entry: first among the process's global symbols (a host that
// links the manager, or loaded it with RTLD_GLOBAL), then in the manager's
// library already loaded by the host with RTLD_LOCAL, which leaves it out of
// the global symbols. Never loads the library itself. Null when the host has
// no manager.
inline DSMENTRYPROC FindManagerEntry() {
  if (void* entry = dlsym(RTLD_DEFAULT, "DSM_Entry")) return reinterpret_cast<DSMENTRYPROC>(entry);
  for (const char* name : {"libtwaindsm.so.2", "libtwaindsm.so"}) {
    void* library = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (!library) continue;
    void* entry = dlsym(library, "DSM_Entry");
    // The host's own reference keeps the library loaded after this one goes.
    dlclose(library);
    if (entry) return reinterpret_cast<DSMENTRYPROC>(entry);
  }
  return nullptr;
}
