/*
 * Delivers events to handlers and keeps the handlers, timers and queued events in the shared
 * session. SendEventToEventTarget copies the handler stacks concerned into one chain, RunChain
 * walks it, and StandardHandling follows if no handler took the event. Parameters are typed bytes
 * stored under a name on the event, which ConvertEventRefToEventRecord turns into the older record
 * form. Events are counted by reference, and the queue and a running send each hold one. Timers
 * are only recorded here, with times in seconds turned into ticks of 1/60 second.
 */
#include "platform/events/CarbonEvents.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/events/KitErrors.h"
#include "platform/events/Session.h"
#include "platform/time/Ticks.h"
#include "platform/windowmgr/ClassLibraryHooks.h"

using kit::TheSession;

// The progress of one send. Handlers get a pointer to it and pass it to CallNextEventHandler,
// which goes on from next. It lives on the stack of SendEventToEventTarget, so a handler must not
// keep the pointer.
struct OpaqueEventHandlerCallRef {
  std::vector<std::shared_ptr<OpaqueEventHandlerRef>> chain;
  size_t next = 0;
  // Limits the standard handling to one run per send, even when a handler calls
  // CallNextEventHandler and then passes the event on as well.
  bool finalRan = false;
  OSStatus (*final)(EventRef) = nullptr;
};

namespace {

// Rounds up: 0.02 s is 1.2 ticks and gives 2. The small subtraction absorbs floating-point error,
// so a value a hair above 3 ticks stays 3. Zero and negative times give 0.
UInt32 TicksFor(EventTime seconds) {
  if (seconds <= 0) return 0;
  return static_cast<UInt32>(std::ceil(seconds * 60.0 - 1e-9));
}

// When the parameter is absent or has another type, *out keeps its value, so callers set a default
// first.
template <typename T>
bool Get(EventRef e, EventParamName name, EventParamType type, T* out) {
  return GetEventParameter(e, name, type, nullptr, sizeof(T), nullptr, out) == noErr;
}

// A handler with an empty type list matches no event.
bool Matches(const OpaqueEventHandlerRef& h, EventRef e) {
  for (const EventTypeSpec& t : h.types)
    if (t.eventClass == e->eventClass && t.eventKind == e->kind) return true;
  return false;
}

// Copies the stack, so a handler installed during a send is first seen by the next send.
void AddStack(std::vector<std::shared_ptr<OpaqueEventHandlerRef>>& chain,
              const OpaqueEventTargetRef* target) {
  if (target) chain.insert(chain.end(), target->handlers.begin(), target->handlers.end());
}

// The targets an event visits when sent to `target`, innermost first.
void BuildChain(EventRef e, OpaqueEventTargetRef* target,
                std::vector<std::shared_ptr<OpaqueEventHandlerRef>>& chain) {
  kit::Session& s = TheSession();
  WindowRef window = nullptr;
  ControlRef control = nullptr;
  switch (target->kind) {
    case OpaqueEventTargetRef::Application:
      break;
    case OpaqueEventTargetRef::Window:
      window = static_cast<WindowRef>(target->object);
      break;
    case OpaqueEventTargetRef::Control:
      control = static_cast<ControlRef>(target->object);
      window = GetControlOwner(control);
      break;
    case OpaqueEventTargetRef::Dispatcher:
      if (e->eventClass == kEventClassMouse) {
        Point where{0, 0};
        Get(e, kEventParamMouseLocation, typeQDPoint, &where);
        // Outside the content no control is looked up, so a title-bar click starts with the
        // window's handlers.
        if (FindWindow(where, &window) == inContent)
          control = kit::ClassLibrary().controlAt(window, where);
      } else if (e->eventClass == kEventClassKeyboard) {
        window = FrontNonFloatingWindow();
      } else if (e->eventClass == kEventClassWindow) {
        Get(e, kEventParamDirectObject, typeWindowRef, &window);
      } else if (e->eventClass == kEventClassControl) {
        if (Get(e, kEventParamDirectObject, typeControlRef, &control))
          window = GetControlOwner(control);
      }
      break;
  }
  // The order of these three calls is the order of the visit: control, window, application. An
  // event that concerns neither a control nor a window reaches the application's handlers alone.
  if (control) AddStack(chain, &control->target);
  if (window) AddStack(chain, &window->target);
  AddStack(chain, &s.applicationTarget);
}

// What runs when every handler passed the event on.
OSStatus StandardHandling(EventRef e) {
  EventRecord r{};
  // An event with a record form counts as handled here, whatever the class library did with it.
  if (ConvertEventRefToEventRecord(e, &r)) {
    kit::ClassLibrary().handleStandardEvent(r);
    return noErr;
  }
  // Region clicks have no record form in ConvertEventRefToEventRecord, so a mouse-down record is
  // put together by hand.
  if (e->eventClass == kEventClassWindow &&
      (e->kind == kEventWindowClickDragRgn || e->kind == kEventWindowClickCloseRgn ||
       e->kind == kEventWindowClickZoomRgn || e->kind == kEventWindowClickContentRgn)) {
    WindowRef window = nullptr;
    Get(e, kEventParamDirectObject, typeWindowRef, &window);
    r.what = mouseDown;
    r.when = static_cast<UInt32>(e->time * 60.0);
    Get(e, kEventParamMouseLocation, typeQDPoint, &r.where);
    UInt32 mods = 0;
    Get(e, kEventParamKeyModifiers, typeUInt32, &mods);
    r.modifiers = static_cast<EventModifiers>(mods);
    return kit::ClassLibrary().handleWindowRegionClick(window, e->kind, r);
  }
  if (e->eventClass == kEventClassControl &&
      (e->kind == kEventControlDraw || e->kind == kEventControlTrack))
    return kit::ClassLibrary().handleStandardControlEvent(e);
  // Reached by kEventControlHit, for example; the sender learns that nothing took the event.
  return eventNotHandledErr;
}

// Called for the send itself and again, nested, by CallNextEventHandler, on the same call state.
// Take a chain of A and B where A calls on: the nested run visits B and, if B passes, the standard
// handling. If A then passes too, the outer loop finds next at 2 and finalRan set, and answers
// eventNotHandledErr.
OSStatus RunChain(OpaqueEventHandlerCallRef& call, EventRef e) {
  while (call.next < call.chain.size()) {
    // next moves on before the handler runs, or a handler that calls CallNextEventHandler would be
    // entered again. The local shared pointer keeps the handler alive if it removes itself.
    std::shared_ptr<OpaqueEventHandlerRef> h = call.chain[call.next++];
    // The chain is a copy, so a handler removed since the send began is still in it and has to be
    // skipped by its flag.
    if (h->removed || !Matches(*h, e)) continue;
    OSStatus status = h->proc(&call, e, h->userData);
    // Any other status ends the walk, an error code as much as noErr.
    if (status != eventNotHandledErr) return status;
  }
  if (call.finalRan || !call.final) return eventNotHandledErr;
  call.finalRan = true;
  return call.final(e);
}

}  // namespace

