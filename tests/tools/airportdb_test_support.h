#pragma once
// What the tests of airportdb share: its whole runs in-process, the files
// expected from the CSV fixture and tavo run over built files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/support/sandbox.h"

namespace airportdb_test {

namespace fs = std::filesystem;

inline const fs::path kFixtures = AIRPORTDB_FIXTURES;

// A fresh temporary folder, removed with everything in it.
class TempFolder {
 public:
  const fs::path& path() const { return sandbox_.root(); }
  fs::path operator/(const std::string& name) const { return path() / name; }

 private:
  testing_support::Sandbox sandbox_{{{'C', "."}}, 'C'};  // its one drive: the folder itself
};

struct CommandResult {
  int status;
  std::string out, err;
};

CommandResult airportdb(const std::vector<std::string>& args);

// ---- The files from the CSV fixture ----

struct ExpectedRunway {
  uint8_t designator;
  double east_m, north_m;  // cs2cs of PROJ 9.1.1
  int16_t length, width;
};
struct ExpectedAirport {
  std::string name;  // CP437
  uint16_t bucket;
  uint8_t region;
  int16_t elevation;
  std::vector<ExpectedRunway> runways;
};

// The fixture's airports in index order, with what the files hold of them.
extern const std::vector<ExpectedAirport> kFixtureAirports;

struct ExpectedFiles {
  std::string lup, east, west;
};

// The three files spelled out from the table.
ExpectedFiles expected_files(const std::vector<ExpectedAirport>& airports);
void expect_files(const fs::path& folder, const ExpectedFiles& expected);

// ---- tavo over the built files ----

struct TavoScreens {
  std::vector<bios::VideoState> screens;  // at every wait for a key
  int status = -1;
};

TavoScreens run_tavo(const fs::path& files, const std::string& keys);
// The characters (CP437) of a stretch of a row of the visible page.
std::string screen_text(const bios::VideoState& video, int row, int col, size_t length);

struct ShownRunway {
  std::string designator, size;
};

// Typing the name, Enter on the line found (the first, highlighted), and
// the information window with the name and the runways in tavo's two
// columns of eight.
void expect_info_window(const fs::path& files, const std::string& name,
                        const std::vector<ShownRunway>& runways);

}  // namespace airportdb_test
