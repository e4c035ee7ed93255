// The Event Manager: one queue of injected events, read as event records,
// and the mouse timeline that "while the button is down" loops poll.
//
// Every event in the queue is consumed once, whether it is taken here as an
// event record or by ReceiveNextEvent (CarbonEvents.h). Events that have no
// record form (custom classes) are skipped by these calls and stay queued.
//
// The mouse timeline is a list of samples (global point, button, modifiers,
// keys held) that tests script with kit::Input. Button, StillDown and
// WaitMouseUp step to the next sample; GetMouse reads the current one. When
// the button goes up a mouse-up event is queued (WaitMouseUp takes it
// itself); after the last sample the button is up. Taking a mouse-down event
// from the queue makes its own samples the next ones, so every tracking loop
// ends after a known number of passes.
#pragma once

#include "platform/MacTypes.h"
#include "platform/events/EventRecord.h"
#include "platform/windowmgr/Ports.h"

using EventMask = UInt16;

enum : EventMask {
  mDownMask = 0x0002,
  mUpMask = 0x0004,
  keyDownMask = 0x0008,
  keyUpMask = 0x0010,
  autoKeyMask = 0x0020,
  updateMask = 0x0040,
  activMask = 0x0100,
  highLevelEventMask = 0x0400,
  osMask = 0x8000,
  everyEvent = 0xFFFF,
};

// Key events: the character in the low byte of the message, the key code in
// the next.
enum : UInt32 { charCodeMask = 0x000000FF, keyCodeMask = 0x0000FF00 };

using KeyMap = UInt32[4];  // bit k of the 16 bytes (byte k/8, bit k%8): key code k held

// The first queued event that the mask accepts, removed; with none, waits
// sleepTicks (the virtual clock advances by them) and answers a null event
// (false). The mouse region is ignored.
Boolean WaitNextEvent(EventMask mask, EventRecord* event, UInt32 sleepTicks, RgnHandle mouseRgn);
Boolean GetNextEvent(EventMask mask, EventRecord* event);
// As GetNextEvent, but the event stays queued.
Boolean EventAvail(EventMask mask, EventRecord* event);
// Removes the events of whichMask, up to the first event of stopMask.
void FlushEvents(EventMask whichMask, EventMask stopMask);

// The ticks between two changes of a blinking caret.
UInt32 GetCaretTime();
// The system beep; the kit only counts it (kit::Beeps).
void SysBeep(SInt16 duration);

Boolean Button();
Boolean StillDown();
Boolean WaitMouseUp();
// The current sample, in the current port's coordinates.
void GetMouse(Point* mouseLoc);
void GetKeys(KeyMap keys);
UInt32 GetCurrentKeyModifiers();

namespace kit {

// Beeps so far.
long Beeps();

}  // namespace kit

// The most ticks between the two clicks of a double click.
UInt32 GetDblTime();
