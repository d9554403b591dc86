#pragma once
// The front-end of tests: keys come from a script, and a test can look at
// the machine at every keyboard call.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/frontend.h"
#include "platform/video.h"

namespace platform {

// A key script is text in which every character is its own key, except
// names in braces: {Enter} {Esc} {Bksp} {Tab} {Up} {Down} {Left} {Right}
// {Home} {End} {PgUp} {PgDn} {Ins} {Del} {F1} ... {F10} {Alt-X} {Ctrl-C}
// {LBrace} for "{", {Wait N} (the next N key-waiting tests find no key),
// {Key AA SS} (ASCII and scan code in hex).
// Throws std::invalid_argument for a name it does not know.
std::vector<PcKey> parse_key_script(std::string_view script, std::vector<int>* waits = nullptr);

class ScriptedFrontend : public Frontend {
 public:
  explicit ScriptedFrontend(std::string_view script);

  // Called at every keyboard call (a wait for a key or a key-waiting test),
  // before the key is taken; `index` is the number of keys taken so far.
  std::function<void(const bios::VideoState& video, size_t index)> on_keyboard;
  // Called when a key is about to be taken (wait_key only).
  std::function<void(const bios::VideoState& video, size_t index)> on_key_wait;

  std::optional<PcKey> wait_key() override;
  bool key_ready() override;
  // A terminating signal as a test delivers it: set it and the program ends
  // at its next file or keyboard call.
  int signal = 0;
  int pending_signal() override { return signal; }

  size_t keys_taken() const { return next_; }
  bool script_done() const { return next_ >= keys_.size(); }
  // Visible pages at each wait for a key, when record_screens is set.
  bool record_screens = false;
  std::vector<std::string> screens;

 private:
  std::vector<PcKey> keys_;
  std::vector<int> waits_;  // polls with no key before keys_[i]
  size_t next_ = 0;
};

// One page as 25 lines of text, CP437 shown as UTF-8.
std::string page_text(const bios::VideoState& video, int page);
// One line (row) of a page as UTF-8 text.
std::string row_text(const bios::VideoState& video, int page, int row);
// A page as text followed by its attributes, two hex digits a cell, for
// failure messages that read well.
std::string dump_page(const bios::VideoState& video, int page);

}  // namespace platform
