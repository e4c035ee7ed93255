// The front end on a real display: a thin layer beside the interface kit,
// built as a module of its own (libvxdisplay.so) that the kit loads when a
// display is wanted and reaches only through its table
// (platform/events/FrontEnd.h). This is what the table's entries do.
//
// The kit stays the one model of windows, pixels and events. When a display
// is there (DISPLAY or WAYLAND_DISPLAY set) and VELLUMIX_DISPLAY is not
// "off", the front end opens on the first pump pass that finds a visible
// window, and from then on:
//   - every visible kit window is a real top-level window of the same content
//     size and title, at its global position (the kit's screen below the menu
//     bar mapped onto the real screen's work area, centred when smaller),
//     stacked in the kit's order;
//   - each pump pass reads the person's mouse, wheel and keys into the kit's
//     event queue (global points, real ticks) and then uploads what the
//     update pass drew (only its rectangles);
//   - tracking loops (StillDown, Button, WaitMouseUp) follow the real mouse
//     once the scripted timeline is used up;
//   - a window closed from the desktop closes as its close box would (a
//     window without one is sent Escape, which cancels a dialog);
//   - with the product's responder, a standard alert is drawn in the kit's
//     alert window and waits for the person.
// Without a display nothing here does anything and no connection is made.
//
// Everything here is called by the baton holder only, like the rest of the
// kit; the display connection is used from whichever thread holds it.
#pragma once

#include <string>

#include "platform/MacTypes.h"
#include "platform/events/FrontEnd.h"
#include "platform/windowmgr/Windows.h"

namespace kit {
struct AlertRecord;
struct MouseSample;
}  // namespace kit

namespace kit::display {

// Opens the front end when wanted; true when it is open. A display that
// cannot be reached is reported once on stderr and the kit stays headless
// (no later call tries again).
bool Open();
bool IsOpen();
// Destroys every real window and closes the connection; the kit's windows
// stay as they are.
void Close();

// Called by the kit.
// A pump pass begins: opens the front end if wanted and a window is visible,
// then moves the person's input into the queue.
void BeginPass();
// A pump pass ends: reconciles the real windows with the kit's and uploads
// what was drawn.
void EndPass();
// An update pass redrew this part of a window (port coordinates).
void NoteDrawn(WindowRef window, RgnHandle region);
// The kit's window is going away.
void Forget(WindowRef window);
// The session is being replaced: every real window goes.
void ForgetAll();
// A modal loop's pause: waits up to ms for the person's input and moves
// what came into the queue. Returns at once when the front end is not open.
void WaitInput(UInt32 ms);
// A tracking loop's step once the scripted timeline is empty: reads the
// person's input and fills the current sample. False when the front end is
// not open (the timeline's rule applies).
bool StepMouse(MouseSample& mouse);
// Shows the alert in its window (the kit's alert-class window, already
// frontmost), sized to its text, and waits for the person: a click on a
// button, Return or Enter (the default), Escape or Command-period (cancel),
// or the desktop's close button (cancel, else the default). Events for
// other windows are swallowed, as a modal alert does; their update passes
// go on. filter runs on every pass of the wait, as the modal loop runs it
// with a null event, and may answer. 0 when the front end is not open.
SInt16 RunAlert(WindowRef window, const AlertRecord& alert, AlertFilter filter, void* context);

// The popup menu's window (the kit's, outside its window list): made when
// new, placed at its global bounds without decorations, focus or a place in
// the taskbar, above every other window, and uploaded whole. The person's
// mouse over it reaches the kit in global points as over any window.
void PresentMenu(WindowRef menu);
// The menu is done with: its window goes.
void CloseMenu();
// The kit's cursor (kit::CurrentCursor) changed: its image becomes the
// cursor of every window, made once per image and kept until closing.
void CursorChanged();

// A thread other than the one that opened the front end is ending (the
// source's pump thread): what the display layer kept for it is freed.
void ThreadEnds();

// For tests and tools.
// The real window that shows a kit window: its X11 id (0 when none, or not
// on X11).
unsigned long NativeWindow(WindowRef window);
// Where the kit's global (0, 0) lies on the real screen.
Point ScreenOrigin();
// Waits until the display has taken every request (so a reader on another
// connection sees the pixels).
void Sync();
// Time spent uploading, for the benchmark: presents the whole window (true)
// or only what was noted drawn.
void PresentNow(WindowRef window, bool whole);

}  // namespace kit::display
