// Two installers into one FS5 folder. The second, while the first runs,
// touches nothing there and ends with its message; a first one killed
// while it runs leaves no claim behind; two real ones started together end
// with the files of one run. Each row with messages, statuses and files.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/installer/install_fixture.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/terminal_run.h"

namespace {

namespace fs = std::filesystem;
using namespace installer_test;
using namespace reliability;
using platform::FileOp;
using testing_support::run_in_terminal;
using testing_support::TerminalRunResult;

const std::string kBusy = "Another installation is running in C:\\FLTSIM5\n";

class TwoInstallers : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    disks = put_product_disks();
    put_follow_on_program();
  }

  // Starts an installation in a process of its own that stops when it
  // opens FS5.INI, long after it has claimed the folder, until resume().
  void start_first() {
    ASSERT_EQ(::pipe(stopped), 0);
    ASSERT_EQ(::pipe(go_on), 0);
    first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
      bool stopped_once = false;
      InstallRun r = run(kAcceptDefaults + disk_keys(disks), {}, [&](platform::ScriptedFrontend&) {
        platform::set_fault_injector([&](FileOp op, const std::string& path) {
          if (op == FileOp::kOpen && path == "C:\\FLTSIM5\\fs5.ini" && !stopped_once) {
            stopped_once = true;
            char byte = 0;
            if (::write(stopped[1], "s", 1) != 1 || ::read(go_on[0], &byte, 1) != 1) ::_exit(3);
          }
          return false;
        });
      });
      ::_exit(r.exec.has_value() && r.output.empty() ? 0 : 2);
    }
    pollfd fd{stopped[0], POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 20000), 1) << "the first installer did not get to FS5.INI";
  }
  // Lets the first one go on; its exit status.
  int resume() {
    EXPECT_EQ(::write(go_on[1], "g", 1), 1);
    return wait_first();
  }
  int wait_first() {
    int status = 0;
    ::waitpid(first, &status, 0);
    for (int fd : {stopped[0], stopped[1], go_on[0], go_on[1]}) ::close(fd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // An installation in this process; the calls that would change something
  // in the FS5 folder are noted.
  InstallRun second(std::vector<std::string>& changes) {
    return run(kAcceptDefaults + disk_keys(disks), {}, [&](platform::ScriptedFrontend&) {
      platform::set_fault_injector([&](FileOp op, const std::string& path) {
        const bool changing = op != FileOp::kOpen && op != FileOp::kRead;
        if (changing && path.rfind("C:\\FLTSIM5", 0) == 0) changes.push_back(path);
        return false;
      });
    });
  }

  void expect_one_run() {
    expect_installed_files();
    EXPECT_EQ(read_text(fs5() / "FS5.INI"), kOldIni + kModule);
    EXPECT_EQ(usa_text(), kOldIni);
    EXPECT_EQ(names_in(fs5()), (Names{"FS5.EXE", "FS5.INI", "SCENERY", "fs5.usa", "holmdrv.cfg",
                                      "holmdrv.fso", "tresmap.exe"}));
  }

  int disks = 0;
  pid_t first = -1;
  int stopped[2] = {-1, -1};
  int go_on[2] = {-1, -1};
};

TEST_F(TwoInstallers, ASecondOneWhileTheFirstRunsIsRefused) {
  start_first();
  std::vector<std::string> changes;
  InstallRun r = second(changes);
  EXPECT_EQ(r.output, kBusy);
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.exec.has_value());
  EXPECT_EQ(changes, std::vector<std::string>{});
  EXPECT_EQ(read_text(fs5() / "FS5.INI"), kOldIni);
  EXPECT_EQ(resume(), 0);
  expect_one_run();
}

TEST_F(TwoInstallers, AFirstOneKilledLeavesNoClaim) {
  start_first();
  ::kill(first, SIGKILL);
  EXPECT_EQ(wait_first(), 128 + SIGKILL);
  std::vector<std::string> changes;
  InstallRun r = second(changes);
  EXPECT_EQ(r.output, "");
  EXPECT_TRUE(r.exec.has_value());
  expect_one_run();
}

TEST_F(TwoInstallers, TwoStartedTogetherEndAsOneRun) {
  // The real program, twice at the same moment. Whichever claims the
  // folder first installs; the other one is refused, or, when the first
  // has finished by then, finds the module listed and changes nothing.
  put_product_disks(1u << 20);
  const std::map<std::string, std::string> drives = {
      {"DOSDRIVE_A", a().string()}, {"DOSDRIVE_C", c().string()}, {"DOSDRIVE_D", box.drive('D').string()}};
  TerminalRunResult results[2];
  std::vector<std::thread> runs;
  for (TerminalRunResult& result : results) {
    runs.emplace_back([&] {
      result = run_in_terminal({INSTALL_BINARY}, drives, a().string(),
                               {{"ORVALE INSTALLATION", "\r\r\r"}, {"Insert WEST", "\r"}});
    });
  }
  for (std::thread& run : runs) run.join();
  int installed = 0;
  for (const TerminalRunResult& result : results) {
    if (result.status == 0) {
      EXPECT_EQ(result.output, "");
      ++installed;
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.output, kBusy);
    }
  }
  EXPECT_GE(installed, 1);
  expect_one_run();
}

}  // namespace
