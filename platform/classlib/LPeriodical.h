// Periodical tasks: idlers run when there is no event to handle, repeaters
// on every pass of the pump. Nothing runs by itself: the owner of the event
// loop (the host, the controller's idle timer, a test) calls the Devote
// functions.
#pragma once

#include "platform/classlib/TArray.h"
#include "platform/events/EventRecord.h"

class LPeriodical {
 public:
  LPeriodical() = default;
  virtual ~LPeriodical();
  LPeriodical(const LPeriodical&) = delete;
  LPeriodical& operator=(const LPeriodical&) = delete;

  virtual void StartIdling();
  virtual void StopIdling();
  virtual void StartRepeating();
  virtual void StopRepeating();
  virtual void SpendTime(const EventRecord& event) = 0;
  // With an interval in seconds: called no more often than that.
  virtual void StartIdling(double intervalSeconds);
  virtual void StartRepeating(double intervalSeconds);

  bool IsIdling() const;
  bool IsRepeating() const;

  static void DevoteTimeToIdlers(const EventRecord& event);
  static void DevoteTimeToRepeaters(const EventRecord& event);
  // Empties both queues (the periodicals themselves live on).
  static void DeleteIdlerAndRepeaterQueues();

 private:
  static void Devote(TArray<LPeriodical*>& queue, const EventRecord& event, bool idlers);
  UInt32 idleInterval_ = 0;  // ticks
  UInt32 repeatInterval_ = 0;
  UInt32 lastIdle_ = 0;
  UInt32 lastRepeat_ = 0;

 public:
  // Work it holds for a later pass (a delayed message): a script waiting
  // for idle waits until no periodical holds any.
  virtual bool HasQueuedWork() const { return false; }
};
