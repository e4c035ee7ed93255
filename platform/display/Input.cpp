// The person's input: the display's events become the kit's, in global
// coordinates and on the real clock's ticks.

#include "platform/events/Input.h"

#include <algorithm>
#include <cctype>

#include "platform/display/Display.h"
#include "platform/display/DisplayInternal.h"
#include "platform/display/Keys.h"
#include "platform/events/Session.h"
#include "platform/time/Ticks.h"

namespace kit::display {

namespace {

WindowRef KitWindowOf(Uint32 windowID) {
  FrontState& f = Front();
  for (auto& [w, s] : f.shown)
    if (s.id == windowID) return w;
  return f.menu && f.menuShown.id == windowID ? f.menu : nullptr;
}

Point GlobalOf(WindowRef w, int x, int y) {
  return {static_cast<SInt16>(w->content.top + y), static_cast<SInt16>(w->content.left + x)};
}

EventModifiers CurrentModifiers() { return ModifiersOf(SDL_GetModState()); }

template <typename T>
void Put(OpaqueEventRef* e, EventParamName name, EventParamType type, const T& value) {
  SetEventParameter(e, name, type, sizeof value, &value);
}

// Motion is one event at most in the queue, the latest: a host that pumps
// slowly (or a loop that only takes records) never falls behind the mouse.
void QueueMotion(Point where, bool down) {
  Session& s = TheSession();
  auto& q = s.queue;
  for (auto it = q.begin(); it != q.end();) {
    OpaqueEventRef* e = *it;
    if (e->eventClass == kEventClassMouse &&
        (e->kind == kEventMouseMoved || e->kind == kEventMouseDragged)) {
      ReleaseEvent(e);
      it = q.erase(it);
    } else {
      ++it;
    }
  }
  OpaqueEventRef* e = NewEvent(kEventClassMouse, down ? kEventMouseDragged : kEventMouseMoved);
  Put(e, kEventParamMouseLocation, typeQDPoint, where);
  Put(e, kEventParamKeyModifiers, typeUInt32, UInt32{CurrentModifiers()});
  Enqueue(e);
}

void QueueWheel(Point where, UInt16 axis, SInt32 delta) {
  OpaqueEventRef* e = NewEvent(kEventClassMouse, kEventMouseWheelMoved);
  Put(e, kEventParamMouseLocation, typeQDPoint, where);
  Put(e, kEventParamKeyModifiers, typeUInt32, UInt32{CurrentModifiers()});
  Put(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, axis);
  Put(e, kEventParamMouseWheelDelta, typeSInt32, delta);
  Enqueue(e);
}

void QueueKey(char c, UInt8 keyCode, EventModifiers modifiers, bool repeat) {
  if (keyCode == kNoKeyCode) keyCode = 0;
  if (repeat) {
    Input::AutoKey(c, keyCode, modifiers);
  } else {
    Input::Key(c, keyCode, modifiers);
  }
}

void KeyDown(const SDL_KeyboardEvent& k) {
  FrontState& f = Front();
  const EventModifiers mods = ModifiersOf(k.keysym.mod);
  const UInt8 code = KeyCodeOf(k.keysym.scancode);
  if (char c = ControlCharOf(k.keysym.sym)) {
    QueueKey(c, code, mods, k.repeat != 0);
    return;
  }
  // With the shortcut key held no text comes: the key's own character.
  if ((mods & cmdKey) && k.keysym.sym >= 0x20 && k.keysym.sym < 0x7F) {
    char c = static_cast<char>(k.keysym.sym);
    if (mods & shiftKey) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    QueueKey(c, code, mods, k.repeat != 0);
    return;
  }
  f.textKeyCode = code;
  f.textModifiers = mods;
  f.textRepeat = k.repeat != 0;
}

// Typed text, a character a key event. The kit's characters are ASCII: the
// rest of a text is dropped.
void Text(const char* text) {
  // The modifiers of the key that typed it: by the time the text is read
  // they may have been let go.
  FrontState& f = Front();
  for (const char* p = text; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c >= 0x7F) continue;
    QueueKey(static_cast<char>(c), f.textKeyCode, f.textModifiers, f.textRepeat);
  }
}

void Focus(WindowRef w, bool gained) {
  FrontState& f = Front();
  if (!gained) {
    f.focusLost = true;
    return;
  }
  if (f.suspended) {
    f.suspended = false;
    WindowRef front = FrontNonFloatingWindow();
    if (front && !IsWindowActive(front)) Input::Activate(front, true);
  }
  // The desktop put a window forward that the kit keeps behind another
  // (a document behind a palette or a modal dialog): the kit's order again.
  if (w && w->windowClass != kFloatingWindowClass && w != FrontNonFloatingWindow())
    f.restack = true;
}

void WindowEvent(const SDL_WindowEvent& e) {
  FrontState& f = Front();
  WindowRef w = KitWindowOf(e.windowID);
  if (!w) return;
  if (w == f.menu) {
    // The menu takes no focus and has no close box: only its pixels.
    if (e.event == SDL_WINDOWEVENT_EXPOSED || e.event == SDL_WINDOWEVENT_SHOWN) {
      f.menuShown.whole = true;
      Upload(w, f.menuShown);
    }
    return;
  }
  Shown& s = f.shown[w];
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      f.closeRequests.push_back(w);
      break;
    case SDL_WINDOWEVENT_SHOWN:
      // Mapped only now: the keyboard can go to it.
      f.restack = true;
      s.whole = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
      s.whole = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Focus(w, true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      Focus(w, false);
      break;
    default:
      break;
  }
}

void Handle(const SDL_Event& e) {
  FrontState& f = Front();
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (WindowRef w = KitWindowOf(e.motion.windowID)) {
        f.mouse = GlobalOf(w, e.motion.x, e.motion.y);
        QueueMotion(f.mouse, f.down);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // The left button clicks; the right one is a click with Control, as a
      // one-button mouse asked for a contextual menu.
      if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT) break;
      WindowRef w = KitWindowOf(e.button.windowID);
      if (w) f.mouse = GlobalOf(w, e.button.x, e.button.y);
      auto mods = CurrentModifiers();
      if (e.button.button == SDL_BUTTON_RIGHT)
        mods = static_cast<EventModifiers>(mods | controlKey);
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        if (!w) break;
        f.down = true;
        Input::MouseDown(f.mouse, static_cast<SInt16>(std::max<int>(1, e.button.clicks)), mods);
      } else if (f.down) {
        f.down = false;
        Input::MouseUp(f.mouse, mods);
      }
      break;
    }
    case SDL_MOUSEWHEEL:
      if (KitWindowOf(e.wheel.windowID)) {
        if (e.wheel.y) QueueWheel(f.mouse, kEventMouseWheelAxisY, e.wheel.y);
        if (e.wheel.x) QueueWheel(f.mouse, kEventMouseWheelAxisX, e.wheel.x);
      }
      break;
    case SDL_KEYDOWN:
      KeyDown(e.key);
      break;
    case SDL_TEXTINPUT:
      Text(e.text.text);
      break;
    case SDL_WINDOWEVENT:
      WindowEvent(e.window);
      break;
    default:
      break;
  }
}

}  // namespace

void ReadInput(Uint32 waitMs) {
  FrontState& f = Front();
  if (!f.open) return;
  SDL_Event e;
  bool any = waitMs > 0 ? SDL_WaitEventTimeout(&e, int(waitMs)) != 0 : SDL_PollEvent(&e) != 0;
  while (any) {
    Handle(e);
    any = SDL_PollEvent(&e) != 0;
  }
  if (f.focusLost) {
    f.focusLost = false;
    // Focus went from one of the driver's windows to none of them.
    if (!SDL_GetKeyboardFocus() && !f.suspended) {
      f.suspended = true;
      WindowRef front = FrontNonFloatingWindow();
      if (front && IsWindowActive(front)) Input::Activate(front, false);
    }
  }
}

}  // namespace kit::display
