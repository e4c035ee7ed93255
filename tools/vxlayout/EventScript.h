// The interaction vxlayout plays on a window before writing it: a small text
// of one step a line, '#' starting a comment.
//
//   click 120 40              # a click at (h, v) of the window's port
//   click 'tabs' shift        # a click in the middle of a pane
//   drag 10 10 200 90 8       # from (h, v) to (h, v) through 8 samples between
//   move 120 40 option        # the mouse to (h, v), button up, once the events
//                             # before it have come to rest
//   key "a"                   # a key: one character in quotes, or its code
//   key 0x1F code 0x7D        # with a key code
//   pump 3                    # three passes of the event pump
//   ticks 60                  # pump passes until 60 ticks have gone by
//
// Clicks, moves and keys take the modifier words cmd, shift, option and control.
// Every event is queued at once and dispatched by the next pump passes; once
// the script ends the pump runs until the queue is empty.
#pragma once

#include <string>
#include <vector>

#include "platform/MacTypes.h"
#include "platform/classlib/ClassLibTypes.h"
#include "platform/events/EventRecord.h"

class LWindow;

namespace vxlayout {

struct EventStep {
  enum Kind { Click, Drag, Move, Key, Pump, Ticks };
  Kind kind = Click;
  int line = 0;
  PaneIDT pane = 0;  // a click on a pane; 0 for a click at a point
  Point from{0, 0}, to{0, 0};
  int count = 0;  // drag samples between the ends, pump passes, ticks
  UInt8 charCode = 0, keyCode = 0;
  EventModifiers modifiers = 0;
};

// The steps of a script; false with "line N: what is wrong" in error.
bool ParseEventScript(const std::string& text, std::vector<EventStep>& steps, std::string* error);

// Plays the steps on a shown window; false with the reason when a pane is
// missing, hidden or covered, or the pump does not come to rest.
bool RunEventScript(const std::vector<EventStep>& steps, LWindow* window, std::string* error);

}  // namespace vxlayout
