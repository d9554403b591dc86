// The disk set reader in the whole installer: the input is cut at every
// "|west|" into the disk files west.01, west.02 and west.03, and install_main
// runs over them with keys that accept the default folders and answer every
// disk prompt; when the keys run out the program ends. Whatever the disks
// hold, the run ends with one of the installer's messages, writes only into
// the scenery and APD folders and FS5.INI/FS5.USA, never changes the disks,
// and leaves the user's FS5.INI under one of its two names. FUZZ_VERBOSE=1
// in the environment shows how each run ended.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "installer/install.h"
#include "platform/machine.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/sandbox.h"

using namespace installer;

namespace {

namespace fs = std::filesystem;
using fuzz_support::check;

constexpr const char* kSeparator = "|west|";
constexpr size_t kMaxDisks = 3;
const std::string kIni = "[FS5]\r\nSOUND=ON\r\n";
// Accept both folders, then Enter at every disk prompt; the waits keep the
// polls while unpacking from taking the Enters.
const std::string kKeys = "{Enter}{Enter}{Enter}" + [] {
  std::string keys;
  for (int i = 0; i < 8; ++i) keys += "{Wait 2000}{Enter}";
  return keys;
}();
// The unpacked files are kept small: after this many writes to them the run
// is ended (each write is at most one ring of 4096 bytes).
constexpr int kMaxMemberWrites = 48;
constexpr int kStatusOutputLimit = 77;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool is_config_name(const std::string& path) {
  const std::string name = lower(path);
  return name == "c/fltsim5/fs5.ini" || name == "c/fltsim5/fs5.usa";
}

// One level below a folder, and nothing deeper.
bool directly_in(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() + 1 && path.compare(0, folder.size() + 1, folder + "/") == 0 &&
         path.find('/', folder.size() + 1) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testing_support::Sandbox box;
  fuzz_support::empty_folder(box.drive('A'));
  fuzz_support::empty_folder(box.drive('C'));
  fs::remove(box.printer_file());

  std::vector<std::string> disks =
      fuzz_support::split(std::string_view(reinterpret_cast<const char*>(data), size), kSeparator);
  if (disks.size() > kMaxDisks) disks.resize(kMaxDisks);
  for (size_t d = 0; d < disks.size(); ++d) {
    testing_support::write_file(box.drive('A') / ("west.0" + std::to_string(d + 1)), disks[d]);
  }
  testing_support::write_file(box.drive('C') / "FLTSIM5" / "FS5.EXE", "MZ");
  testing_support::write_file(box.drive('C') / "FLTSIM5" / "FS5.INI", kIni);

  box.boot(kKeys);
  platform::set_exec_handler([](const platform::ExecRequest&) { return true; });
  int member_writes = 0;
  bool output_limit = false;
  platform::set_fault_injector([&](platform::FileOp op, const std::string& path) {
    if (op == platform::FileOp::kWrite && lower(path).find("fs5.ini") == std::string::npos &&
        ++member_writes > kMaxMemberWrites) {
      output_limit = true;
      platform::exit_process(kStatusOutputLimit);
    }
    return false;
  });
  char name[] = "install";
  char* argv[] = {name, nullptr};
  const int status = install_main(1, argv);
  const platform::EndReason reason = platform::last_end().reason;
  const std::string output = platform::captured_output();
  if (std::getenv("FUZZ_VERBOSE")) {
    std::fprintf(stderr, "status %d, reason %d, output \"%s\"\n", status, static_cast<int>(reason),
                 output.c_str());
  }

  static const std::set<std::string> kMessages = {"", "Installation Complete\n", "Installation Aborted\n",
                                                  "Error reading installation disk\n",
                                                  "Error unpacking scenery\n"};
  check(kMessages.count(output) == 1, "unexpected message: " + output);
  if (output_limit) {
    check(status == kStatusOutputLimit && output.empty(), "the output limit ends the run");
  } else if (reason == platform::EndReason::kInputEnded) {
    check(status == platform::kStatusInputEnded && output.empty(), "end of keys");
  } else if (reason == platform::EndReason::kExec) {
    check(output.empty(), "the follow-on program starts without a message");
  } else {
    check(reason == platform::EndReason::kExit && (status == 0 || status == 1) && !output.empty(),
          "finish ends with a message and status 0 or 1");
  }

  bool config_kept = false;
  for (const std::string& entry : fuzz_support::entries_under(box.root())) {
    const fs::path host = box.root() / entry;
    if (entry == "a" || entry == "c" || entry == "c/FLTSIM5" || entry == "c/FLTSIM5/FS5.EXE" ||
        entry == "c/FLTSIM5/scenery" || entry == "c/APD") {
      continue;
    }
    if (directly_in(entry, "a")) {
      const size_t disk = entry.size() == 9 ? static_cast<size_t>(entry[8] - '1') : kMaxDisks;
      check(entry.compare(0, 8, "a/west.0") == 0 && disk < disks.size(), "a new file on A: " + entry);
      check(fuzz_support::read_host_file(host) == disks[disk], "a disk was changed: " + entry);
      continue;
    }
    if (is_config_name(entry)) {
      config_kept = config_kept || fuzz_support::read_host_file(host) == kIni;
      continue;
    }
    const bool member = directly_in(entry, "c/FLTSIM5/scenery") || directly_in(entry, "c/APD");
    check(member && fs::is_regular_file(host), "written outside the target folders: " + entry);
  }
  check(config_kept, "the user's FS5.INI is lost");
  return 0;
}
