#pragma once
// What shows the text adapter's visible page and supplies keystrokes.
#include <cstdint>
#include <optional>

namespace platform {

// A keystroke as the BIOS keyboard delivers it: the character code (0 for
// an extended key) and the scan code.
struct PcKey {
  uint8_t ascii = 0;
  uint8_t scan = 0;
};

class Frontend {
 public:
  virtual ~Frontend() = default;

  // The next keystroke, waiting for it; nullopt when input has ended.
  virtual std::optional<PcKey> wait_key() = 0;
  // Whether a keystroke is ready, without waiting or taking it.
  virtual bool key_ready() = 0;
  // The screen may have changed. Front-ends bring it up to date, at most so
  // often unless now is set.
  virtual void present(bool now) { (void)now; }
  // The program touches the screen for the first time.
  virtual void begin_screen() {}
  // Give the terminal back. Safe to call more than once.
  virtual void shutdown() {}
  // A terminating signal or Ctrl-Break has arrived (0 if none).
  virtual int pending_signal() { return 0; }
  // Whether Ctrl-C has been typed: it waits among the keys, which all stay
  // for the program to read. Takes in what has arrived, without waiting.
  virtual bool break_waiting() { return false; }
};

// No screen and no keys: reading a key ends the program as end of input.
class NullFrontend : public Frontend {
 public:
  std::optional<PcKey> wait_key() override { return std::nullopt; }
  bool key_ready() override { return false; }
};

}  // namespace platform
