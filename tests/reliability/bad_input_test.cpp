// Bad input, as a table per kind: damaged disk sets, airport files and
// FS5.INI files, each with the message, exit status and files it must
// leave. Whatever the input, neither program writes outside its folders,
// changes its input files, or loses the user's FS5.INI.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "airport_data/index_format.h"
#include "archive/pack.h"
#include "platform/byte_order.h"
#include "platform/scripted_frontend.h"
#include "reference/airport.h"
#include "tests/installer/damaged_disks.h"
#include "tests/installer/install_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/table.h"
#include "tests/reference/tavo_run.h"
#include "tests/reliability/reliability_support.h"

using namespace reference;

namespace {

namespace fs = std::filesystem;
using namespace installer_test;
using namespace reliability;

const std::string kDiskError = "Error reading installation disk\n";

void set_u32(std::string& file, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// ---- Disk sets ----

class BadDisks : public InstallTest {
 protected:
  // Back to the state before an installation: the copies and extractions
  // gone, FS5.INI as the user had it, no disk files.
  void reset() {
    fs::remove_all(scenery());
    fs::create_directories(scenery());
    fs::remove_all(apd());
    put_config(kOldIni);
    for (const std::string& name : names_in(a())) {
      if (name.rfind("west.", 0) == 0) fs::remove(a() / name);
    }
  }
};

TEST_F(BadDisks, EachEndsWithItsMessageAndLeavesOnlyWhatCameBefore) {
  ASSERT_EQ(lay_out(product_members(), 43, kAreaBytes).spans[20].first_disk, 1);
  ASSERT_EQ(lay_out(product_members(), 43, kAreaBytes).spans[20].last_disk, 2);
  const auto outside_before = files_under(box.root() / "d");
  testing_support::for_each_case(damaged_disk_sets(), [&](const DamagedDiskSet& row) {
    reset();
    const std::vector<std::string> disks = damaged_disk_files(row, kAreaBytes);
    write_disks(a(), disks);
    InstallRun r = run(kAcceptDefaults + disk_keys(6));
    EXPECT_EQ(r.output, row.output);
    if (row.status) {
      EXPECT_EQ(r.status, *row.status);
    }
    EXPECT_EQ(r.reason, platform::EndReason::kExit);
    if (!row.prompts.empty()) {
      EXPECT_EQ(r.prompts, row.prompts);
    }
    EXPECT_FALSE(r.exec.has_value());
    if (row.scenery) {
      EXPECT_EQ(names_in(scenery()), *row.scenery);
    }
    EXPECT_EQ(names_in(apd()), Names{"tavo.exe"});
    // The configuration is untouched; nothing was written beside it, on C:
    // or on another drive; the disks are as they were.
    EXPECT_EQ(read_text(fs5() / "FS5.INI"), kOldIni);
    EXPECT_EQ(names_in(fs5()),
              (Names{"FS5.EXE", "FS5.INI", "SCENERY", "holmdrv.cfg", "holmdrv.fso", "tresmap.exe"}));
    EXPECT_EQ(names_in(c()), (Names{"APD", "FLTSIM5"}));
    EXPECT_EQ(files_under(box.root() / "d"), outside_before);
    for (size_t d = 0; d < disks.size(); ++d) {
      EXPECT_EQ(read_text(a() / disk_name(static_cast<int>(d) + 1)), disks[d]) << d;
    }
  });
}

TEST_F(BadDisks, AWrongSecondDiskUnderTheRightNameIsReadAsItIs) {
  // Two sets with the same layout: the second one's members have other
  // names of the same length. Its west.02 in the place of the first's is
  // not noticed: the members whose headers lie on disk 2 come out under the
  // other set's names, and the installation completes.
  std::vector<PlacedMember> members = product_members();
  std::vector<PlacedMember> others = members;
  for (PlacedMember& m : others) {
    for (const ProductFile& f : product_files()) {
      if (f.index != m.index) continue;
      std::string name = f.name;
      name[0] = name[0] == 'Q' ? 'R' : 'Q';
      m.bytes = pack_member(name, f.data);
    }
  }
  const DiskSetLayout mine = lay_out(members, 43, kAreaBytes);
  const DiskSetLayout theirs = lay_out(others, 43, kAreaBytes);
  ASSERT_EQ(mine.table, theirs.table);
  std::vector<std::string> disks = disk_files(mine);
  ASSERT_GE(disks.size(), 3u);
  disks[1] = disk_files(theirs)[1];
  write_disks(a(), disks);
  put_follow_on_program();

  InstallRun r = run(kAcceptDefaults + disk_keys(static_cast<int>(disks.size())));
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.exec.has_value());
  Names expected_scenery;
  Names expected_apd = {"tavo.exe", "hubprep.exe"};
  for (const ProductFile& f : product_files()) {
    std::string name = f.name == "west.spg" ? "sd-west.spg" : f.name;
    if (mine.spans[static_cast<size_t>(f.index)].first_disk == 2) name[0] = 'Q';
    (f.index <= 21 ? expected_scenery : expected_apd).insert(name);
  }
  EXPECT_NE(
      expected_apd.count("QSA.LUP") + expected_apd.count("QEST.APD") + expected_scenery.count("QEST2.BGL"),
      0u)
      << "no member starts on disk 2";
  EXPECT_EQ(names_in(scenery()), expected_scenery);
  EXPECT_EQ(names_in(apd()), expected_apd);
  EXPECT_EQ(ini_text(), kOldIni + "DEVICE=HOLMDRV.FSO\r\n");
  EXPECT_EQ(usa_text(), kOldIni);
}

// ---- FS5.INI ----

class BadConfiguration : public InstallTest {};

TEST_F(BadConfiguration, EveryFileIsCopiedAndTheModuleLineAddedOnALineOfItsOwn) {
  struct Case {
    const char* name;
    std::string ini;
    std::string expected;
  };
  const std::string x300(300, 'x');
  const std::string module = "DEVICE=HOLMDRV.FSO\r\n";
  const Case cases[] = {
      {"empty", "", module},
      {"only a Ctrl-Z", "\x1A", module},
      {"Ctrl-Z after a line", "[FS5]\r\n\x1A[LOST]\r\n", "[FS5]\r\n" + module},
      {"lines of 300 characters", x300 + "\r\n" + x300 + "\r\n", x300 + "\r\n" + x300 + "\r\n" + module},
      // Long lines are read in pieces of 126 characters, each taken as a line.
      {"module text 126 characters into a line", std::string(126, 'x') + module,
       std::string(126, 'x') + module},
      {"module text 100 characters into a line", std::string(100, 'x') + module,
       std::string(100, 'x') + module + module},
      {"no final line end", "[FS5]\r\nSOUND=ON", "[FS5]\r\nSOUND=ON\r\n" + module},
      {"300 characters and no line end", x300, x300 + "\r\n" + module},
      {"a lone CR at the end", "[FS5]\r", "[FS5]\r\r\n" + module},
      // Copied whole: cut at the zero byte, the line would lose its end and
      // the module line below would join it.
      {"a zero byte in a line", std::string("[FS5]\0X\r\n", 9) + module,
       std::string("[FS5]\0X\r\n", 9) + module},
  };
  int disks = put_product_disks();
  put_follow_on_program();
  testing_support::for_each_case(cases, [&](const Case& c) {
    put_config(c.ini);
    InstallRun r = run(kAcceptDefaults + disk_keys(disks));
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.exec.has_value());
    EXPECT_EQ(ini_text(), c.expected);
    // A configuration that lists the module already is left alone, and no
    // backup is made of it.
    if (c.expected == c.ini) {
      EXPECT_FALSE(fs::exists(dos_file(fs5(), "fs5.usa")));
    } else {
      EXPECT_EQ(usa_text(), c.ini);
    }
    expect_installed_files();
  });
}

