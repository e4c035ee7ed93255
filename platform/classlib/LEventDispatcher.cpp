// The event dispatcher, and the standard handling that both it and the host
// path (SendEventToEventTarget) end in.

#include "platform/classlib/LEventDispatcher.h"

#include "platform/classlib/LCommander.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Events.h"
#include "platform/events/Input.h"
#include "platform/events/Session.h"

namespace {

// Translates a raw mouse-down into a Carbon window event and sends it to the window's target, so
// that installed handlers can take the click first.
void StandardMouseDown(const EventRecord& event) {
  WindowRef window = nullptr;
  WindowPartCode part = FindWindow(event.where, &window);
  if (!window || kit::BehindModal(window)) return;
  UInt32 kind = 0;
  if (part == inContent) kind = kEventWindowClickContentRgn;
  if (part == inDrag) kind = kEventWindowClickDragRgn;
  if (part == inGoAway) kind = kEventWindowClickCloseRgn;
  if (part == inZoomIn || part == inZoomOut) kind = kEventWindowClickZoomRgn;
  // A click on a part not listed above has no event kind and is dropped.
  if (!kind) return;
  EventRef e = nullptr;
  // Carbon event times are in seconds and the record's are in ticks, 60 to the second: 120 ticks
  // become 2.0.
  CreateEvent(nullptr, kEventClassWindow, kind, event.when / 60.0, kEventAttributeNone, &e);
  SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
  SetEventParameter(e, kEventParamMouseLocation, typeQDPoint, sizeof event.where, &event.where);
  UInt32 mods = event.modifiers;
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof mods, &mods);
  SendEventToEventTarget(e, GetWindowEventTarget(window));
  // Gives back the reference that CreateEvent handed out.
  ReleaseEvent(e);
}

}  // namespace

namespace kit {

// Walks the windows from the front and stops at the given one, so only windows in front of it can
// count.
bool BehindModal(WindowRef window) {
  for (WindowRef w : WindowsInOrder()) {
    if (w == window) return false;
    // The starting value is not a modal class, so a window whose class cannot be read does not
    // block the others.
    WindowClass c = kDocumentWindowClass;
    GetWindowClass(w, &c);
    // The alert and modal classes have the lowest numbers, up to movable modal, so one comparison
    // covers them all.
    if (IsWindowVisible(w) && c <= kMovableModalWindowClass) return true;
  }
  return false;
}

void HandleStandardEvent(const EventRecord& event) {
  switch (event.what) {
    case mouseDown:
      StandardMouseDown(event);
      break;
    case keyDown:
    case autoKey:
      // Without a target a key is dropped.
      if (LCommander* target = LCommander::GetTarget()) {
        // The top commander's event attachments see keys as they see clicks
        // in the driver's windows, so one hold on user input covers both; a
        // dispatcher that is the top commander has asked them already.
        LCommander* top = LCommander::GetTopCommander();
        // The attachments get a copy to work on. What they change in it does not reach the target,
        // which is handed the event as it came in.
        EventRecord copy = event;
        if (top &&
            static_cast<LAttachable*>(top) !=
                static_cast<LAttachable*>(LEventDispatcher::GetCurrentEventDispatcher()) &&
            !top->ExecuteAttachments(msg_Event, &copy))
          break;
        target->ProcessKeyPress(event);
      }
      break;
    case activateEvt:
      // In an activate event the message field carries the window. One that has no LWindow object
      // is left alone.
      if (LWindow* w = LWindow::FetchWindowObject(reinterpret_cast<WindowRef>(event.message))) {
        if (event.modifiers & activeFlag) {
          w->Activate();
        } else {
          w->Deactivate();
        }
      }
      break;
    default:
      break;
  }
}

OSStatus HandleWindowRegionClick(WindowRef window, UInt32 kind, const EventRecord& event) {
  SInt16 part = kind == kEventWindowClickContentRgn ? inContent
                : kind == kEventWindowClickDragRgn  ? inDrag
                : kind == kEventWindowClickCloseRgn ? inGoAway
                                                    : inZoomIn;
  if (LWindow* w = LWindow::FetchWindowObject(window)) {
    w->HandleClick(event, part);
  } else if (window && part == inDrag) {
    // A window without an LWindow object is not moved along with the mouse: the loop waits for the
    // button to come up, and the window then moves once by the whole distance. Pressed at h 100
    // and released at h 130, a left edge of 40 goes to 70.
    while (StillDown()) {
    }
    Point end = CurrentMouse().where;
    Rect r;
    GetWindowBounds(window, kWindowContentRgn, &r);
    MoveWindow(window, static_cast<SInt16>(r.left + end.h - event.where.h),
               static_cast<SInt16>(r.top + end.v - event.where.v), false);
  }
  return noErr;
}

}  // namespace kit

// Dispatchers form a stack through mPrevious, so they must be destroyed in the reverse order of
// their making for the right one to become current again.
LEventDispatcher::LEventDispatcher() {
  kit::Session& s = kit::TheSession();
  mPrevious = s.currentDispatcher;
  s.currentDispatcher = this;
}

LEventDispatcher::~LEventDispatcher() {
  kit::Session& s = kit::TheSession();
  // A dispatcher that is no longer the current one leaves the session's pointer as it is.
  if (s.currentDispatcher == this) s.currentDispatcher = mPrevious;
}

LEventDispatcher* LEventDispatcher::GetCurrentEventDispatcher() {
  return kit::TheSession().currentDispatcher;
}

void LEventDispatcher::DispatchEvent(const EventRecord& event) {
  kit::DispatchScope scope;
  EventRecord copy = event;  // attachments may change the event
  if (!ExecuteAttachments(msg_Event, &copy)) return;
  // The kind is read from the copy, so an attachment can turn the event into another kind or
  // change its fields before it is handled.
  switch (copy.what) {
    case mouseDown:
      EventMouseDown(copy);
      break;
    case mouseUp:
      EventMouseUp(copy);
      break;
    case keyDown:
      EventKeyDown(copy);
      break;
    case autoKey:
      EventAutoKey(copy);
      break;
    case keyUp:
      EventKeyUp(copy);
      break;
    case activateEvt:
      EventActivate(copy);
      break;
    default:
      break;
  }
}

// The six handlers are separate so that a subclass can override one kind of event. By default they
// share the standard handling, which does nothing for mouse-up and key-up.
void LEventDispatcher::EventMouseDown(const EventRecord& event) { kit::HandleStandardEvent(event); }
void LEventDispatcher::EventMouseUp(const EventRecord& event) { kit::HandleStandardEvent(event); }
void LEventDispatcher::EventKeyDown(const EventRecord& event) { kit::HandleStandardEvent(event); }
void LEventDispatcher::EventAutoKey(const EventRecord& event) { kit::HandleStandardEvent(event); }
void LEventDispatcher::EventKeyUp(const EventRecord& event) { kit::HandleStandardEvent(event); }
void LEventDispatcher::EventActivate(const EventRecord& event) { kit::HandleStandardEvent(event); }
