#include "platform/events/Pump.h"

#include <algorithm>

#include "platform/events/FrontEnd.h"
#include "platform/events/KitErrors.h"
#include "platform/events/Session.h"
#include "platform/time/Ticks.h"
#include "platform/windowmgr/ClassLibraryHooks.h"

namespace kit {

namespace {

void FireTimers(UInt32 now) {
  Session& s = TheSession();
  std::vector<OpaqueEventLoopTimerRef*> due;
  for (auto& t : s.timers)
    if (!t->waiting && static_cast<SInt32>(now - t->fireTick) >= 0) due.push_back(t.get());
  for (OpaqueEventLoopTimerRef* t : due) {
    // An earlier timer's work may have removed this one.
    auto& ts = TheSession().timers;
    if (std::none_of(ts.begin(), ts.end(), [&](const auto& p) { return p.get() == t; })) continue;
    if (t->intervalTicks > 0) {
      t->fireTick = now + t->intervalTicks;
    } else {
      t->waiting = true;
    }
    // A timer's work is a dispatch of its own: a window that an event it
    // pumps closes lives until the work returns, as under a click.
    DispatchScope scope;
    t->proc(t, t->userData);
  }
}

// The front end, loaded on the first pass that has a window to show.
const FrontEnd* PassFrontEnd() {
  if (const FrontEnd* front = CurrentFrontEnd()) return front;
  const auto& windows = TheSession().windows;
  if (std::none_of(windows.begin(), windows.end(), [](const auto& w) { return w->visible; }))
    return nullptr;
  return LoadFrontEnd();
}

}  // namespace

bool Pump() {
  Session& s = TheSession();
  unsigned long answers = s.answers;
  if (const FrontEnd* front = PassFrontEnd()) front->beginPass();
  if (auto play = ClassLibrary().playScript) play();
  UInt32 now = TickCount();
  FireTimers(now);

  EventRef event = nullptr;
  if (!TheSession().queue.empty()) ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &event);
  EventRecord record{};
  record.what = nullEvent;
  record.when = now;
  record.where = TheSession().mouse.where;
  if (event) {
    SendEventToEventTarget(event, GetEventDispatcherTarget());
    EventRecord converted;
    if (ConvertEventRefToEventRecord(event, &converted)) record = converted;
    ReleaseEvent(event);
  }
  const ClassLibraryHooks& classLibrary = ClassLibrary();
  classLibrary.devoteTimeToRepeaters(record);
  if (!event) classLibrary.devoteTimeToIdlers(record);
  classLibrary.adjustCursor();
  classLibrary.updateWindows();
  if (const FrontEnd* front = CurrentFrontEnd()) front->endPass();

  Session& after = TheSession();
  if (event || after.answers != answers) {
    after.idlePasses = 0;
  } else if (after.starvationLimit > 0 && ++after.idlePasses >= after.starvationLimit) {
    after.idlePasses = 0;
    throw Starved("no event and no answer in " + std::to_string(after.starvationLimit) +
                  " pump passes: a test waits for input it never scripted");
  }
  return event != nullptr;
}

void WaitForEvent(UInt32 maxTicks) {
  Session& s = TheSession();
  if (!s.queue.empty()) return;
  UInt32 ticks = maxTicks;
  const UInt32 now = vx::PeekTickCount();
  for (const auto& t : s.timers) {
    if (t->waiting) continue;
    const auto due = static_cast<SInt32>(t->fireTick - now);
    if (due <= 0) return;
    ticks = std::min(ticks, static_cast<UInt32>(due));
  }
  if (ticks == 0) return;
  if (const FrontEnd* front = OpenedFrontEnd()) {
    // The person answers in real time, whichever clock the scan runs on.
    front->waitInput(ticks * 1000 / 60);
    vx::AdvanceClock(ticks);
  } else {
    Delay(ticks, nullptr);
  }
}

void SetStarvationLimit(int passes) { TheSession().starvationLimit = std::max(0, passes); }
int StarvationLimit() { return TheSession().starvationLimit; }

}  // namespace kit
