#pragma once
// Calls of the program that may wait on the host (file operations), and the
// screen that follows the text buffer meanwhile.
//
// A PC's adapter shows every write at once. Here the front-end draws at
// keyboard calls, and while the program waits in a file call a background
// redraw brings the terminal up to date: the program is then between BIOS
// calls and touches neither the text buffer nor the front-end, and leaving
// the call waits for a redraw that is under way.
#include <chrono>
#include <functional>

namespace platform {

// Marks the program as inside a call that may wait, for the lifetime of the
// object; calls may nest. When the outermost one ends and a terminating
// signal has arrived meanwhile, the program ends with that signal's status:
// a signal wins over whatever the call returned. Calls made while the
// program is ending already (closing its files) pass signal_ends = false.
class WaitingCall {
 public:
  explicit WaitingCall(bool signal_ends = true);
  ~WaitingCall() noexcept(false);
  WaitingCall(const WaitingCall&) = delete;
  WaitingCall& operator=(const WaitingCall&) = delete;

 private:
  bool signal_ends_;
};

// Runs redraw on a thread of its own, at most every interval, while the
// program is inside a waiting call. Replaces a redraw started before.
void start_background_redraw(std::function<void()> redraw,
                             std::chrono::milliseconds interval = std::chrono::milliseconds(20));
// Stops it; returns once no redraw runs any more. Safe to call when none runs.
void stop_background_redraw();

// Ends the program with the status of a terminating signal that has
// arrived (128 + its number), if one has.
void end_if_signalled();

}  // namespace platform
