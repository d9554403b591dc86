/*
 * Drives whole tavo_main runs from a key script and measures them between waits for a key.
 * typical_keys builds the script together with a flag for each key, and run_tavo gathers its
 * timings and output sizes in the front-end's on_key_wait callback. Entry k of key_micros belongs
 * to key k, so the flags can be matched by index; the key that quits gets no entry, as no wait
 * follows it. write_made_up_airports makes input files without the real database.
 */
#include "tests/benchmarks/tavo_session.h"

#include <chrono>

#include "airport_data/airport_writer.h"
#include "platform/scripted_frontend.h"
#include "platform/terminal_screen.h"
#include "reference/tavo.h"
#include "tests/support/sandbox.h"

using namespace reference;

namespace bench {

TavoKeys typical_keys() {
  static const char* const kWords[] = {"denver",  "kansas city", "los angeles", "chicago", "boston",
                                       "seattle", "miami",       "phoenix",     "dallas",  "houston"};
  TavoKeys keys;
  // Each call adds exactly one key, however long its name in braces, which keeps rebuilds in step
  // with the script. The word denver gives 6 letters, 3 arrows and 6 Backspaces, so 15 entries, 6
  // of them true.
  auto add = [&](const std::string& key, bool rebuild) {
    keys.script += key;
    keys.rebuilds.push_back(rebuild);
  };
  for (const char* word : kWords) {
    for (const char* c = word; *c != '\0'; ++c) add(std::string(1, *c), true);
    add("{Down}", false);
    add("{Down}", false);
    add("{Up}", false);
    // Backspace keeps the page found for the longer text; only the one that
    // empties the field shows the first page again, from memory.
    for (const char* c = word; *c != '\0'; ++c) add("{Bksp}", false);
  }
  add("{Right}", false);
  add("{Right}", false);
  add("{Enter}", false);  // Quit
  return keys;
}

TavoSession run_tavo(const std::filesystem::path& folder, const TavoKeys& keys) {
  testing_support::Sandbox box({{'A', "a"}});
  for (const char* name : {"USA.LUP", "EAST.APD", "WEST.APD"}) {
    std::filesystem::copy_file(folder / name, box.drive('A') / name);
  }
  TavoSession session;
  platform::ScriptedFrontend& keyboard = box.boot(keys.script);
  platform::ScreenRenderer renderer(
      platform::ansi_caps(platform::ColorMode::kTrueColor, platform::GlyphMode::kUtf8));
  using Clock = std::chrono::steady_clock;
  Clock::time_point taken;
  bool first = true;
  keyboard.on_key_wait = [&](const bios::VideoState& video, size_t) {
    // Read before anything is rendered, while taken is set after both renders, so the measuring
    // work stays out of the key times.
    const Clock::time_point now = Clock::now();
    // This renderer lives through the whole run, so after the first screen it can send just what
    // changed; the fresh one below has no earlier screen to build on.
    const size_t bytes = renderer.render(video, 80, 25).size();
    if (first) {
      session.first_screen_bytes = bytes;
      first = false;
    } else {
      session.key_micros.push_back(std::chrono::duration<double, std::micro>(now - taken).count());
      session.terminal_bytes.push_back(bytes);
    }
    // The last screen whole, for comparison.
    platform::ScreenRenderer whole(renderer.caps());
    session.full_screen_bytes = whole.render(video, 80, 25).size();
    taken = Clock::now();
  };
  std::string word = "tavo";
  char* argv[] = {word.data(), nullptr};
  session.status = tavo_main(1, argv);
  session.output = platform::captured_output();
  return session;
}

void write_made_up_airports(const std::filesystem::path& folder, size_t n) {
  std::vector<airport_files::Airport> airports;
  airports.reserve(n);
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    // A linear congruential step modulo 2^32, so the same n gives the same names. The index added
    // to each name keeps them distinct even when the three letters repeat.
    x = x * 1103515245u + 12345u;
    std::string name;
    for (int k = 0; k < 3; ++k) name += static_cast<char>('A' + (x >> (8 + 5 * k)) % 26);
    name += " FIELD " + std::to_string(i);
    airport_files::Airport a{name, static_cast<uint8_t>(i % 2), static_cast<int16_t>(i % 5000), {}};
    a.runways.push_back(
        {static_cast<uint8_t>(1 + i % 36), 0x40000000u + static_cast<uint32_t>(i), 0x20000000u, 5000, 100});
    airports.push_back(std::move(a));
  }
  std::filesystem::create_directories(folder);
  airport_files::write_airport_files(folder, airport_files::build_airport_files(std::move(airports)));
}

}  // namespace bench
