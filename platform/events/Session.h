// The interface kit's state, all of it in one object (kit internals only).
//
// The driver's code calls the kit through static calls, as it calls the
// system, so the state cannot be passed around: it lives here, in the
// platform library, once per process. Only the baton holder of the
// cooperative threads touches it; nothing here is locked. Tests reset it for
// every case (kit::ResetSession).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/events/CarbonEvents.h"
#include "platform/events/Input.h"
#include "platform/events/Responder.h"
#include "platform/memory/TArray.h"
#include "platform/movies/Movies.h"
#include "platform/quickdraw/PortsInternal.h"
#include "platform/windowmgr/Controls.h"
#include "platform/windowmgr/HelpTags.h"
#include "platform/windowmgr/Windows.h"

class LCommander;
class LEventDispatcher;
class LPeriodical;
class LView;
class LStream;
struct OpaqueMenuRef;

struct OpaqueEventRef {
  UInt32 eventClass = 0;
  UInt32 kind = 0;
  EventTime time = 0;
  int references = 1;
  struct Parameter {
    EventParamType type;
    std::vector<UInt8> bytes;
  };
  std::map<EventParamName, Parameter> parameters;
  UInt64 sampleMark = 0;  // mouse-downs: where their own samples begin
};

struct OpaqueEventHandlerRef {
  OpaqueEventTargetRef* target = nullptr;
  EventHandlerUPP proc = nullptr;
  std::vector<EventTypeSpec> types;
  void* userData = nullptr;
  bool removed = false;
};

struct OpaqueEventTargetRef {
  enum Kind { Application, Dispatcher, Window, Control };
  Kind kind = Application;
  void* object = nullptr;  // the window or control
  // Newest first.
  std::vector<std::shared_ptr<OpaqueEventHandlerRef>> handlers;
  OpaqueEventTargetRef() = default;
  OpaqueEventTargetRef(Kind k, void* o) : kind(k), object(o) {}
  OpaqueEventTargetRef(const OpaqueEventTargetRef&) = delete;
  OpaqueEventTargetRef& operator=(const OpaqueEventTargetRef&) = delete;
  ~OpaqueEventTargetRef();  // its handlers lose their target
};

struct OpaqueWindowGroupRef {
  WindowGroupAttributes attributes = 0;
  OpaqueWindowGroupRef* parent = nullptr;
  std::vector<OpaqueWindowGroupRef*> children;  // front to back
  std::vector<OpaqueWindowPtr*> windows;        // front to back
  int references = 1;
  WindowClass systemClass = 0;  // 0 for groups made by CreateWindowGroup
};

struct OpaqueWindowPtr {
  WindowClass windowClass = kDocumentWindowClass;
  WindowAttributes attributes = 0;
  WindowActivationScope activationScope = kWindowActivationScopeAll;
  SInt16 kind = kApplicationWindowKind;
  bool visible = false;
  bool hiddenWithFloaters = false;  // by HideFloatingWindows, shown again by ShowFloatingWindows
  bool active = false;
  Rect content{0, 0, 0, 0};
  std::string title;
  SRefCon refCon = 0;
  OpaqueWindowGroupRef* group = nullptr;
  GrafPort port;
  OpaqueEventTargetRef target;
  void* owner = nullptr;
  void (*disposeOwner)(void*) = nullptr;
};

struct OpaqueControlRef {
  LControlPane* pane = nullptr;
  OpaqueMenuRef* popupMenu = nullptr;  // popups: the menu shown, not owned
  ControlKind kind{0, 0};
  SInt16 procID = 0;
  OpaqueEventTargetRef target;
  std::map<std::pair<ControlPartCode, ResType>, std::vector<UInt8>> data;
};

struct OpaqueEventLoopTimerRef {
  EventLoopTimerUPP proc = nullptr;
  void* userData = nullptr;
  UInt32 intervalTicks = 0;  // 0: once
  UInt32 fireTick = 0;
  bool waiting = false;  // not scheduled
};

struct OpaqueDialogPtr {
  WindowRef window = nullptr;
};

