// The event dispatcher of the driver's own loops. DispatchEvent first runs
// the attachments with msg_Event (810) and the event record; when they let
// the host act, the event goes to the standard handling the host path ends
// in (kit: mouse-downs to the window under the mouse, keys to the target,
// activate events to their window).
//
// The dispatcher made last is the current one while it lives
// (GetCurrentEventDispatcher), so code can tell whether the class library's
// dispatcher is running.
#pragma once

#include "platform/classlib/ClassLibTypes.h"
#include "platform/classlib/LAttachment.h"
#include "platform/windowmgr/Windows.h"

class LEventDispatcher : public virtual LAttachable {
 public:
  LEventDispatcher();
  ~LEventDispatcher() override;

  static LEventDispatcher* GetCurrentEventDispatcher();

  virtual void DispatchEvent(const EventRecord& event);

 protected:
  virtual void EventMouseDown(const EventRecord& event);
  virtual void EventMouseUp(const EventRecord& event);
  virtual void EventKeyDown(const EventRecord& event);
  virtual void EventAutoKey(const EventRecord& event);
  virtual void EventKeyUp(const EventRecord& event);
  virtual void EventActivate(const EventRecord& event);

 private:
  LEventDispatcher* mPrevious = nullptr;
};

namespace kit {
// The class library's standard handling of an event record.
void HandleStandardEvent(const EventRecord& event);
// The default action of a title-bar click when no handler took it.
OSStatus HandleWindowRegionClick(WindowRef window, UInt32 kind, const EventRecord& event);
// Whether a visible window of the modal classes stands in front of window:
// then it takes no clicks.
bool BehindModal(WindowRef window);
}  // namespace kit
