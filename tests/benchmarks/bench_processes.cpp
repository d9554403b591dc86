// Whole processes on the same bytes, CPU time (user + system, from wait4):
// an LZHUF decoder program on one stream of the mixed corpus,
// `westdisk extract` of a set whose one member is that stream, and a whole
// installation (install_main with the scripted front-end, in a process of
// its own) of the same corpus as the product's 24 members over three disks.
//
//   bench_processes DECODER WESTDISK [RUNS [JSON_FILE [YARDSTICK]]]
//
// DECODER is called as "PROGRAM d IN OUT": the published LZHUF program,
// built outside this repository (YARDSTICK "published", the default), or
// plain_lzhuf, the baseline decoder of the benchmarks as a program
// (YARDSTICK "plain"). Runs take turns, so that all three see the same
// machine; the medians and their ratios to the decoder program are printed
// as rows of the performance table, and written to JSON_FILE in the layout
// of Google Benchmark's results for scripts/bench.sh.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/disk_image.h"
#include "archive/pack.h"
#include "installer/install.h"
#include "platform/machine.h"
#include "platform/scripted_frontend.h"
#include "tests/benchmarks/corpus.h"
#include "tests/benchmarks/install_set.h"
#include "tests/support/sandbox.h"

using namespace installer;

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

constexpr size_t kCorpusTotal = 3'100'000;
constexpr uint32_t kInstallDiskBytes = 1'200'000;