// ---- Airport files ----

using tavo_testing::TavoRun;

// Where the index record of a name lies in USA.LUP.
size_t record_of(const airport_files::Files& files, const std::string& name) {
  for (size_t at = airport_files::kBucketTableBytes; at < files.lup.size();
       at += airport_files::kIndexRecordBytes) {
    if (files.lup.compare(at + airport_files::kIndexName, name.size(), name) == 0) return at;
  }
  ADD_FAILURE() << name << " is not in the index";
  return 0;
}

using testing_support::patch_file;

std::string u32_bytes(uint32_t value) {
  std::string bytes(4, '\0');
  set_u32(bytes, 0, value);
  return bytes;
}

std::vector<std::string> shown_names(const TavoRun& run, size_t key) {
  return tavo_testing::list_names(run.screens.at(key));
}

TEST(BadAirportFiles, EachEndsAsDocumentedAndTavoWritesNothing) {
  struct Case {
    const char* name;
    std::function<void(TavoRun&)> damage;
    std::string keys;
    std::string output;
    bool printed;
    std::function<void(const TavoRun&)> check;
  };
  using tavo_testing::Airport;
  const auto lup = [](TavoRun& run) { return run.folder() / "USA.LUP"; };
  const std::string quit = "{Left}{Enter}";
  const Case cases[] = {
      {"empty index", [&](TavoRun& run) { fs::resize_file(lup(run), 0); }, "{Enter}" + quit, "", false,
       [](const TavoRun& run) { EXPECT_TRUE(shown_names(run, 0).empty()); }},
      {"index cut inside the bucket table", [&](TavoRun& run) { fs::resize_file(lup(run), 3000); },
       "den{Enter}" + quit, "", false,
       [](const TavoRun& run) {
         EXPECT_TRUE(shown_names(run, 0).empty());
         EXPECT_TRUE(shown_names(run, 3).empty());
       }},
      {"index cut inside its last record",
       [&](TavoRun& run) { fs::resize_file(lup(run), fs::file_size(lup(run)) - 20); }, "zan" + quit, "",
       false,
       [](const TavoRun& run) {
         EXPECT_EQ(shown_names(run, 0).size(), 9u);
         EXPECT_TRUE(shown_names(run, 3).empty());  // ZANESVILLE lost its name's end
       }},
      {"no index", [&](TavoRun& run) { fs::remove(lup(run)); }, "", "ERROR: Could not open file USA.LUP\n",
       false,
       [](const TavoRun& run) {
         EXPECT_EQ(platform::row_text(run.final_state, 0, 0), std::string(80, ' '));
       }},
      {"record offset beyond the data file",
       [&](TavoRun& run) {
         patch_file(lup(run), record_of(run.files, "DENVER INTL") + 1, u32_bytes(0x00FFFFFF));
       },
       "denver i{Enter} " + quit, "", false,
       [](const TavoRun&) {
         EXPECT_EQ(airport_info.runway_count, 0);
         EXPECT_EQ(airport_info.elevation, 0);
         EXPECT_EQ(airport_info.north, 0u);
       }},
      {"runway count 255 over 20 runways",
       [&](TavoRun& run) {
         std::vector<Airport> airports = tavo_testing::sample_airports();
         Airport many{"ZZ MANY", 0, 5, {}};
         for (int i = 0; i < 20; ++i) many.runways.push_back({static_cast<uint8_t>(i + 1), 0, 0, 1000, 50});
         airports.push_back(many);
         run.write_airports(airports);
         const size_t at = record_of(run.files, "ZZ MANY");
         const uint32_t offset = platform::load_le32(run.files.lup.data() + at + airport_files::kIndexOffset);
         patch_file(run.folder() / "EAST.APD", offset, std::string(1, '\xFF'));
       },
       "zz m{Right}{Enter}{Right}{Enter}", "", true,
       [](const TavoRun& run) {
         EXPECT_EQ(airport_info.runway_count, 20);
         const std::string printed = run.printed();
         size_t lines = 0;
         for (size_t at = printed.find(" x "); at != std::string::npos; at = printed.find(" x ", at + 1))
           ++lines;
         EXPECT_EQ(lines, 20u);
       }},
      // With neither data file found every airport is listed, and the file
      // of the chosen one is missing.
      {"both data files missing",
       [](TavoRun& run) {
         fs::remove(run.folder() / "EAST.APD");
         fs::remove(run.folder() / "WEST.APD");
       },
       "akr{Enter}", "ERROR: Could not open file EAST.APD\n", false,
       [](const TavoRun& run) {
         EXPECT_EQ(platform::row_text(run.final_state, 0, 0), std::string(80, ' '));
       }},
  };
  testing_support::for_each_case(cases, [&](const Case& c) {
    TavoRun run;
    run.write_airports(tavo_testing::sample_airports());
    c.damage(run);
    const auto before = files_under(run.folder());
    EXPECT_EQ(run.run(c.keys), 0);
    EXPECT_EQ(run.output(), c.output);
    EXPECT_EQ(platform::last_end().reason, platform::EndReason::kExit);
    c.check(run);
    EXPECT_EQ(files_under(run.folder()), before);
    EXPECT_EQ(!run.printed().empty(), c.printed);
  });
}

}  // namespace
