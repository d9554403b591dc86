// westdisk as a whole process on large sparse files: pack's peak memory
// stays that of a small one, since it streams its input, and list and check
// read a set's disk files in pieces.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ProcessRun {
  int status = -1;
  long peak_kib = 0;  // the most resident memory, in KiB
};

ProcessRun run_westdisk(const std::vector<std::string>& args) {
  std::vector<std::string> words = {WESTDISK_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ProcessRun run;
  if (posix_spawn(&pid, WESTDISK_BINARY, nullptr, nullptr, argv.data(), environ) != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peak_kib = usage.ru_maxrss;
  return run;
}

TEST(WestdiskMemory, PackingHalfAGibibyteStaysSmall) {
  testing_support::Sandbox sandbox;
  const fs::path small = sandbox.root() / "SMALL.BIN";
  const fs::path large = sandbox.root() / "LARGE.BIN";
  testing_support::write_file(small, std::string(4096, 'x'));
  testing_support::write_file(large, "start");
  fs::resize_file(large, 512ull << 20);

  const ProcessRun small_run = run_westdisk({"pack", "-q", (sandbox.root() / "s").string(), small.string()});
  const ProcessRun large_run = run_westdisk(
      {"pack", "-q", "--disk-size", "100000000", (sandbox.root() / "l").string(), large.string()});
  ASSERT_EQ(small_run.status, 0);
  ASSERT_EQ(large_run.status, 0);
  RecordProperty("peak_kib_small", std::to_string(small_run.peak_kib));
  RecordProperty("peak_kib_512_mib", std::to_string(large_run.peak_kib));
  EXPECT_LT(large_run.peak_kib, 128 * 1024);
  // Memory does not grow with the file: a few MiB of pages touched at most.
  EXPECT_LT(large_run.peak_kib, small_run.peak_kib + 8 * 1024)
      << "small " << small_run.peak_kib << " KiB, 512 MiB " << large_run.peak_kib << " KiB";
}

// A set whose west.02 is a 2 GiB file, nearly all of it after its data
// area: list and check read the disks in pieces, not whole.
TEST(WestdiskMemory, ListAndCheckOfAGibibyteDiskStaySmall) {
  testing_support::Sandbox sandbox;
  const fs::path member = sandbox.root() / "MEMBER.BIN";
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += std::to_string(i * 7919) + " ";
  testing_support::write_file(member, bytes);
  const fs::path disks = sandbox.root() / "d";
  ASSERT_EQ(run_westdisk({"pack", "-q", "--disk-size", "60000", disks.string(), member.string()}).status, 0);
  ASSERT_TRUE(fs::exists(disks / "west.02"));
  ASSERT_FALSE(fs::exists(disks / "west.03"));
  fs::resize_file(disks / "west.02", 2ull << 30);

  for (const char* command : {"list", "check"}) {
    SCOPED_TRACE(command);
    const ProcessRun run = run_westdisk({command, disks.string()});
    EXPECT_EQ(run.status, 1) << "the bytes after the data area are damage";
    RecordProperty(std::string("peak_kib_") + command, std::to_string(run.peak_kib));
    EXPECT_LT(run.peak_kib, 64 * 1024);
  }
}

}  // namespace
