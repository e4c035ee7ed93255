// Injection: what a user would do, as events in the queue and samples of
// the mouse timeline (see Events.h). Points are global.
#pragma once

#include <vector>

#include "platform/MacTypes.h"
#include "platform/events/EventRecord.h"
#include "platform/windowmgr/Windows.h"

namespace kit {

// One moment of the mouse: where it is, whether its button is down, the
// modifier keys and the key codes held (for GetKeys).
struct MouseSample {
  Point where{0, 0};
  bool down = false;
  EventModifiers modifiers = 0;
  std::vector<UInt8> keys;
};

namespace Input {

// A mouse-down event; the samples that follow it are its own.
void MouseDown(Point where, SInt16 clickCount = 1, EventModifiers modifiers = 0);
void MouseUp(Point where, EventModifiers modifiers = 0);
// A key-down event: the character in the message's low byte, the key code
// in the next.
void Key(char charCode, UInt8 keyCode, EventModifiers modifiers = 0);
void AutoKey(char charCode, UInt8 keyCode, EventModifiers modifiers = 0);
// An activate (or deactivate) event for a window.
void Activate(WindowRef window, bool active);
// The mouse goes to `where` at once with its button up, as a person moving
// it between clicks: idle passes, cursor adjustment and GetMouse read it.
// Samples already queued still play after it.
void MoveTo(Point where, EventModifiers modifiers = 0);
// Appends samples to the timeline.
void Samples(const std::vector<MouseSample>& samples);
// A mouse-down at p, then the samples [down at p, up at p].
void Click(Point p, EventModifiers modifiers = 0);
// A mouse-down at from, then samples down at from, at `steps` points evenly
// between, down at to, and up at to.
void Drag(Point from, Point to, int steps, EventModifiers modifiers = 0);

}  // namespace Input

// The timeline's current sample.
MouseSample CurrentMouse();

}  // namespace kit
