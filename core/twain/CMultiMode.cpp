#include "core/twain/CMultiMode.h"

#include <cstdio>

OSErr CMultiMode::ObeyMultiCommand(SInt32 command, void*) {
  std::fprintf(stderr,
               "Quillect 7100R: multi-image scanning is not part of this build (command %d)\n",
               static_cast<int>(command));
  return kErrNoMultiScan;
}