std::string text_of(const bench::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Runs a program with its standard output to /dev/null; its CPU seconds,
// or a negative number when it fails.
double cpu_seconds(const std::vector<std::string>& command) {
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The keys of an installation with the default destinations: Accept, then
// Enter at each disk prompt.
std::string install_keys(size_t disks) {
  std::string keys = "{Enter}{Enter}{Enter}";
  for (size_t d = 0; d < disks; ++d) keys += "{Wait 100000000}{Enter}";
  return keys;
}

// The child: one installation from folder/a onto folder/c.
int install_once(const fs::path& folder, size_t disks) {
  platform::BootOptions options;
  options.drives = {{'A', (folder / "a").string()}, {'C', (folder / "c").string()}};
  options.use_environment = false;
  options.start_folder = (folder / "a").string();
  options.capture_output = true;
  platform::boot(options);
  platform::set_frontend(std::make_unique<platform::ScriptedFrontend>(install_keys(disks)));
  platform::set_exec_handler([](const platform::ExecRequest&) { return true; });
  std::string word = "install";
  char* argv[] = {word.data(), nullptr};
  install_main(1, argv);
  return platform::captured_output() == "Installation Complete\n" ? 0 : 1;
}

void copy_fresh(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--install") return install_once(argv[2], std::stoul(argv[3]));
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_processes DECODER WESTDISK [RUNS [JSON_FILE [YARDSTICK]]]\n");
    return 2;
  }
  const std::string decoder = fs::absolute(argv[1]).string();
  const std::string westdisk = fs::absolute(argv[2]).string();
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 21;
  const std::string json_file = argc > 4 ? argv[4] : "";
  const std::string yardstick = argc > 5 ? argv[5] : "published";
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  testing_support::Sandbox work({{'A', "a"}});
  const fs::path root = work.root();
  // The one stream: the decoder program's layout (the length, 4 bytes
  // little-endian, then the stream), and the same stream as a member.
  const bench::Bytes corpus = bench::corpus_bytes(kCorpusTotal);
  const bench::Bytes stream = lzhuf_encode(corpus);
  std::string lzh;
  for (int i = 0; i < 4; ++i) lzh.push_back(static_cast<char>(corpus.size() >> (8 * i)));
  lzh += text_of(stream);
  write_file(root / "corpus.lzh", lzh);
  write_disk_set(root / "one", build_disk_set({pack_member("CORPUS.DAT", corpus)}, 16u << 20));

  // The installation: the corpus in the product's members, the plain files
  // beside the disks, an FS5 folder kept pristine in c0.
  const bench::InstallSet set = bench::make_install_set(kCorpusTotal, kInstallDiskBytes);
  const fs::path install = root / "install";
  write_disk_set(install / "a", set.image);
  write_file(install / "a" / "holmdrv.fso", std::string(3000, 'h'));
  write_file(install / "a" / "holmdrv.cfg", "[holmdrv]\r\nport=1\r\n");
  write_file(install / "a" / "tresmap.exe", std::string(1024, 't'));
  write_file(install / "a" / "tavo.exe", std::string(2048, 'v'));
  write_file(install / "c0" / "FLTSIM5" / "FS5.EXE", "MZ fs5");
  write_file(install / "c0" / "FLTSIM5" / "FS5.INI", "[FS5]\r\nSOUND=ON\r\n");
  fs::create_directories(install / "c0" / "FLTSIM5" / "SCENERY");

  std::vector<double> decoder_cpu, westdisk_cpu, install_cpu;
  for (int run = 0; run < runs; ++run) {
    decoder_cpu.push_back(
        cpu_seconds({decoder, "d", (root / "corpus.lzh").string(), (root / "pub.out").string()}));
    westdisk_cpu.push_back(cpu_seconds({westdisk, "extract", "--quiet", "--overwrite", "-C",
                                        (root / "out").string(), (root / "one").string()}));
    copy_fresh(install / "c0", install / "c");
    install_cpu.push_back(
        cpu_seconds({self, "--install", install.string(), std::to_string(set.image.disks.size())}));
    for (const auto* values : {&decoder_cpu, &westdisk_cpu, &install_cpu}) {
      if (values->back() < 0) {
        std::fprintf(stderr, "bench_processes: a run failed (run %d)\n", run + 1);
        return 1;
      }
    }
  }
  // Each output is the corpus (the decoder program may write a last
  // match past the end).
  const std::string want = text_of(corpus);
  const bool outputs_right[] = {
      read_file(root / "pub.out").substr(0, want.size()) == want,
      read_file(root / "out" / "CORPUS.DAT") == want,
      read_file(install / "c" / "APD" / set.members.back().name) == text_of(set.members.back().data)};
  for (size_t i = 0; i < 3; ++i) {
    if (!outputs_right[i]) {
      std::fprintf(stderr, "bench_processes: the output of %s differs from the corpus\n",
                   i == 0   ? "the decoder program"
                   : i == 1 ? "westdisk"
                            : "the installation");
      return 1;
    }
  }

  const double base = median(decoder_cpu);
  const double extract = median(westdisk_cpu);
  const double whole = median(install_cpu);
  std::printf("Whole processes on %.1f MB, CPU ms (median of %d runs in turn); %s LZHUF decoder: %.1f ms\n",
              static_cast<double>(corpus.size()) / 1e6, runs, yardstick.c_str(), base * 1e3);
  const std::string against = "vs the " + yardstick + " decoder (CPU ms)";
  std::printf("| %-53s | %-6.1f | %-8.1f | %.2fx | <= 0.35x (aim 0.30x)       |\n",
              ("westdisk extract " + against).c_str(), extract * 1e3, base * 1e3, extract / base);
  std::printf("| %-53s | %-6.1f | %-8.1f | %.2fx | <= 0.35x (aim 0.30x)       |\n",
              ("Whole installation " + against).c_str(), whole * 1e3, base * 1e3, whole / base);
  // Per run, so that the drift of the machine between runs cancels.
  std::vector<double> install_over_extract;
  for (int run = 0; run < runs; ++run) install_over_extract.push_back(install_cpu[run] / westdisk_cpu[run]);
  std::printf("Installation over westdisk extract, median of the runs' ratios: %.3fx\n",
              median(install_over_extract));
  if (!json_file.empty()) {
    FILE* file = std::fopen(json_file.c_str(), "w");
    if (!file) return 1;
    const int written =
        std::fprintf(file,
                     "{\"yardstick\": \"%s\", \"benchmarks\": [\n"
                     "  {\"run_name\": \"Processes/DecoderProgram\", \"cpu_ms\": %.3f, \"runs\": %d},\n"
                     "  {\"run_name\": \"Processes/WestdiskExtract\", \"cpu_ms\": %.3f, \"runs\": %d},\n"
                     "  {\"run_name\": \"Processes/Install\", \"cpu_ms\": %.3f, \"runs\": %d}\n]}\n",
                     yardstick.c_str(), base * 1e3, runs, extract * 1e3, runs, whole * 1e3, runs);
    const bool closed = std::fclose(file) == 0;
    if (written < 0 || !closed) {
      std::fprintf(stderr, "bench_processes: cannot write %s\n", json_file.c_str());
      return 1;
    }
  }
  return 0;
}
