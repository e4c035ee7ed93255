// Apple events between the framework and the button manager, as far as the
// hand-over needs them: an event is a four-character class and id sent to a
// process named by its name, optionally answered with a Boolean.
//
// Each process that receives events listens on a Unix-domain socket named
// after it in the user's runtime folder ($XDG_RUNTIME_DIR/vellumix, made
// with mode 0700; without XDG_RUNTIME_DIR, /tmp/vellumix-<uid>-runtime).
// One event travels per connection:
//   request: class (4 bytes), id (4 bytes), wants-reply flag (1 byte)
//   reply:   class (4 bytes), id (4 bytes), the Boolean (1 byte)
// The four-character codes travel most significant byte first. A sender
// talks only to a listener of its own user (checked with SO_PEERCRED).
#pragma once

#include <string>

#include "platform/MacTypes.h"

enum : OSErr {
  connectionInvalid = -609,  // nothing listens under that name
  errAEEventNotHandled = -1708,
  errAETimeout = -1712,
};

namespace vx {

// The folder holding the listeners' sockets: checked (and with create,
// made) to be the user's own with mode 0700; empty when it cannot be.
std::string AppleEventFolder(bool create);

// Sends an event to the process of that name. With waitReply, waits at most
// timeoutTicks (on the tick clock) for the Boolean reply.
// connectionInvalid when nothing listens under the name, permErr when the
// listener belongs to another user, errAETimeout when no reply came in time,
// errAEEventNotHandled for a reply that is not one, paramErr for a name
// that would leave the folder.
OSErr SendAppleEvent(const std::string& process, OSType eventClass, OSType eventID, bool waitReply,
                     UInt32 timeoutTicks, Boolean* reply);

// A process's receiving end.
class AppleEventListener {
 public:
  AppleEventListener() = default;
  ~AppleEventListener() { Close(); }
  AppleEventListener(const AppleEventListener&) = delete;
  AppleEventListener& operator=(const AppleEventListener&) = delete;

  // Listens under the process name (a stale socket of that name is
  // replaced): 0 or an error.
  OSErr Open(const std::string& process);
  void Close();

  struct Event {
    OSType eventClass = 0;
    OSType eventID = 0;
    bool wantsReply = false;
  };
  // Takes the next event, waiting at most waitMilliseconds (real time);
  // errAETimeout when none came. A sender of another user is refused.
  OSErr Receive(int waitMilliseconds, Event* event);
  // Answers the event taken last (when it wants a reply) and ends its
  // connection.
  OSErr Reply(Boolean value);

 private:
  int listening_ = -1;
  int current_ = -1;
  Event event_{};
  std::string path_;
};

}  // namespace vx
