/*
 * Hands keystrokes to a DOS-style caller one byte at a time. An extended key spans two calls:
 * pending_scan keeps its scan code in between, key_waiting reports it as waiting, and
 * reset_keyboard discards it. Ctrl-C, a signal or a missing key leaves through exit_process, which
 * throws, so these paths don't return to the caller.
 */
#include "platform/keyboard.h"

#include "platform/machine.h"
#include "platform/machine_internal.h"

namespace dos {

namespace {

constexpr uint8_t kCtrlC = 3;
int pending_scan = -1;  // the second half of an extended key

void end_on_signal() {
  if (int signal = platform::frontend().pending_signal())
    platform::exit_process(platform::kStatusSignalBase + signal, platform::EndReason::kSignal);
}

[[noreturn]] void end_on_break() {
  platform::print("^C\n");
  platform::exit_process(platform::kStatusBreak, platform::EndReason::kBreak);
}

}  // namespace

int read_char_no_echo() {
  if (pending_scan >= 0) {
    int scan = pending_scan;
    pending_scan = -1;
    return scan;
  }
  end_on_signal();
  platform::frontend().present(true);
  std::optional<platform::PcKey> key = platform::frontend().wait_key();
  // Checked again because a signal can end the wait without a key; otherwise that would count as
  // the end of input.
  end_on_signal();
  if (!key) platform::exit_process(platform::kStatusInputEnded, platform::EndReason::kInputEnded);
  if (key->ascii == kCtrlC) end_on_break();
  if (key->ascii == 0) {
    pending_scan = key->scan;
    return 0;
  }
  return key->ascii;
}

bool key_waiting() {
  if (pending_scan >= 0) return true;
  end_on_signal();
  platform::frontend().present(false);
  return platform::frontend().key_ready();
}

}  // namespace dos

namespace platform::internal {

void reset_keyboard() { dos::pending_scan = -1; }

bool interrupted() { return frontend().pending_signal() != 0 || frontend().break_waiting(); }

void end_if_interrupted() {
  dos::end_on_signal();
  if (frontend().break_waiting()) dos::end_on_break();
}

}  // namespace platform::internal
