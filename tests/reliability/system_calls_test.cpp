// The real installer under strace (-P, -e inject), which counts the system
// calls on the files it names and makes them fail or sends signals there.
//
// Cut short at every call that touches FS5.INI, FS5.USA or their temporary
// files (killed there, or sent SIGHUP there and at every later one, as a
// closing terminal does): FS5.INI is the configuration or the new one,
// whole and under its own name; once the new one is in place FS5.USA holds
// the configuration; and the next run ends the installation as if nothing
// had happened.
//
// A full or failing disk (ENOSPC, EIO) when an output is written, flushed
// or closed: the step's message, status 1, and FS5.INI as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "tests/installer/install_fixture.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/terminal_run.h"

namespace {

namespace fs = std::filesystem;
using namespace installer_test;
using namespace reliability;
using namespace std::chrono_literals;
using testing_support::run_in_terminal;
using testing_support::TerminalRunResult;

const std::string kStrace = "/usr/bin/strace";
const std::string kOlderBackup = "[FS5]\r\nSOUND=OFF\r\n";

// strace needs the package, and a host that lets a process trace its
// children (some containers do not).
bool strace_works() {
  static const bool works =
      fs::exists(kStrace) && std::system((kStrace + " -o /dev/null /bin/true >/dev/null 2>&1").c_str()) == 0;
  return works;
}
#define SKIP_WITHOUT_STRACE() \
  if (!strace_works()) GTEST_SKIP() << "strace is not installed or cannot trace here"

// The system calls of a trace that strace wrote with -o, by name.
std::vector<std::string> call_names(const std::string& trace) {
  std::vector<std::string> names;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find('(');
    if (line.empty() || line[0] < 'a' || line[0] > 'z' || open == std::string::npos) continue;
    names.push_back(line.substr(0, open));
  }
  return names;
}

// The sweep runs the installer hundreds of times, and each run writes two
// files and the FS5 folder through to the disk: in a folder in memory
// (/dev/shm), where there is one, that costs nothing. A killed process
// loses nothing that a disk would have kept, so the sweep shows the same.
class TemporaryFolderInMemory {
 protected:
  TemporaryFolderInMemory() {
    if (const char* previous = std::getenv("TMPDIR")) saved_ = previous;
    if (::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
  }
  ~TemporaryFolderInMemory() {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> saved_;
};

class SystemCalls : private TemporaryFolderInMemory, public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    put_product_disks(1u << 20);  // one disk: one prompt
    put_follow_on_program();
    put_config(kOldIni);
    folder = fs::canonical(fs5());
  }

  // strace's options that pick the calls: every name the configuration
  // and its temporary files have in the FS5 folder.
  std::vector<std::string> traced_paths() const {
    std::vector<std::string> options;
    for (const char* name : {"FS5.INI", "fs5.ini", "fs5.usa", ".fs5.ini.tmp", ".fs5.usa.tmp"}) {
      options.push_back("-P");
      options.push_back((folder / name).string());
    }
    return options;
  }

  // The whole installation, Enter everywhere, under strace with options
  // (none: without strace).
  TerminalRunResult install(const std::optional<std::vector<std::string>>& strace_options) {
    std::vector<std::string> argv;
    if (strace_options) {
      argv = {kStrace, "-qq"};
      argv.insert(argv.end(), strace_options->begin(), strace_options->end());
    }
    argv.push_back(INSTALL_BINARY);
    std::map<std::string, std::string> environment = {
        {"DOSDRIVE_A", a().string()}, {"DOSDRIVE_C", c().string()}, {"DOSDRIVE_D", box.drive('D').string()}};
    // A sanitizer build's leak check cannot run in a process that strace
    // traces: it would end the program with a status of its own.
    if (strace_options)
      environment["ASAN_OPTIONS"] = platform::host::environment("ASAN_OPTIONS") + ":detect_leaks=0";
    return run_in_terminal(argv, environment, a().string(),
                           {{"ORVALE INSTALLATION", "\r\r\r"}, {"Insert WEST", "\r"}});
  }

  std::optional<std::string> text_of(const std::string& name) const {
    if (!fs::exists(folder / name)) return std::nullopt;
    return read_text(folder / name);
  }
  // FS5.INI and FS5.USA, and nothing else of theirs, whatever the case.
  Names configuration_names() const {
    Names names;
    for (const std::string& name : names_in(folder))
      if (name != "FS5.EXE" && name != "SCENERY" && name.find("holmdrv") == std::string::npos &&
          name != "tresmap.exe")
        names.insert(name);
    return names;
  }

  fs::path folder;
};

