// Carbon events: event references, handler stacks on targets, the queue as
// ReceiveNextEvent sees it, and event-loop timers.
//
// Targets: the application, each window and each control. An event sent to a
// target visits the handler stack of that target, then of the window that
// holds it, then of the application, newest handler first in each stack. A
// handler answers eventNotHandledErr to pass the event on, or calls
// CallNextEventHandler to let the rest of the chain run first. When every
// handler passed, the kit's standard handling runs: mouse and key events and
// window activation go to the class library (the same handling that
// LEventDispatcher::DispatchEvent ends in), a click in a window's title bar
// drags, closes or zooms it, and the control-draw and control-track events
// draw or track the control's pane.
//
// The dispatcher target routes an event to the target it concerns: a mouse
// event to the control under the mouse (or its window), a key event to the
// front non-floating window, a window event to its window.
//
// Timers fire only in kit::Pump (kit/Pump.h), at most once a pass each;
// intervals are rounded up to whole ticks.
#pragma once

#include "platform/MacTypes.h"
#include "platform/events/EventRecord.h"
#include "platform/windowmgr/Windows.h"

using EventRef = struct OpaqueEventRef*;
using EventTargetRef = struct OpaqueEventTargetRef*;
using EventHandlerRef = struct OpaqueEventHandlerRef*;
using EventHandlerCallRef = struct OpaqueEventHandlerCallRef*;
using EventQueueRef = struct OpaqueEventQueueRef*;
using EventLoopRef = struct OpaqueEventLoopRef*;
using EventLoopTimerRef = struct OpaqueEventLoopTimerRef*;
using ControlRef = struct OpaqueControlRef*;

using EventTime = double;  // seconds
using EventTimeout = EventTime;
using EventTimerInterval = EventTime;
using EventParamName = OSType;
using EventParamType = OSType;
using EventPriority = SInt16;
using EventAttributes = UInt32;

constexpr EventTime kEventDurationSecond = 1.0;
constexpr EventTime kEventDurationMillisecond = 0.001;
constexpr EventTime TicksToEventTime(UInt32 ticks) { return ticks / 60.0; }
constexpr EventTime kEventDurationNoWait = 0.0;
constexpr EventTime kEventDurationForever = -1.0;

enum : EventPriority { kEventPriorityLow = 0, kEventPriorityStandard = 1, kEventPriorityHigh = 2 };
enum : EventAttributes { kEventAttributeNone = 0 };

enum : OSStatus {
  eventAlreadyPostedErr = -9860,
  eventClassInvalidErr = -9862,
  eventParameterNotFoundErr = -9870,
  eventInternalErr = -9868,
  eventLoopTimedOutErr = -9875,
  errAEWrongDataType = -1703,
};

enum : UInt32 {
  kEventClassMouse = Fcc("mous"),
  kEventClassKeyboard = Fcc("keyb"),
  kEventClassWindow = Fcc("wind"),
  kEventClassControl = Fcc("cntl"),
  kEventClassApplication = Fcc("appl"),
};

enum : UInt32 {
  kEventMouseDown = 1,
  kEventMouseUp = 2,
  kEventMouseMoved = 5,
  kEventMouseDragged = 6,
  kEventMouseWheelMoved = 10,
  kEventRawKeyDown = 1,
  kEventRawKeyRepeat = 2,
  kEventRawKeyUp = 3,
  kEventWindowUpdate = 1,
  kEventWindowActivated = 5,
  kEventWindowDeactivated = 6,
  kEventWindowClickDragRgn = 32,
  kEventWindowClickCloseRgn = 35,
  kEventWindowClickZoomRgn = 36,
  kEventWindowClickContentRgn = 37,
  kEventControlHit = 1,
  kEventControlDraw = 4,
  kEventControlTrack = 51,
  kEventAppActivated = 1,
  kEventAppDeactivated = 2,
};

enum : EventParamName {
  kEventParamDirectObject = Fcc("----"),
  kEventParamWindowRef = Fcc("wind"),
  kEventParamControlRef = Fcc("ctrl"),
  kEventParamControlPart = Fcc("cprt"),
  kEventParamMouseLocation = Fcc("mloc"),
  kEventParamMouseButton = Fcc("mbtn"),
  kEventParamClickCount = Fcc("ccnt"),
  kEventParamKeyModifiers = Fcc("kmod"),
  kEventParamKeyMacCharCodes = Fcc("kchr"),
  kEventParamKeyCode = Fcc("kcod"),
  kEventParamRgnHandle = Fcc("rgnh"),
  kEventParamMouseWheelAxis = Fcc("mwax"),
  kEventParamMouseWheelDelta = Fcc("mwdl"),
};

