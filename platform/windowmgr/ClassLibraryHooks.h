// The kit's calls up into the class library. The toolbox layers sit below
// the class library, yet at a few points they must reach its objects: a
// control asks its pane where it lies, an alert has the windows activated
// anew, the pump gives the periodicals time, has the cursor adjusted and the
// windows redrawn, an event ends in the standard handling, a session that
// ends lets go of the class library's defaults, and the product's responder
// answers a dialog.
//
// The class library fills the table once, when the platform library loads
// (classlib/KitHooks.cpp), before anything can pump or make a control; the
// kit calls the members without checking them. The table is module state of
// the platform library, set once and only read after that.
#pragma once

#include "platform/MacTypes.h"
#include "platform/events/EventRecord.h"
#include "platform/windowmgr/Controls.h"

class LWindow;

namespace kit {

struct ClassLibraryHooks {
  // A control's pane: its window (null while it is in none) and its frame in
  // its local coordinates.
  WindowRef (*paneWindow)(LControlPane* pane) = nullptr;
  void (*paneFrame)(LControlPane* pane, Rect& frame) = nullptr;
  // The control under a global point in a window, or null.
  ControlRef (*controlAt)(WindowRef window, Point globalPoint) = nullptr;
  // Activates and deactivates the class library's windows by the desktop's
  // rule (an alert came or went).
  void (*updateActivation)() = nullptr;
  // A pump pass: time for the repeaters, for the idlers when no event came,
  // then the update pass over the visible windows.
  void (*devoteTimeToRepeaters)(const EventRecord& event) = nullptr;
  void (*devoteTimeToIdlers)(const EventRecord& event) = nullptr;
  // Then the window under the mouse sets the cursor, before the update pass.
  void (*adjustCursor)() = nullptr;
  void (*updateWindows)() = nullptr;
  // The standard handling of an event record, and the default action of a
  // title-bar click that no handler took.
  void (*handleStandardEvent)(const EventRecord& event) = nullptr;
  OSStatus (*handleWindowRegionClick)(WindowRef window, UInt32 kind,
                                      const EventRecord& event) = nullptr;
  // The standard handling of the control-draw and control-track events.
  OSStatus (*handleStandardControlEvent)(EventRef event) = nullptr;
  // A session ends: what the class library keeps outside it goes too.
  void (*sessionEnding)() = nullptr;
  // The product's answer to a modal dialog that no person can answer: the
  // pane id of the button pressed, or kCloseDialog (Responder.h).
  SInt32 (*answerDialogAlone)(LWindow* dialog) = nullptr;

  // A pass begins: the script being played plays its next lines.
  void (*playScript)() = nullptr;
};

void SetClassLibraryHooks(const ClassLibraryHooks& hooks);
const ClassLibraryHooks& ClassLibrary();

}  // namespace kit
