/*
 * Queues messages with a due tick and delivers them from idle time. PostMessage appends an entry;
 * SpendTime has DispatchMessage take out one due entry and pass it to SendMessage, which calls the
 * named handler or, for null, the registered ones. Handlers join and leave that static list as
 * they are built and destroyed.
 */
#include "core/base/MessageQueue.h"

#include "platform/time/Ticks.h"

TArray<CMessageHandler*> CMessageHandler::sMessageHandlers;
CMessageSender* CMessageSender::sCurrent = nullptr;

CMessageHandler::CMessageHandler() { sMessageHandlers.AddItem(this); }

CMessageHandler::~CMessageHandler() {
  sMessageHandlers.Remove(this);
  if (CMessageSender* sender = CMessageSender::GetCurrentSender()) sender->RemoveMessagesFor(this);
}

void CMessageHandler::SendToAll(SInt32 message, unsigned long p1, unsigned long p2) {
  // Handlers may come and go while one of them handles the message.
  TArrayIterator<CMessageHandler*> it(sMessageHandlers);
  CMessageHandler* h;
  while (it.Next(h)) h->HandleMessage(message, p1, p2);
}

CMessageSender::CMessageSender() {
  // The previous sender is deleted along with its undelivered messages, so it must have come from
  // new. Its destructor clears sCurrent, hence the assignment afterwards.
  if (sCurrent && sCurrent != this) delete sCurrent;
  sCurrent = this;
  StartIdling();
}

CMessageSender::~CMessageSender() {
  if (sCurrent == this) sCurrent = nullptr;
}

void CMessageSender::PostMessage(CMessageHandler* handler, SInt32 message, unsigned long p1,
                                 unsigned long p2, UInt32 delay) {
  mQueue.AddItem(SMessageParam{handler, message, p1, p2, TickCount() + delay});
}

void CMessageSender::SendMessage(CMessageHandler* handler, SInt32 message, unsigned long p1,
                                 unsigned long p2) {
  if (handler) {
    handler->HandleMessage(message, p1, p2);
    return;
  }
  CMessageHandler::SendToAll(message, p1, p2);
}

void CMessageSender::SpendTime(const EventRecord&) {
  // A handler that runs a modal loop lets idle time run again: no second
  // message is delivered until the first handler returns.
  if (mDispatching) return;
  mDispatching = true;
  try {
    DispatchMessage();
  } catch (...) {
    mDispatching = false;
    throw;
  }
  mDispatching = false;
}

void CMessageSender::DispatchMessage() {
  UInt32 now = TickCount();
  ArrayIndexT chosen = index_Bad;
  mQueue.Lock();
  // Takes the first due entry in posting order, not the earliest due. A delay of 10 posted at tick
  // 0xFFFFFFFB wraps dueTick to 5; at 0xFFFFFFFE the signed difference is -7, so the entry waits.
  for (ArrayIndexT i = 1; i <= mQueue.GetCount(); ++i) {
    // Due at or before now, compared across the wrap of the tick count.
    if (SInt32(now - mQueue[i].dueTick) >= 0) {
      chosen = i;
      break;
    }
  }
  mQueue.Unlock();
  if (chosen == index_Bad) return;
  SMessageParam m = mQueue[chosen];
  // The entry is copied and leaves the queue before its handler runs, so the handler may post or
  // remove messages, and one that throws is not called again for it.
  mQueue.RemoveItemsAt(1, chosen);
  SendMessage(m.handler, m.message, m.p1, m.p2);
}

void CMessageSender::RemoveMessage(SInt32 message, bool all) {
  if (message == -1 && all) {
    mQueue.RemoveItemsAt(mQueue.GetCount(), 1);
    return;
  }
  // Runs backwards so that a removal shifts only entries already tested.
  for (ArrayIndexT i = mQueue.GetCount(); i >= 1; --i) {
    if (mQueue[i].message == message) mQueue.RemoveItemsAt(1, i);
  }
}

void CMessageSender::RemoveMessagesFor(CMessageHandler* handler) {
  for (ArrayIndexT i = mQueue.GetCount(); i >= 1; --i) {
    if (mQueue[i].handler == handler) mQueue.RemoveItemsAt(1, i);
  }
}

bool CMessageSender::ContainsMessage(SInt32 message, unsigned long* p1, unsigned long* p2) {
  for (ArrayIndexT i = 1; i <= mQueue.GetCount(); ++i) {
    if (mQueue[i].message != message) continue;
    if (p1) *p1 = mQueue[i].p1;
    if (p2) *p2 = mQueue[i].p2;
    return true;
  }
  return false;
}

// Looks at the first entry whether due or not; 0 also stands for an empty queue.
SInt32 CMessageSender::GetNextMessage() {
  return mQueue.GetCount() > 0 ? mQueue[1].message : 0;
}
