// Command-W closes the driver's front window: the driver's windows and
// dialogs carry this attachment for the key-press message.
#pragma once

#include "platform/classlib/ClassLibTypes.h"
#include "platform/classlib/LAttachment.h"

class CDefaultCommandKeyAttachment : public LAttachment {
 public:
  explicit CDefaultCommandKeyAttachment(MessageT message = msg_KeyPress,
                                        Boolean executeHost = true);

 protected:
  // Command-W or Command-w: when the front window (the frontmost of a
  // window class below 7) is a driver window with a close box, it is sent
  // the close command and the key goes no further.
  void ExecuteSelf(MessageT message, void* ioParam) override;
};
