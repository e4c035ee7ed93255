// The handlers of the descriptor table's rows that couple a host-visible
// capability with the driver's internal settings.
#pragma once

#include "core/twain/Twain.h"

// Installs every handler into its slot, when the store is built; stores
// built afterwards use them. A slot already filled (a test's stand-in) keeps
// what it holds.
void InstallCapHandlers();

// Runs a capability's after-set step as if the host had just set its
// current value (the pixel type's carries the colour mode along). A
// refusal throws.
void RunCapHandlerAfterSet(TW_UINT32 id);