OSStatus CreateEvent(const void*, UInt32 eventClass, UInt32 kind, EventTime when, EventAttributes,
                     EventRef* outEvent) {
  if (!outEvent) return paramErr;
  OpaqueEventRef* e = kit::NewEvent(eventClass, kind);
  // A time of zero or less keeps the one that kit::NewEvent set.
  if (when > 0) e->time = when;
  *outEvent = e;
  return noErr;
}

EventRef RetainEvent(EventRef event) {
  if (event) ++event->references;
  return event;
}

void ReleaseEvent(EventRef event) {
  if (event && --event->references <= 0) delete event;
}

UInt32 GetEventClass(EventRef event) { return event ? event->eventClass : 0; }
UInt32 GetEventKind(EventRef event) { return event ? event->kind : 0; }
EventTime GetEventTime(EventRef event) { return event ? event->time : 0; }
EventTime GetCurrentEventTime() { return vx::PeekTickCount() / 60.0; }

OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, UInt32 size,
                           const void* data) {
  if (!event || (size > 0 && !data)) return paramErr;
  // Setting a name again replaces both its type and its bytes.
  auto& p = event->parameters[name];
  p.type = type;
  p.bytes.assign(static_cast<const UInt8*>(data), static_cast<const UInt8*>(data) + size);
  return noErr;
}

OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* actualType, UInt32 bufferSize, UInt32* actualSize,
                           void* data) {
  if (!event) return paramErr;
  auto it = event->parameters.find(name);
  if (it == event->parameters.end()) return eventParameterNotFoundErr;
  if (desiredType != typeWildCard && desiredType != it->second.type) return errAEWrongDataType;
  if (actualType) *actualType = it->second.type;
  auto n = static_cast<UInt32>(it->second.bytes.size());
  // Reports the full stored size even when the buffer is smaller, so a caller can ask for the size
  // with null data first. With 4 bytes stored and room for 2, 2 are copied and the answer is still
  // noErr.
  if (actualSize) *actualSize = n;
  if (data) std::memcpy(data, it->second.bytes.data(), std::min(n, bufferSize));
  return noErr;
}

