// File faults injected through the platform layer while the installer runs:
// a full disk while unpacking, reads that fail in the middle of a disk, disk
// files that disappear, and every step of the FS5.INI update failing. Each
// has its message and exit status, and the user's FS5.INI survives, byte
// for byte, under its own name.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/installer/install_fixture.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/table.h"

namespace {

namespace fs = std::filesystem;
using namespace installer_test;
using platform::FileOp;
using namespace reliability;
using Injector = std::function<bool(FileOp, const std::string&)>;

const std::string kOlderBackup = "[FS5]\r\nSOUND=OFF\r\n";

// Fails op on path from its n-th time on (1 for every time).
Injector fail_from(FileOp op, std::string path, int n = 1) {
  auto count = std::make_shared<int>(0);
  return [=](FileOp o, const std::string& p) { return o == op && p == path && ++*count >= n; };
}

class FaultTest : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    disks = put_product_disks();
    put_follow_on_program();
  }
  InstallRun install_with(const Injector& injector, const std::string& keys = "") {
    return run(keys.empty() ? kAcceptDefaults + disk_keys(disks) : keys, {},
               [&](platform::ScriptedFrontend&) { platform::set_fault_injector(injector); });
  }
  std::optional<std::string> file_text(const std::string& name) const {
    const fs::path path = dos_file(fs5(), name);
    if (!fs::exists(path)) return std::nullopt;
    return read_text(path);
  }
  // The configuration the user had is still there under one of its names.
  void expect_configuration_kept() {
    EXPECT_TRUE(file_text("fs5.ini") == kOldIni || file_text("fs5.usa") == kOldIni)
        << "FS5.INI: " << file_text("fs5.ini").value_or("(none)")
        << "\nFS5.USA: " << file_text("fs5.usa").value_or("(none)");
  }
  int disks = 0;
};

// ---- Unpacking and the disks ----

TEST_F(FaultTest, FaultsWhileUnpacking) {
  struct Case {
    const char* name;
    std::function<Injector()> injector;
    std::string output;
    Names scenery;  // files left in FS5's SCENERY folder
  };
  const Case cases[] = {
      // The decoder does not look at single writes; closing the file tells.
      {"disk full while unpacking",
       [] { return fail_from(FileOp::kWrite, "WEST.BGL"); },
       "Error unpacking scenery\n",
       {"west.spg", "WEST.BGL"}},
      // Unpacked files are written under their bare stored names.
      {"the disk fills up after the first scenery file",
       [] {
         return Injector([](FileOp op, const std::string& path) {
           return op == FileOp::kWrite && path.find('\\') == std::string::npos && path != "west.spg";
         });
       },
       "Error unpacking scenery\n",
       {"west.spg", "WEST.BGL"}},
      {"closing an unpacked file fails",
       [] { return fail_from(FileOp::kClose, "WEST.BGL"); },
       "Error unpacking scenery\n",
       {"west.spg", "WEST.BGL"}},
      {"creating an unpacked file fails",
       [] { return fail_from(FileOp::kCreate, "WEST.BGL"); },
       "Error unpacking scenery\n",
       {"west.spg"}},
      // Disk 2 is read at its header, then in blocks: the second read is
      // the first block, in the middle of member 20.
      {"a read fails in the middle of disk 2",
       [] { return fail_from(FileOp::kRead, "A:\\west.02", 2); },
       "Error reading installation disk\n",
       {"west.spg", "WEST.BGL"}},
      {"a read fails in disk 2's header",
       [] { return fail_from(FileOp::kRead, "A:\\west.02"); },
       "Error reading installation disk\n",
       {"west.spg", "WEST.BGL"}},
      {"a read fails in disk 1's member table",
       [] { return fail_from(FileOp::kRead, "A:\\west.01", 3); },
       "Error reading installation disk\n",
       {}},
  };
  testing_support::for_each_case(cases, [&](const Case& row) {
    fs::remove_all(scenery());
    fs::create_directories(scenery());
    put_config(kOldIni);
    InstallRun r = install_with(row.injector());
    EXPECT_EQ(r.output, row.output);
    EXPECT_EQ(r.status, 1);  // the injected fault is a failed call
    EXPECT_EQ(r.reason, platform::EndReason::kExit);
    EXPECT_FALSE(r.exec.has_value());
    EXPECT_EQ(names_in(scenery()), row.scenery);
    // The first scenery file, where it came before the fault, is whole.
    if (row.scenery.count("west.spg")) {
      EXPECT_EQ(read_text(scenery() / "west.spg"), string_of(product_files()[0].data));
    }
    EXPECT_EQ(file_text("fs5.ini"), kOldIni);
    EXPECT_EQ(file_text("fs5.usa"), std::nullopt);
  });
}

