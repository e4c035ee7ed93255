// The source's own pump, for hosts that send no events.
//
// A host that sends MSG_PROCESSEVENT drives the interface kit's pump (each
// pass also reads the display and presents). Most hosts on Linux never do:
// they wait for a notification. So from enabling to disabling (or closing)
// the source keeps a thread of its own that, while the user interface or a
// modal window of the driver is up and no host event has come for 50 ms,
// runs one pump pass at a time: it takes the baton for each pass and gives
// it back between passes, so the host's triplets are served between passes
// and nothing of the kit is touched without the baton (platform/threads).
#pragma once

namespace tpm {

// Starts the thread when it is not running; called with the baton held.
void StartSourcePump();
// Ends the thread and waits for it (when called from the thread itself, it
// ends after the pass it is in). Called with the baton held.
void StopSourcePump();
bool IsSourcePumpRunning();
// The host sent an event: the host pumps for the next while.
void NoteHostEvent();

}  // namespace tpm
