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
  end_on_signal();
  if (!key) platform::exit_process(platform::kStatusInputEnded, platform::EndReason::kInputEnded);
  if (key->ascii == kCtrlC) {
    platform::print("^C\n");
    platform::exit_process(platform::kStatusBreak, platform::EndReason::kBreak);
  }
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

}  // namespace platform::internal
