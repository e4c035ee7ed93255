// Module state: the class library's table, set once when the platform
// library loads and read from then on.

#include "platform/windowmgr/ClassLibraryHooks.h"

namespace kit {
namespace {

ClassLibraryHooks gHooks;

}  // namespace

void SetClassLibraryHooks(const ClassLibraryHooks& hooks) { gHooks = hooks; }

const ClassLibraryHooks& ClassLibrary() { return gHooks; }

}  // namespace kit