Boolean ConvertEventRefToEventRecord(EventRef e, EventRecord* r) {
  if (!e || !r) return false;
  *r = {};
  // Takes the nearest tick, because a tick count divided by 60 and multiplied back may land just
  // below the whole number.
  r->when = static_cast<UInt32>(std::lround(e->time * 60.0));
  UInt32 mods = 0;
  Get(e, kEventParamKeyModifiers, typeUInt32, &mods);
  if (e->eventClass == kEventClassMouse &&
      (e->kind == kEventMouseDown || e->kind == kEventMouseUp)) {
    r->what = e->kind == kEventMouseDown ? mouseDown : mouseUp;
    Get(e, kEventParamMouseLocation, typeQDPoint, &r->where);
    // In the record form btnState means that the button is up, so the release sets it.
    r->modifiers = static_cast<EventModifiers>(mods | (r->what == mouseUp ? btnState : 0));
    return true;
  }
  if (e->eventClass == kEventClassKeyboard &&
      (e->kind == kEventRawKeyDown || e->kind == kEventRawKeyRepeat || e->kind == kEventRawKeyUp)) {
    r->what = e->kind == kEventRawKeyDown     ? keyDown
              : e->kind == kEventRawKeyRepeat ? autoKey
                                              : keyUp;
    char c = 0;
    UInt32 code = 0;
    Get(e, kEventParamKeyMacCharCodes, typeChar, &c);
    Get(e, kEventParamKeyCode, typeUInt32, &code);
    // The character takes the low byte and the key code the next: 0x61 with code 0x0B gives
    // 0x0B61. The cast to UInt8 keeps a character above 127 from spreading its sign into the upper
    // bits.
    r->message = static_cast<UInt8>(c) | ((code & 0xFF) << 8);
    r->modifiers = static_cast<EventModifiers>(mods);
    // The mouse position is the session's at the time of conversion, not one stored in the key
    // event.
    r->where = TheSession().mouse.where;
    return true;
  }
  if (e->eventClass == kEventClassWindow &&
      (e->kind == kEventWindowActivated || e->kind == kEventWindowDeactivated)) {
    WindowRef w = nullptr;
    Get(e, kEventParamDirectObject, typeWindowRef, &w);
    r->what = activateEvt;
    r->message = reinterpret_cast<unsigned long>(w);
    r->modifiers = e->kind == kEventWindowActivated ? activeFlag : 0;
    return true;
  }
  r->what = nullEvent;
  return false;
}

EventTargetRef GetApplicationEventTarget() { return &TheSession().applicationTarget; }
EventTargetRef GetWindowEventTarget(WindowRef window) { return window ? &window->target : nullptr; }
EventTargetRef GetControlEventTarget(ControlRef control) {
  return control ? &control->target : nullptr;
}
EventTargetRef GetEventDispatcherTarget() { return &TheSession().dispatcherTarget; }

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef) {
  if (!target || !handler || (numTypes > 0 && !list)) return paramErr;
  auto h = std::make_shared<OpaqueEventHandlerRef>();
  h->target = target;
  h->proc = handler;
  h->types.assign(list, list + numTypes);
  h->userData = userData;
  // Goes in front because the chain visits the newest handler first.
  target->handlers.insert(target->handlers.begin(), h);
  // The session's table is the second owner and lets RemoveEventHandler check a reference before
  // using it.
  TheSession().handlers[h.get()] = h;
  if (outRef) *outRef = h.get();
  return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef handler) {
  auto& all = TheSession().handlers;
  auto it = all.find(handler);
  if (it == all.end()) return paramErr;
  // Keeps the object alive while both owners let go of it below.
  std::shared_ptr<OpaqueEventHandlerRef> h = it->second;
  // The flag reaches the chains already being walked, where erasing from the stack has no effect.
  h->removed = true;
  if (h->target) {
    auto& stack = h->target->handlers;
    stack.erase(std::remove(stack.begin(), stack.end(), h), stack.end());
  }
  all.erase(it);
  return noErr;
}

OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event) {
  if (!callRef) return paramErr;
  return RunChain(*callRef, event);
}

OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target) {
  if (!event || !target) return paramErr;
  kit::DispatchScope scope;
  OpaqueEventHandlerCallRef call;
  BuildChain(event, target, call.chain);
  call.final = &StandardHandling;
  // A handler may release the event, so the send holds its own reference until the chain is done.
  RetainEvent(event);
  OSStatus status = RunChain(call, event);
  ReleaseEvent(event);
  return status;
}

EventQueueRef GetMainEventQueue() { return reinterpret_cast<EventQueueRef>(&TheSession().queue); }
EventQueueRef GetCurrentEventQueue() { return GetMainEventQueue(); }

OSStatus PostEventToQueue(EventQueueRef, EventRef event, EventPriority priority) {
  if (!event) return paramErr;
  auto& q = TheSession().queue;
  // An event can be queued once at a time; a refused post takes no reference.
  if (std::find(q.begin(), q.end(), event) != q.end()) return eventAlreadyPostedErr;
  RetainEvent(event);
  if (priority == kEventPriorityHigh) {
    q.push_front(event);
  } else {
    // Low and standard priority are treated alike and keep the order of posting.
    q.push_back(event);
  }
  return noErr;
}

OSStatus ReceiveNextEvent(ItemCount numTypes, const EventTypeSpec* list, EventTimeout timeout,
                          Boolean pullEvent, EventRef* outEvent) {
  auto& q = TheSession().queue;
  for (auto it = q.begin(); it != q.end(); ++it) {
    EventRef e = *it;
    bool wanted = numTypes == 0;
    for (ItemCount i = 0; i < numTypes && !wanted; ++i)
      wanted = list[i].eventClass == e->eventClass && list[i].eventKind == e->kind;
    if (!wanted) continue;
    if (pullEvent) {
      q.erase(it);  // the queue's reference goes to the caller
      if (e->eventClass == kEventClassMouse && e->kind == kEventMouseDown) kit::MouseDownTaken(e);
    }
    // Without pullEvent the event stays queued and the caller gets no reference of its own, so it
    // must not release it.
    if (outEvent) {
      *outEvent = e;
    } else if (pullEvent) {
      // Nobody receives the pulled event, so the reference that the queue held is dropped here.
      ReleaseEvent(e);
    }
    return noErr;
  }
  if (timeout < 0) throw kit::Starved("ReceiveNextEvent waits for ever on an empty queue");
  // A timeout of 0 skips the delay and answers at once; 0.1 s waits 6 ticks.
  if (UInt32 ticks = TicksFor(timeout)) Delay(ticks, nullptr);
  return eventLoopTimedOutErr;
}

EventLoopRef GetCurrentEventLoop() { return reinterpret_cast<EventLoopRef>(&TheSession()); }
EventLoopRef GetMainEventLoop() { return GetCurrentEventLoop(); }

OSStatus InstallEventLoopTimer(EventLoopRef, EventTimerInterval fireDelay,
                               EventTimerInterval interval, EventLoopTimerUPP proc, void* userData,
                               EventLoopTimerRef* outTimer) {
  if (!proc) return paramErr;
  auto t = std::make_unique<OpaqueEventLoopTimerRef>();
  t->proc = proc;
  t->userData = userData;
  // A repeating timer gets at least one tick, since 0 marks a timer that fires once. 0.001 s gives
  // 1.
  t->intervalTicks = interval > 0 ? std::max<UInt32>(1, TicksFor(interval)) : 0;
  t->waiting = fireDelay < 0;
  // A negative delay gives the present tick here, so only the waiting flag tells that the timer is
  // not scheduled.
  t->fireTick = vx::PeekTickCount() + TicksFor(fireDelay);
  // The pointer is taken before the move and stays valid as the list grows, because the list holds
  // owning pointers and not the timers themselves.
  if (outTimer) *outTimer = t.get();
  TheSession().timers.push_back(std::move(t));
  return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer) {
  auto& ts = TheSession().timers;
  auto it = std::find_if(ts.begin(), ts.end(), [&](const auto& p) { return p.get() == timer; });
  if (it == ts.end()) return paramErr;
  // This destroys the timer, so its reference must not be used afterwards.
  ts.erase(it);
  return noErr;
}

OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, EventTimerInterval nextFire) {
  auto& ts = TheSession().timers;
  // The reference is looked up before it is used, so an unknown one gives paramErr.
  if (std::none_of(ts.begin(), ts.end(), [&](const auto& p) { return p.get() == timer; }))
    return paramErr;
  // Only the next firing changes; the repeat interval stays as installed.
  timer->waiting = nextFire < 0;
  timer->fireTick = vx::PeekTickCount() + TicksFor(nextFire);
  return noErr;
}
