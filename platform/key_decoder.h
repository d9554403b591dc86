#pragma once
// Terminal input to PC keystrokes.
//
// A terminal sends bytes: plain characters, control bytes, escape sequences
// (CSI "ESC [" and SS3 "ESC O" forms of xterm, VT220, rxvt and the Linux
// console) and UTF-8. The decoder turns them into keys as the BIOS keyboard
// gives them (character code and scan code). It never looks at a clock: each
// byte comes with the time it arrived, so a lone Esc (completed once no byte
// has followed it for kEscapeWait) is told from an Alt sequence or a cursor
// key by the times alone.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/frontend.h"

namespace platform {

// Scan codes of the keys of a US keyboard, as the PC's keyboard gives them.
namespace scan {
constexpr uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kSpace = 0x39;
constexpr uint8_t kF1 = 0x3B, kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                  kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
constexpr uint8_t kAlt1 = 0x78, kAltMinus = 0x82, kAltEquals = 0x83;
constexpr uint8_t kCtrl2 = 0x03;  // Ctrl-@ gives the extended code 0x0300
}  // namespace scan

// An extended key: character 0, then its scan code.
constexpr PcKey extended(uint8_t scan_code) { return PcKey{0, scan_code}; }

// Time on a steady clock, counted from any start.
using Millis = std::chrono::milliseconds;

// How long an Esc waits for the rest of a sequence before it counts alone.
constexpr Millis kEscapeWait{50};

class KeyDecoder {
 public:
  // Bytes that arrived at time now.
  void feed(std::string_view bytes, Millis now);
  // Nothing more has arrived up to now: completes a pending Esc (or a cut-off
  // sequence) once its wait is over.
  void advance(Millis now);
  // Input has ended: whatever is pending is complete.
  void finish();
  // When advance() should next be called, while a sequence is pending.
  std::optional<Millis> deadline() const;

  bool has_key() const { return !keys_.empty(); }
  // Whether a key with that character code waits, anywhere in the queue.
  bool holds(uint8_t ascii) const;
  std::optional<PcKey> take();

 private:
  void feed_byte(uint8_t byte);
  void feed_escape(uint8_t byte);
  void feed_utf8(uint8_t byte);
  void complete_escape();  // the wait is over: what has arrived is all
  void finish_csi(uint8_t final_byte);
  void finish_ss3(uint8_t final_byte);
  void emit(PcKey key) { keys_.push_back(key); }

  std::string escape_;  // an escape sequence in progress, from its ESC
  std::string utf8_;    // a UTF-8 character in progress
  size_t utf8_length_ = 0;
  bool drop_utf8_ = false;  // Alt with a non-ASCII character: no key
  Millis last_byte_{0};
  std::deque<PcKey> keys_;
};

// The key a plain byte below 128 gives (a character with its scan code on a
// US keyboard, a Ctrl combination, Enter, Backspace, Tab); nullopt for ESC.
std::optional<PcKey> key_for_byte(uint8_t byte);
// Alt with a character: its extended key (letters, digits, '-' and '='),
// nullopt for a character the keyboard gives no Alt code for.
std::optional<PcKey> alt_key_for(uint8_t ch);

// ---- Reading keys from a source of bytes ----

// Where the keyboard's bytes come from, and its clock.
class KeyboardInput {
 public:
  enum class Status {
    kData,     // bytes were appended
    kTimeout,  // the wait ran out with nothing read
    kEnded,    // input has ended (end of file, a closed terminal)
    kWoken,    // a terminating signal wants the reader back
  };
  virtual ~KeyboardInput() = default;
  // Waits up to timeout for input (nullopt: as long as it takes, zero: only
  // looks) and appends what has arrived to out.
  virtual Status read(std::string& out, std::optional<Millis> timeout) = 0;
  virtual Millis now() = 0;
};

// Keys from the keyboard input through a decoder, with the waits a lone Esc needs.
class KeyReader {
 public:
  explicit KeyReader(KeyboardInput& source) : source_(source) {}
  // The next key, waiting for it; nullopt when input has ended or the source
  // was woken.
  std::optional<PcKey> wait();
  // Whether a key is ready (or input has ended), without waiting.
  bool ready();
  // Takes in what has arrived, without waiting, and tells whether a key
  // with that character code is among the keys not yet taken.
  bool holds(uint8_t ascii);
  bool ended() const { return ended_; }

 private:
  // One read from the source; false when woken.
  bool pump(std::optional<Millis> timeout);

  KeyboardInput& source_;
  KeyDecoder decoder_;
  bool ended_ = false;
};

}  // namespace platform
