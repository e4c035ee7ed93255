// The handlers of the descriptor table's rows that couple a host-visible
// capability with the driver's internal settings.
#pragma once

#include "core/twain/Twain.h"
#include "platform/MacTypes.h"

// Installs every handler into its slot, when the store is built; stores
// built afterwards use them. A slot already filled (a test's stand-in) keeps
// what it holds.
void InstallCapHandlers();

// Runs a capability's after-set step as if the host had just set its
// current value (the pixel type's carries the colour mode along). A
// refusal throws.
void RunCapHandlerAfterSet(TW_UINT32 id);

// False for a 16-bit colour mode the scanner has no final scan for on the
// current light path (16-bit grey on the glass); the depth it needs is
// refused wherever a host or a stored record names it.
bool HasFinalScanFor(SInt32 colorMode);
