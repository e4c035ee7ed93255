// Module state: the one session of the process (gSession), made on first use
// and never destroyed; used from the thread that runs the interface.

#include "platform/events/Session.h"

#include "platform/events/FrontEnd.h"
#include "platform/events/Pump.h"
#include "platform/windowmgr/ClassLibraryHooks.h"

namespace kit {
namespace {

// Never destroyed at exit: windows still open then belong to a process that
// is ending, and their owners may already be gone.
Session* gSession = nullptr;

}  // namespace

Session::Session() {
  root = std::make_unique<OpaqueWindowGroupRef>();
  for (WindowClass c = kAlertWindowClass; c <= kDocumentWindowClass; ++c) {
    auto g = std::make_unique<OpaqueWindowGroupRef>();
    g->systemClass = c;
    g->parent = root.get();
    root->children.push_back(g.get());
    groups.push_back(std::move(g));
  }
  screenPort.bounds = {0, 0, kScreenHeight, kScreenWidth};
  currentPort = &screenPort;
  mainDevice.bounds = {0, 0, kScreenHeight, kScreenWidth};
  currentDevice = &mainDevicePtr;
  mouse.where = {kScreenHeight / 2, kScreenWidth / 2};
}

Session::~Session() {
  for (OpaqueEventRef* e : queue) ReleaseEvent(e);
}

Session& TheSession() {
  if (!gSession) gSession = new Session;
  return *gSession;
}

void ResetSession() {
  Session& s = TheSession();
  // Windows left open: their owners' destructors unlink them from the
  // session, so look again after each.
  for (;;) {
    OpaqueWindowPtr* owned = nullptr;
    for (auto& w : s.windows) {
      if (w->owner && w->disposeOwner) {
        owned = w.get();
        break;
      }
    }
    if (!owned) break;
    void* owner = owned->owner;
    auto dispose = owned->disposeOwner;
    owned->owner = nullptr;
    owned->disposeOwner = nullptr;
    dispose(owner);
  }
  while (!s.deferred.empty()) {
    auto fn = std::move(s.deferred.front());
    s.deferred.erase(s.deferred.begin());
    fn();
  }
  ClassLibrary().sessionEnding();
  if (const FrontEnd* front = CurrentFrontEnd()) front->forgetAll();
  delete gSession;
  gSession = new Session;
}

DispatchScope::DispatchScope() { ++TheSession().dispatchDepth; }

DispatchScope::~DispatchScope() {
  Session& s = TheSession();
  if (--s.dispatchDepth > 0) return;
  while (!s.deferred.empty()) {
    auto fn = std::move(s.deferred.front());
    s.deferred.erase(s.deferred.begin());
    fn();
  }
}

void RunAfterDispatch(std::function<void()> fn) {
  Session& s = TheSession();
  if (s.dispatchDepth > 0) {
    s.deferred.push_back(std::move(fn));
  } else {
    fn();
  }
}

}  // namespace kit

OpaqueEventTargetRef::~OpaqueEventTargetRef() {
  for (auto& h : handlers) h->target = nullptr;
}
