// The front end's state, private to platform/display.
#pragma once

#include <SDL.h>

#include <map>
#include <string>
#include <vector>

#include "platform/MacTypes.h"
#include "platform/events/EventRecord.h"
#include "platform/windowmgr/Windows.h"

namespace kit::display {

// A kit window shown as a real one.
struct Shown {
  SDL_Window* window = nullptr;
  Uint32 id = 0;
  Rect content{0, 0, 0, 0};  // the kit's content bounds, as last applied
  std::string title;
  bool mapped = false;
  bool whole = true;            // the next upload is the whole window
  std::vector<SDL_Rect> drawn;  // what update passes drew since (port coordinates)
};

struct FrontState {
  bool open = false;
  bool reported = false;  // a display that failed to open was reported once
  Point origin{0, 0};     // the real screen's point of the kit's global (0, 0)
  std::map<WindowRef, Shown> shown;
  std::vector<WindowRef> stack;  // visible, front to back, as last raised
  bool restack = false;
  std::vector<WindowRef> closeRequests;

  // The person's mouse as the events read so far tell it (global).
  Point mouse{0, 0};
  bool down = false;
  Uint32 lastTrackFrame = 0;
  // Keyboard focus left every window of the driver: its windows are
  // deactivated until it comes back.
  bool suspended = false;
  bool focusLost = false;
  // The open popup menu (outside the kit's window list), shown above all.
  WindowRef menu = nullptr;
  Shown menuShown;
  // Cursors made so far, by the kit's cursor number, with the image's serial
  // they were made from; and the one set now (-1: none yet).
  std::map<SInt32, std::pair<unsigned, SDL_Cursor*>> cursors;
  SInt32 cursorShown = -1;

  // The key whose text is on its way (text events carry no key).
  UInt8 textKeyCode = 0;
  EventModifiers textModifiers = 0;
  bool textRepeat = false;
};

FrontState& Front();

// Moves the display's events into the kit: input into the queue, window
// changes into the state above. Waits up to waitMs for the first one.
void ReadInput(Uint32 waitMs);
// Uploads what the window needs (all of it, or the drawn rectangles).
void Upload(WindowRef window, Shown& shown);
// Where a kit content rectangle's top left lies on the real screen.
Point RealPosition(const Rect& content);

// Raises the menu's window above the others again.
void RaiseMenu();
// Frees the cursors and the menu's window (the display is closing).
void FreeMenuAndCursors();

}  // namespace kit::display
