// Module state: the pump thread of the loaded source and its stop flag,
// shared with the thread under its lock; the time of the host's last event
// is an atomic, so the thread reads it without the baton. Each thread has a
// stop flag of its own: a thread that ended its own pumping (and was let go)
// finishes its pass and ends even when a new thread has started meanwhile.

#include "core/twain/SourcePump.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "core/base/BundleResources.h"
#include "core/twain/CIop.h"
#include "platform/events/FrontEnd.h"
#include "platform/events/Pump.h"
#include "platform/threads/Threads.h"
#include "platform/windowmgr/Windows.h"

namespace tpm {

namespace {

using Clock = std::chrono::steady_clock;

// How long after the host's last event the source pumps by itself.
constexpr auto kHostQuiet = std::chrono::milliseconds(50);
// Between two passes: the person sees a frame about every pass.
constexpr auto kPassInterval = std::chrono::milliseconds(8);

struct Stop {
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;

  bool Asked() {
    std::lock_guard<std::mutex> g(lock);
    return stop;
  }
};

std::shared_ptr<Stop> gStop;
std::thread gThread;
std::atomic<Clock::rep> gLastHostEvent{0};

bool HostIsPumping() {
  auto last = Clock::time_point(Clock::duration(gLastHostEvent.load()));
  return Clock::now() - last < kHostQuiet;
}

// The window shown while enabled, or a modal one (classes 1-4) of the
// driver: every window of the kit is the driver's.
bool SomethingToPump() {
  if (CIop* iop = CIop::GetIop(); iop && iop->GetState() == kStateUIShown) return true;
  for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w)) {
    WindowClass c = 0;
    if (IsWindowVisible(w) && GetWindowClass(w, &c) == noErr && c <= kMovableModalWindowClass)
      return true;
  }
  return false;
}

// Runs with the baton taken by Run, and gives it back.
void Pass(Stop& stop) {
  struct GiveBack {
    ~GiveBack() { vx::GiveBaton(); }
  } give;
  if (stop.Asked() || !SomethingToPump()) return;
  // As a triplet does: the framework's resources first in the chain.
  StCurResAndSetVXResFile resources;
  try {
    kit::Pump();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Quillect 7100R: the window's event turn failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Quillect 7100R: the window's event turn failed\n");
  }
}

void Run(std::shared_ptr<Stop> stop) {
  struct Ending {
    ~Ending() {
      if (const kit::FrontEnd* front = kit::CurrentFrontEnd()) front->threadEnds();
    }
  } ending;
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(stop->lock);
      stop->wake.wait_for(lk, kPassInterval, [&] { return stop->stop; });
      if (stop->stop) return;
    }
    // The host is inside a triplet (it holds the baton) or pumps itself.
    // Never waits for the baton: whoever holds it may be waiting for this
    // thread to end.
    if (HostIsPumping() || !vx::TryTakeBaton()) continue;
    Pass(*stop);
  }
}

}  // namespace

void StartSourcePump() {
  if (gThread.joinable()) return;
  gStop = std::make_shared<Stop>();
  gThread = std::thread(Run, gStop);
}

void StopSourcePump() {
  if (!gThread.joinable()) return;
  {
    std::lock_guard<std::mutex> g(gStop->lock);
    gStop->stop = true;
  }
  gStop->wake.notify_all();
  if (gThread.get_id() == std::this_thread::get_id()) {
    // A pass of its own disabled the source (a host answering a close
    // request from its callback): it ends when the pass returns.
    gThread.detach();
    return;
  }
  gThread.join();
}

bool IsSourcePumpRunning() { return gThread.joinable(); }

void NoteHostEvent() { gLastHostEvent.store(Clock::now().time_since_epoch().count()); }

}  // namespace tpm
