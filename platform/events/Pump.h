// The pump: nothing in the kit runs unless the host, a test or a loop of the
// driver pumps. One pass of kit::Pump (after the script being played, if
// any, has played its next lines: platform/classlib/Script.h):
//   1. fires the event-loop timers that are due (each at most once);
//   2. takes at most one event from the queue and sends it to the
//      dispatcher target (CarbonEvents.h), which ends in the standard
//      handling;
//   3. gives time to the repeaters, and to the idlers when no event came;
//   4. runs an update pass: every visible window with pending refreshes is
//      redrawn (LWindow::UpdatePort).
// A pass reads the clock once, so on the virtual clock it lasts a tick.
//
// All kit state lives in one session (windows, queue, timeline, handlers,
// timers, registrar, commanders, periodicals, alerts). Only the thread that
// holds the cooperative threads' baton touches it; there are no locks.
#pragma once

#include "platform/MacTypes.h"

namespace kit {

// One pass; true when it dispatched an event.
bool Pump();

// A loop that waits for the person (a modal dialog) calls this when a pass
// found nothing to do, so it sleeps instead of spinning: it returns when an
// event is queued (at once when one is), when the next event-loop timer
// falls due, or after maxTicks. With the front end open it waits in real
// time and wakes on the person's input, even when the clock is virtual (the
// emulator's scans); otherwise it is a Delay. A virtual clock moves on by
// the wait either way.
void WaitForEvent(UInt32 maxTicks);

// After this many passes in a row with no event and no answered alert, the
// pump throws kit::Starved. 0 (the product's setting: a host may idle for
// ever) turns the check off; kit::TestSession sets 10,000.
void SetStarvationLimit(int passes);
int StarvationLimit();

// Closes every window still open (deleting its class-library object) and
// starts a new session: empty queue and timeline, no handlers or timers, an
// empty registrar, no commanders, no periodicals, the product's responder,
// no recorded alerts.
void ResetSession();

}  // namespace kit
