// The one delayed-message queue. Worker threads and window code post numeric
// messages with two parameters and a delay in ticks; idle time delivers at
// most one due message per call, so a burst of posts is spread over idle
// ticks and the host's events are served in between.
#pragma once

#include "platform/MacTypes.h"
#include "platform/classlib/LPeriodical.h"
#include "platform/classlib/TArray.h"

class CMessageHandler {
 public:
  CMessageHandler();
  // Removes the messages still queued for this handler: the queue holds it
  // only as a pointer.
  virtual ~CMessageHandler();
  CMessageHandler(const CMessageHandler&) = delete;
  CMessageHandler& operator=(const CMessageHandler&) = delete;

  virtual void HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) = 0;

  static TArray<CMessageHandler*>& GetMessageHandlers() { return sMessageHandlers; }
  // Hands the message to every handler now, with or without a queue.
  static void SendToAll(SInt32 message, unsigned long p1, unsigned long p2);

 private:
  static TArray<CMessageHandler*> sMessageHandlers;
};

// Parameters are pointer-sized: they may carry addresses.
struct SMessageParam {
  CMessageHandler* handler;  // null: every handler
  SInt32 message;
  unsigned long p1;
  unsigned long p2;
  UInt32 dueTick;

  bool operator==(const SMessageParam& o) const {
    return handler == o.handler && message == o.message && p1 == o.p1 && p2 == o.p2 &&
           dueTick == o.dueTick;
  }
};

class CMessageSender : public LPeriodical {
 public:
  CMessageSender();
  ~CMessageSender() override;

  static CMessageSender* GetCurrentSender() { return sCurrent; }

  void PostMessage(CMessageHandler* handler, SInt32 message, unsigned long p1, unsigned long p2,
                   UInt32 delay);
  void SendMessage(CMessageHandler* handler, SInt32 message, unsigned long p1, unsigned long p2);
  void SpendTime(const EventRecord& event) override;
  void DispatchMessage();
  // Every queued message with that id; -1 with all empties the queue.
  void RemoveMessage(SInt32 message, bool all);
  // Every queued message addressed to that handler.
  void RemoveMessagesFor(CMessageHandler* handler);
  bool ContainsMessage(SInt32 message, unsigned long* p1, unsigned long* p2);
  SInt32 GetNextMessage();
  UInt32 GetMsgQCount() { return UInt32(mQueue.GetCount()); }

 private:
  TArray<SMessageParam> mQueue;
  Boolean mDispatching = false;
  static CMessageSender* sCurrent;

 public:
  // Messages still to deliver keep a script's idle line waiting.
  bool HasQueuedWork() const override { return mQueue.GetCount() > 0; }
};
