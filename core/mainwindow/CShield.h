// The user-event shield of the main window: attached to the data source
// controller, it drops the user's clicks and keys for the main window while
// a queued message is pending, except the messages it is told to ignore.
#pragma once

#include "platform/classlib/LAttachment.h"
#include "platform/classlib/TArray.h"

class LWindow;

class CShield : public LAttachment {
 public:
  // The controller's attachments see user events as message 810.
  static constexpr MessageT kEventMessage = 810;

  explicit CShield(LWindow* inWindow);
  ~CShield() override;

  // A queued message that does not close the shield.
  void SetIgnoreMessage(unsigned long inMessage);
  const TArray<unsigned long>& GetIgnoreMessages() const { return mIgnoreMessages; }
  LWindow* GetWindow() const { return mWindow; }

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

 private:
  // A queued message is waiting and the one at the head is not ignored.
  bool QueueHoldsInput() const;

  LWindow* mWindow;
  TArray<unsigned long> mIgnoreMessages;
};
