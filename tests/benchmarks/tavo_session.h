#pragma once
// tavo runs over a folder of airport files with a scripted keyboard, timed
// from one wait for a key to the next, with the terminal output that each
// screen would cost.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct TavoKeys {
  std::string script;          // for the scripted front-end
  std::vector<bool> rebuilds;  // per key: it changes the search text, so the list is read anew
};
// Airport names typed letter by letter and taken back with Backspace, Up
// and Down between them, then Quit.
TavoKeys typical_keys();

struct TavoSession {
  std::vector<double> key_micros;      // per key: from taking it to the next wait for a key
  std::vector<size_t> terminal_bytes;  // per key: what the terminal renderer sends for the new screen
  size_t first_screen_bytes = 0;       // the first screen, drawn whole
  size_t full_screen_bytes = 0;        // the last screen, drawn whole
  std::string output;                  // tavo's standard output
  int status = -1;
};

// Copies USA.LUP, EAST.APD and WEST.APD from folder into a sandbox and
// runs tavo there with the keys.
TavoSession run_tavo(const std::filesystem::path& folder, const TavoKeys& keys);

// Airport files of n made-up airports, written into folder.
void write_made_up_airports(const std::filesystem::path& folder, size_t n);

}  // namespace bench