namespace kit {

class Script;

struct ClassRegistration {
  void* (*creator)(LStream*) = nullptr;
  int kind = 0;  // kit::ClassKind
};

struct Session {
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Window list.
  std::unique_ptr<OpaqueWindowGroupRef> root;
  std::vector<std::unique_ptr<OpaqueWindowGroupRef>> groups;  // system groups first
  std::vector<std::unique_ptr<OpaqueWindowPtr>> windows;
  bool floatingWindowsHidden = false;
  GrafPort screenPort;
  GDevice mainDevice;
  GDevice* mainDevicePtr = &mainDevice;
  GrafPtr currentPort = nullptr;
  GDHandle currentDevice = nullptr;

  // Events.
  std::deque<OpaqueEventRef*> queue;  // each holds one reference
  std::deque<MouseSample> samples;    // the timeline ahead
  UInt64 firstSample = 0;             // sequence number of samples.front()
  MouseSample mouse;                  // the current sample
  SInt16 clickCount = 1;              // of the last mouse-down taken
  OpaqueEventTargetRef applicationTarget{OpaqueEventTargetRef::Application, nullptr};
  OpaqueEventTargetRef dispatcherTarget{OpaqueEventTargetRef::Dispatcher, nullptr};
  // Every installed handler, until it is removed (it may outlive its target).
  std::map<OpaqueEventHandlerRef*, std::shared_ptr<OpaqueEventHandlerRef>> handlers;
  std::vector<std::unique_ptr<OpaqueEventLoopTimerRef>> timers;

  // Pump.
  int starvationLimit = 0;
  int idlePasses = 0;
  unsigned long answers = 0;  // alerts answered so far
  int dispatchDepth = 0;
  std::vector<std::function<void()>> deferred;  // run when the outermost dispatch ends

  // Class library.
  std::map<UInt32, ClassRegistration> registrar;
  LCommander* topCommander = nullptr;
  LCommander* target = nullptr;
  LCommander* defaultCommander = nullptr;
  LView* defaultView = nullptr;
  SInt16 readingLayout = 0;
  LEventDispatcher* currentDispatcher = nullptr;
  bool desktopDeactivated = false;
  TArray<LPeriodical*> idlers;
  TArray<LPeriodical*> repeaters;
  UInt32 environment = 0;  // UEnvironment's features, once learnt

  // Alerts.
  Responder* responder = nullptr;
  ProductResponder productResponder;
  std::vector<AlertRecord> alerts;
  std::string alertTitle;  // SetAlertTitle
  std::vector<FileChoiceRecord> fileChoices;
  // Movie services (platform/movies).
  std::vector<MovieRecord> movies;
  int moviesEntered = 0;
  int moviesLeft = 0;

  // Cursor and help tags, recorded rather than shown.
  SInt32 cursor = 0;  // kit::CurrentCursor
  bool helpTagsDisplayed = true;
  HelpTagRecord helpTag;
  // Menus.
  std::vector<OpaqueMenuRef*> menuList;  // front first; not owned
  std::vector<PopupRecord> popups;
  long beeps = 0;

  // The script the pump plays (platform/classlib/Script.h), and the one the
  // environment names, read on the first pass.
  Script* script = nullptr;
  std::shared_ptr<Script> environmentScript;
  bool scriptRead = false;
};

Session& TheSession();

// Marks an event dispatch; when the outermost one ends, what was deferred
// (windows closed during it) runs.
class DispatchScope {
 public:
  DispatchScope();
  ~DispatchScope();
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
};
// Runs fn at once outside any dispatch, else when the outermost ends.
void RunAfterDispatch(std::function<void()> fn);

// Windows front to back (visible or not).
std::vector<WindowRef> WindowsInOrder();

// Event helpers shared by the Event Manager and the Carbon layer.
OpaqueEventRef* NewEvent(UInt32 eventClass, UInt32 kind);
OpaqueEventRef* EventFromRecord(const EventRecord& record);
// Called when a mouse-down leaves the queue: its samples come next.
void MouseDownTaken(const OpaqueEventRef* event);
// Steps the timeline (Button, StillDown, WaitMouseUp); a release queues a
// mouse-up unless queueUp is false.
void StepMouse(bool queueUp);
void Enqueue(OpaqueEventRef* event);

}  // namespace kit
