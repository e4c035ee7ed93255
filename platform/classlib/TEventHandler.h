// A Carbon event handler bound to a member function of an object: installed
// on a target (the application, a window or a control) for one event class
// and kind, and removed when the handler object is destroyed.
//
//   TEventHandler<CMyWindow> mClose{GetWindowEventTarget(w), this,
//                                   &CMyWindow::ClickCloseRgn, kEventClassWindow,
//                                   kEventWindowClickCloseRgn};
//
// The member function answers eventNotHandledErr to pass the event on, or
// calls CallNextEventHandler to let the rest of the chain run first.
#pragma once

#include "platform/classlib/LException.h"
#include "platform/events/CarbonEvents.h"

template <class T>
class TEventHandler {
 public:
  using HandlerFunc = OSStatus (T::*)(EventHandlerCallRef, EventRef);

  TEventHandler() = default;
  TEventHandler(EventTargetRef target, T* object, HandlerFunc func, UInt32 eventClass,
                UInt32 eventKind) {
    Install(target, object, func, eventClass, eventKind);
  }
  ~TEventHandler() { Remove(); }
  TEventHandler(const TEventHandler&) = delete;
  TEventHandler& operator=(const TEventHandler&) = delete;

  // Replaces an earlier installation; throws the status when the target or
  // the object is missing.
  void Install(EventTargetRef target, T* object, HandlerFunc func, UInt32 eventClass,
               UInt32 eventKind) {
    Remove();
    if (!object || !func) ThrowIfOSErr_(paramErr);
    EventTypeSpec eventType{eventClass, eventKind};
    EventHandlerRef ref = nullptr;
    ThrowIfOSErr_(InstallEventHandler(target, &Dispatch, 1, &eventType, this, &ref));
    mObject = object;
    mFunc = func;
    mHandler = ref;
  }

  void Remove() {
    if (mHandler) RemoveEventHandler(mHandler);
    mHandler = nullptr;
  }

  EventHandlerRef GetSysEventHandler() const { return mHandler; }

 private:
  static OSStatus Dispatch(EventHandlerCallRef call, EventRef event, void* self) {
    auto* me = static_cast<TEventHandler*>(self);
    return (me->mObject->*me->mFunc)(call, event);
  }

  EventHandlerRef mHandler = nullptr;
  T* mObject = nullptr;
  HandlerFunc mFunc = nullptr;
};