TEST_F(FaultTest, DiskFilesThatDisappearBetweenMembers) {
  // Each disk file goes when the unpacking of member 21 begins (its output
  // file is created), while disk 2 is the current disk.
  const DiskSetLayout layout = lay_out(product_members(), 43, kAreaBytes);
  ASSERT_EQ(layout.spans[21].first_disk, 2);
  ASSERT_EQ(layout.spans[22].last_disk, 2);
  ASSERT_GE(disks, 4);
  std::vector<int> all_disks;
  for (int d = 1; d <= disks; ++d) all_disks.push_back(d);
  auto remove_at_member_21 = [this](const std::string& disk) {
    return Injector([this, disk](FileOp op, const std::string& path) {
      if (op == FileOp::kCreate && path == "WEST2.BGL") fs::remove(a() / disk);
      return false;
    });
  };

  {
    SCOPED_TRACE("the disk in use: it stays open and is read to its end");
    InstallRun r = install_with(remove_at_member_21("west.02"));
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(r.exec.has_value());
    EXPECT_EQ(r.prompts, all_disks);
    expect_installed_files();
    EXPECT_EQ(file_text("fs5.usa"), kOldIni);
    EXPECT_EQ(file_text("fs5.ini"), kOldIni + kModule);
  }
  {
    SCOPED_TRACE("the next disk: its prompt stays until Esc");
    put_product_disks();
    put_config(kOldIni);
    fs::remove_all(apd());
    put_follow_on_program();
    const std::string keys = kAcceptDefaults + disk_keys(2) + "{Wait 100000}{Enter}{Enter}{Enter}{Esc}";
    InstallRun r = install_with(remove_at_member_21("west.03"), keys);
    EXPECT_EQ(r.output, "Installation Aborted\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.prompts, (std::vector<int>{1, 2, 3, 3, 3, 3}));
    // The members read from disks 1 and 2 are whole; none from disk 3 on.
    for (const ProductFile& f : product_files()) {
      if (f.index < 22) continue;
      const DiskSetLayout::Span& span = layout.spans[static_cast<size_t>(f.index)];
      if (span.last_disk <= 2) {
        EXPECT_EQ(read_text(apd() / f.name), string_of(f.data)) << f.name;
      } else if (span.first_disk >= 3) {
        EXPECT_FALSE(fs::exists(apd() / f.name)) << f.name;
      }
    }
    EXPECT_EQ(file_text("fs5.ini"), kOldIni);
  }
  {
    SCOPED_TRACE("the next disk, put back while its prompt shows");
    put_product_disks();
    const std::string west03 = read_text(a() / "west.03");
    put_config(kOldIni);
    int disk3_prompts = 0;
    at_key_wait = [&](const bios::VideoState& video) {
      if (platform::row_text(video, 0, 9).find("Insert WEST disk 03") != std::string::npos &&
          ++disk3_prompts == 2) {
        testing_support::write_file(a() / "west.03", west03);
      }
    };
    const std::string keys =
        kAcceptDefaults + disk_keys(2) + "{Wait 100000}{Enter}{Enter}" + disk_keys(disks - 3);
    InstallRun r = install_with(remove_at_member_21("west.03"), keys);
    at_key_wait = nullptr;
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(r.exec.has_value());
    // The first Enter finds no disk 3 yet; the second reads the one put back.
    std::vector<int> prompts = all_disks;
    prompts.insert(prompts.begin() + 2, 3);
    EXPECT_EQ(r.prompts, prompts);
    expect_installed_files();
    EXPECT_EQ(file_text("fs5.ini"), kOldIni + kModule);
  }
}

// ---- The FS5.INI update ----

TEST_F(FaultTest, FaultsOfTheConfigurationUpdate) {
  struct Case {
    const char* name;
    std::optional<std::string> backup;  // an FS5.USA of an earlier run, or the only copy
    std::function<Injector()> injector;
    std::string output;
    std::optional<std::string> ini;  // FS5.INI and FS5.USA afterwards
    std::optional<std::string> usa;
    bool has_ini = true;  // false: the configuration is only in FS5.USA (a run stopped before)
  };
  const std::string ini = "C:\\FLTSIM5\\fs5.ini";
  const std::string usa = "C:\\FLTSIM5\\fs5.usa";
  const std::string read_error = "Error reading installation disk\n";
  const std::string ini_error = "Error copying C:\\FLTSIM5\\fs5.ini\n";
  const std::string usa_error = "Error copying C:\\FLTSIM5\\fs5.usa\n";
  // Reads of FS5.INI fail once the replacement at path is being written.
  auto read_fails_while_writing = [&](const std::string& path) {
    return [=] {
      auto writing = std::make_shared<bool>(false);
      return Injector([=](FileOp op, const std::string& p) {
        if (op == FileOp::kCreate && p == path) *writing = true;
        return op == FileOp::kRead && p == ini && *writing;
      });
    };
  };
  // Until both new files are whole, nothing changes; a failure to make
  // one or to put it in place is a failure to open the configuration, a
  // failure to write it that of a copy.
  const Case cases[] = {
      {"FS5.INI cannot be read", kOlderBackup, [&] { return fail_from(FileOp::kOpen, ini); }, read_error,
       kOldIni, kOlderBackup},
      {"the new backup cannot be made", kOlderBackup, [&] { return fail_from(FileOp::kCreate, usa); },
       read_error, kOldIni, kOlderBackup},
      {"the new FS5.INI cannot be made", kOlderBackup, [&] { return fail_from(FileOp::kCreate, ini); },
       read_error, kOldIni, kOlderBackup},
      {"FS5.INI cannot be read to its end for the backup", kOlderBackup, read_fails_while_writing(usa),
       usa_error, kOldIni, kOlderBackup},
      {"FS5.INI cannot be read to its end for the new one", kOlderBackup, read_fails_while_writing(ini),
       ini_error, kOldIni, kOlderBackup},
      {"the disk is full while writing the backup", kOlderBackup,
       [&] { return fail_from(FileOp::kWrite, usa); }, usa_error, kOldIni, kOlderBackup},
      {"the disk is full while writing FS5.INI", std::nullopt,
       [&] { return fail_from(FileOp::kWrite, ini, 2); }, ini_error, kOldIni, std::nullopt},
      {"the backup cannot be written through to the disk", kOlderBackup,
       [&] { return fail_from(FileOp::kFlush, usa); }, usa_error, kOldIni, kOlderBackup},
      {"FS5.INI cannot be written through to the disk", kOlderBackup,
       [&] { return fail_from(FileOp::kFlush, ini); }, ini_error, kOldIni, kOlderBackup},
      {"closing the new FS5.INI fails", std::nullopt, [&] { return fail_from(FileOp::kClose, ini); },
       ini_error, kOldIni, std::nullopt},
      {"the backup cannot be put in place", kOlderBackup, [&] { return fail_from(FileOp::kRename, usa); },
       read_error, kOldIni, kOlderBackup},
      // The backup went first: it holds the configuration already.
      {"FS5.INI cannot be put in place", kOlderBackup, [&] { return fail_from(FileOp::kRename, ini); },
       read_error, kOldIni, kOldIni},
      // Here the backup is the only copy: it stays, and is only read.
      {"only a backup, and it cannot be read", kOldIni, [&] { return fail_from(FileOp::kOpen, usa); },
       read_error, std::nullopt, kOldIni, false},
      {"only a backup, and the disk is full while writing FS5.INI", kOldIni,
       [&] { return fail_from(FileOp::kWrite, ini, 2); }, ini_error, std::nullopt, kOldIni, false},
  };
  testing_support::for_each_case(cases, [&](const Case& row) {
    put_config(row.has_ini ? std::optional(kOldIni) : std::nullopt, row.backup);
    InstallRun r = install_with(row.injector());
    EXPECT_EQ(r.output, row.output);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.exec.has_value());
    EXPECT_EQ(file_text("fs5.ini"), row.ini);
    EXPECT_EQ(file_text("fs5.usa"), row.usa);
    expect_configuration_kept();
    expect_installed_files();  // everything before the update is in place
    // No temporary file is left; FS5.INI keeps the name it had.
    EXPECT_EQ(names_in(fs5()), (Names{"FS5.EXE", "holmdrv.cfg", "holmdrv.fso", "SCENERY", "tresmap.exe",
                                      row.has_ini ? "FS5.INI" : "FS5.USA", row.usa ? "FS5.USA" : "FS5.INI"}));

    // Running the installer again, without the fault, registers the module
    // and keeps the configuration the user had as the backup.
    InstallRun again = install_with(nullptr);
    EXPECT_EQ(again.output, "");
    EXPECT_TRUE(again.exec.has_value());
    EXPECT_EQ(file_text("fs5.ini"), kOldIni + kModule);
    EXPECT_EQ(file_text("fs5.usa"), kOldIni);
  });
}

}  // namespace
