/*
 * Turns a key script into two parallel lists, the keys and the number of empty polls due before
 * each, and plays them back through wait_key and key_ready. next_ indexes both lists and only
 * wait_key moves it on, so polling does not use up a key. The other functions turn a page of video
 * memory into text that a test can compare or print.
 */
#include "platform/scripted_frontend.h"

#include <cstdio>
#include <map>
#include <stdexcept>

namespace platform {

namespace {

// Named keys of key scripts, as the BIOS delivers them.
const std::map<std::string, PcKey, std::less<>>& named_keys() {
  static const std::map<std::string, PcKey, std::less<>> keys = [] {
    std::map<std::string, PcKey, std::less<>> k = {
        {"Enter", {13, 0x1C}},   {"Esc", {27, 0x01}}, {"Bksp", {8, 0x0E}}, {"Tab", {9, 0x0F}},
        {"Space", {32, 0x39}},   {"Up", {0, 0x48}},   {"Down", {0, 0x50}}, {"Left", {0, 0x4B}},
        {"Right", {0, 0x4D}},    {"Home", {0, 0x47}}, {"End", {0, 0x4F}},  {"PgUp", {0, 0x49}},
        {"PgDn", {0, 0x51}},     {"Ins", {0, 0x52}},  {"Del", {0, 0x53}},  {"Ctrl-C", {3, 0x2E}},
        {"LBrace", {'{', 0x1A}},
    };
    // F1 gets 0x3B and F10 gets 0x44, as the scan codes run on without a gap.
    for (int i = 1; i <= 10; ++i) k["F" + std::to_string(i)] = {0, static_cast<uint8_t>(0x3A + i)};
    // Alt+letter: the letter's scan code with no character.
    const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    // The scan code of the leftmost letter of each row; the others count up from it, so Alt-E is
    // 0x10 + 2 = 0x12.
    const uint8_t first_scan[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r)
      for (int i = 0; rows[r][i]; ++i)
        k[std::string("Alt-") + rows[r][i]] = {0, static_cast<uint8_t>(first_scan[r] + i)};
    return k;
  }();
  return keys;
}

}  // namespace

std::vector<PcKey> parse_key_script(std::string_view script, std::vector<int>* waits) {
  std::vector<PcKey> keys;
  std::vector<int> wait_list;
  int pending_wait = 0;
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      // A plain character gets scan code 0; a script that needs a real one must use a name or {Key
      // AA SS}.
      keys.push_back({static_cast<uint8_t>(script[i]), 0});
      wait_list.push_back(pending_wait);
      pending_wait = 0;
      continue;
    }
    size_t close = script.find('}', i);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed { in key script");
    std::string name(script.substr(i + 1, close - i - 1));
    i = close;
    int a = 0, b = 0;
    if (std::sscanf(name.c_str(), "Wait %d", &a) == 1) {
      // Waits add up until a key takes them: {Wait 2}{Wait 3}x puts 5 before x. Waits after the
      // last key are dropped.
      pending_wait += a;
      continue;
    }
    if (std::sscanf(name.c_str(), "Key %x %x", &a, &b) == 2) {
      keys.push_back({static_cast<uint8_t>(a), static_cast<uint8_t>(b)});
    } else {
      auto it = named_keys().find(name);
      if (it == named_keys().end()) throw std::invalid_argument("unknown key {" + name + "}");
      keys.push_back(it->second);
    }
    wait_list.push_back(pending_wait);
    pending_wait = 0;
  }
  // Reached only when the whole script has parsed, so a throw leaves the caller's list as it was.
  if (waits) *waits = std::move(wait_list);
  return keys;
}

ScriptedFrontend::ScriptedFrontend(std::string_view script) { keys_ = parse_key_script(script, &waits_); }

// The callbacks and the recording come before the end check, so they also run for a call that
// finds the script used up.
std::optional<PcKey> ScriptedFrontend::wait_key() {
  if (on_keyboard) on_keyboard(bios::state(), next_);
  if (on_key_wait) on_key_wait(bios::state(), next_);
  if (record_screens) screens.push_back(page_text(bios::state(), bios::state().active_page));
  if (next_ >= keys_.size()) return std::nullopt;
  waits_[next_] = 0;  // a blocking read does not wait for polls
  return keys_[next_++];
}

bool ScriptedFrontend::key_ready() {
  if (on_keyboard) on_keyboard(bios::state(), next_);
  if (next_ >= keys_.size()) return false;
  // With {Wait 2} before a key, two polls fail; later ones succeed until wait_key takes the key.
  if (waits_[next_] > 0) {
    --waits_[next_];
    return false;
  }
  return true;
}

std::string row_text(const bios::VideoState& video, int page, int row) {
  std::string out;
  // The mask keeps the page within 0 to 7. A cell is two bytes, character then attribute, hence
  // col * 2 below and the + 1 in dump_page.
  const uint8_t* cells = video.buffer + bios::cell_offset(page & 7, row, 0);
  for (int col = 0; col < bios::kColumns; ++col) append_utf8(out, cp437_to_unicode(cells[col * 2]));
  return out;
}

std::string page_text(const bios::VideoState& video, int page) {
  std::string out;
  for (int row = 0; row < bios::kRows; ++row) {
    out += row_text(video, page, row);
    out += '\n';
  }
  return out;
}

std::string dump_page(const bios::VideoState& video, int page) {
  std::string out = page_text(video, page);
  char hex[4];
  for (int row = 0; row < bios::kRows; ++row) {
    for (int col = 0; col < bios::kColumns; ++col) {
      std::snprintf(hex, sizeof hex, "%02X", video.buffer[bios::cell_offset(page & 7, row, col) + 1]);
      out += hex;
    }
    out += '\n';
  }
  return out;
}

}  // namespace platform