enum : EventParamType {
  typeWildCard = Fcc("****"),
  typeQDPoint = Fcc("QDpt"),
  typeUInt32 = Fcc("magn"),
  typeUInt16 = Fcc("ushr"),
  typeChar = Fcc("TEXT"),
  typeWindowRef = Fcc("wind"),
  typeControlRef = Fcc("ctrl"),
  typeControlPartCode = Fcc("cprt"),
  typeMouseButton = Fcc("mbtn"),
  typeQDRgnHandle = Fcc("rgnh"),
  typeMouseWheelAxis = Fcc("mwax"),
  typeSInt32 = Fcc("long"),
};

// The axis of a wheel event: 0 horizontal, 1 vertical.
enum : UInt16 { kEventMouseWheelAxisX = 0, kEventMouseWheelAxisY = 1 };

struct EventTypeSpec {
  UInt32 eventClass;
  UInt32 eventKind;
};

using EventHandlerProcPtr = OSStatus (*)(EventHandlerCallRef, EventRef, void* userData);
using EventHandlerUPP = EventHandlerProcPtr;
using EventLoopTimerProcPtr = void (*)(EventLoopTimerRef, void* userData);
using EventLoopTimerUPP = EventLoopTimerProcPtr;

inline EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr p) { return p; }
inline void DisposeEventHandlerUPP(EventHandlerUPP) {}
inline EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr p) { return p; }
inline void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}

// Events. The allocator is ignored. A new event holds one reference.
OSStatus CreateEvent(const void* allocator, UInt32 eventClass, UInt32 kind, EventTime when,
                     EventAttributes flags, EventRef* outEvent);
EventRef RetainEvent(EventRef event);
void ReleaseEvent(EventRef event);
UInt32 GetEventClass(EventRef event);
UInt32 GetEventKind(EventRef event);
EventTime GetEventTime(EventRef event);
EventTime GetCurrentEventTime();  // the clock, in seconds
OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, UInt32 size,
                           const void* data);
// No coercion: the stored type must be the desired one (or the desired one
// typeWildCard). Copies at most bufferSize bytes.
OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* actualType, UInt32 bufferSize, UInt32* actualSize,
                           void* data);
// Mouse, key and window-activation events have a record form; false otherwise.
Boolean ConvertEventRefToEventRecord(EventRef event, EventRecord* record);

// Targets and handlers.
EventTargetRef GetApplicationEventTarget();
EventTargetRef GetWindowEventTarget(WindowRef window);
EventTargetRef GetControlEventTarget(ControlRef control);
EventTargetRef GetEventDispatcherTarget();
OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef);
OSStatus RemoveEventHandler(EventHandlerRef handler);
OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event);
OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target);

// The queue.
EventQueueRef GetMainEventQueue();
EventQueueRef GetCurrentEventQueue();
OSStatus PostEventToQueue(EventQueueRef queue, EventRef event, EventPriority priority);
// The first queued event of the listed types (any type when numTypes is 0);
// with pullEvent it leaves the queue and the caller releases it. With none,
// waits the timeout (the virtual clock advances by it, rounded up to ticks)
// and answers eventLoopTimedOutErr; waiting forever on an empty queue throws
// kit::Starved, since no event can come.
OSStatus ReceiveNextEvent(ItemCount numTypes, const EventTypeSpec* list, EventTimeout timeout,
                          Boolean pullEvent, EventRef* outEvent);

// Timers.
EventLoopRef GetCurrentEventLoop();
EventLoopRef GetMainEventLoop();
// Fires first after fireDelay, then every interval (0: once). A negative
// delay (kEventDurationForever) leaves it waiting until rescheduled.
OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval fireDelay,
                               EventTimerInterval interval, EventLoopTimerUPP proc, void* userData,
                               EventLoopTimerRef* outTimer);
OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer);
OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, EventTimerInterval nextFire);