TEST_F(SystemCalls, CutShortAtEveryCallOfTheConfigurationUpdate) {
  SKIP_WITHOUT_STRACE();
  const auto started = std::chrono::steady_clock::now();
  size_t swept = 0;
  // Without a backup, and with the one an earlier installation left.
  for (const std::optional<std::string>& older :
       {std::optional<std::string>(), std::optional(kOlderBackup)}) {
    SCOPED_TRACE(older ? "an older fs5.usa" : "no fs5.usa");
    auto put_configuration = [&] {
      put_config(kOldIni);
      if (older) testing_support::write_file(folder / "fs5.usa", *older);
    };
    put_configuration();
    const std::string trace_file = (box.root() / "trace").string();
    std::vector<std::string> reference = traced_paths();
    reference.insert(reference.end(), {"-o", trace_file});
    const TerminalRunResult whole = install(reference);
    ASSERT_EQ(whole.status, 0) << whole.output;
    ASSERT_EQ(text_of("FS5.INI"), kOldIni + kModule);
    const std::vector<std::string> calls = call_names(read_text(trace_file));
    // Reading the configuration, writing two files, two renames: dozens.
    ASSERT_GE(calls.size(), 20u);
    std::map<std::string, int> names;
    for (const std::string& name : calls) names[name] = 0;
    // What a run ending early does besides: closing and removing its files.
    for (const char* name : {"close", "unlink", "unlinkat"}) names[name] = 0;

    std::map<std::string, int> before;  // calls of each name before call i
    for (size_t i = 0; i < calls.size(); ++i) {
      const int nth = ++before[calls[i]];
      for (const bool hangup : {false, true}) {
        SCOPED_TRACE("call " + std::to_string(i + 1) + " of " + std::to_string(calls.size()) + " (" +
                     calls[i] + ", its " + std::to_string(nth) + ". one)" +
                     (hangup ? ": SIGHUP from it on" : ": SIGKILL"));
        put_configuration();
        std::vector<std::string> options = traced_paths();
        options.push_back("-o");
        options.push_back("/dev/null");
        if (!hangup) {
          options.push_back("-e");
          options.push_back("inject=" + calls[i] + ":signal=KILL:when=" + std::to_string(nth));
        } else {
          for (const auto& [name, unused] : names) {
            auto earlier = before.find(name);
            const int from = (earlier == before.end() ? 0 : earlier->second) + (name == calls[i] ? 0 : 1);
            options.push_back("-e");
            options.push_back("inject=?" + name + ":signal=HUP:when=" + std::to_string(from) + "+");
          }
        }
        const TerminalRunResult cut = install(options);
        EXPECT_EQ(cut.status, hangup ? 129 : 137);
        EXPECT_EQ(cut.output, "");
        const std::optional<std::string> ini = text_of("FS5.INI");
        const std::optional<std::string> usa = text_of("fs5.usa");
        EXPECT_TRUE(ini == kOldIni || ini == kOldIni + kModule) << ini.value_or("(none)");
        // The backup is the one from before or the configuration, whole,
        // and the configuration once the new FS5.INI is in place.
        EXPECT_TRUE(usa == older || usa == kOldIni) << usa.value_or("(none)");
        if (ini == kOldIni + kModule) {
          EXPECT_EQ(usa, kOldIni);
        }
        // Only temporary files besides, which no DOS name reaches.
        for (const std::string& name : configuration_names())
          EXPECT_TRUE(name == "FS5.INI" || name == "fs5.usa" || name[0] == '.') << name;

        // The next run (in this process, which is quicker) ends the
        // installation as if nothing had happened.
        const InstallRun again = run(kAcceptDefaults + disk_keys(1));
        EXPECT_TRUE(again.exec.has_value());
        EXPECT_EQ(again.output, "");
        EXPECT_EQ(text_of("FS5.INI"), kOldIni + kModule);
        EXPECT_EQ(text_of("fs5.usa"), kOldIni);
        EXPECT_EQ(configuration_names(), (Names{"FS5.INI", "fs5.usa"}));
      }
    }
    swept += calls.size();
  }
  std::cout
      << swept << " calls swept in "
      << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count()
      << " s\n";
}

TEST_F(SystemCalls, FullAndFailingDisks) {
  SKIP_WITHOUT_STRACE();
  struct Output {
    std::string host_path;  // below C:
    std::string message;
    bool unpacked;  // whether the scenery members were unpacked before it
  };
  const std::vector<Output> outputs = {
      {"APD/tavo.exe", "Error copying C:\\APD\\tavo.exe\n", false},
      {"FLTSIM5/SCENERY/WEST.BGL", kUnpackError, false},
      {"FLTSIM5/.fs5.usa.tmp", "Error copying C:\\FLTSIM5\\fs5.usa\n", true},
      {"FLTSIM5/.fs5.ini.tmp", "Error copying C:\\FLTSIM5\\fs5.ini\n", true},
  };
  struct Fault {
    const char* call;
    const char* error;
    bool replacements_only;  // only FS5.INI and FS5.USA are flushed to the disk
  };
  const Fault faults[] = {{"write", "ENOSPC", false}, {"write", "EIO", false},    {"fsync", "ENOSPC", true},
                          {"fsync", "EIO", true},     {"close", "ENOSPC", false}, {"close", "EIO", false}};
  const fs::path drive_c = fs::canonical(c());
  for (const Output& output : outputs) {
    for (const Fault& fault : faults) {
      if (fault.replacements_only && !output.unpacked) continue;
      SCOPED_TRACE(output.host_path + ": " + fault.call + " fails with " + fault.error);
      put_config(kOldIni);
      fs::remove_all(apd());
      put_follow_on_program();
      fs::remove_all(scenery());
      fs::create_directories(scenery());
      const TerminalRunResult r = install(std::vector<std::string>{
          "-o", "/dev/null", "-P", (drive_c / output.host_path).string(), "-e",
          std::string("inject=") + fault.call + ":error=" + fault.error + ":when=1"});
      EXPECT_EQ(r.output, output.message);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(text_of("FS5.INI"), kOldIni);
      EXPECT_EQ(configuration_names(), Names{"FS5.INI"});
      EXPECT_EQ(fs::exists(scenery() / "sd-west.spg"), output.unpacked);
    }
  }
}

}  // namespace
