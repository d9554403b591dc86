#include "platform/waiting_call.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/host.h"
#include "platform/machine.h"

namespace platform {

namespace {

struct Redraw {
  std::mutex mutex;  // held by the redraw while it draws
  std::condition_variable wake;
  int depth = 0;         // nesting of waiting calls; touched by the program thread only
  bool waiting = false;  // the program is inside a waiting call
  bool stopping = false;
  std::function<void()> redraw;
  std::chrono::milliseconds interval{20};
  std::thread thread;
};

// Never destroyed: a program may end through exit() with the thread still
// running, and the front-end's exit handler stops it.
Redraw& redraw_state() {
  static Redraw& r = *new Redraw;
  return r;
}

void run_redraws() {
  Redraw& r = redraw_state();
  std::unique_lock lock(r.mutex);
  while (!r.stopping) {
    r.wake.wait_for(lock, r.interval);
    if (r.stopping) break;
    if (r.waiting) r.redraw();
  }
}

}  // namespace

WaitingCall::WaitingCall(bool signal_ends) : signal_ends_(signal_ends) {
  Redraw& r = redraw_state();
  if (r.depth++ > 0) return;
  std::lock_guard lock(r.mutex);
  r.waiting = true;
}

WaitingCall::~WaitingCall() noexcept(false) {
  Redraw& r = redraw_state();
  if (--r.depth > 0) return;
  {
    std::lock_guard lock(r.mutex);  // waits for a redraw under way
    r.waiting = false;
  }
  if (signal_ends_ && std::uncaught_exceptions() == 0) end_if_signalled();
}

void start_background_redraw(std::function<void()> redraw, std::chrono::milliseconds interval) {
  stop_background_redraw();
  Redraw& r = redraw_state();
  {
    std::lock_guard lock(r.mutex);
    r.redraw = std::move(redraw);
    r.interval = interval;
    r.stopping = false;
  }
  // Terminating signals go to the program's thread, where they interrupt
  // what waits.
  r.thread = host::start_thread_apart(run_redraws);
}

void stop_background_redraw() {
  Redraw& r = redraw_state();
  if (!r.thread.joinable()) return;
  {
    std::lock_guard lock(r.mutex);
    r.stopping = true;
  }
  r.wake.notify_all();
  r.thread.join();
  std::lock_guard lock(r.mutex);
  r.redraw = nullptr;
}

void end_if_signalled() {
  if (int signal_number = frontend().pending_signal())
    exit_process(kStatusSignalBase + signal_number, EndReason::kSignal);
}

}  // namespace platform
