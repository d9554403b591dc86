// The installer's FS5.INI update (register_module): the input is FS5.INI,
// optionally an older FS5.USA, and a file fault to inject. Without a fault
// the new FS5.INI is the old one as text, read in pieces of 126 characters,
// with the module line added unless a piece starts with it, and FS5.USA is
// the old FS5.INI byte for byte. With any fault the user's configuration is
// still there under FS5.INI or FS5.USA, and a second update without the
// fault starts from it. An FS5.INI that lists the module already is left
// as it is, FS5.USA too.
#include <cctype>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "installer/destinations.h"
#include "installer/placement.h"
#include "platform/machine.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/sandbox.h"

using namespace installer;

namespace {

namespace fs = std::filesystem;
using fuzz_support::check;

constexpr const char* kModuleLine = "DEVICE=HOLMDRV.FSO";

// What the rewrite gives for an FS5.INI, worked out from the bytes: text
// mode ends at Ctrl-Z and reads CR LF as LF; lines come in pieces of at
// most 126 characters, each copied whole (zero bytes too); the module line
// is added on a line of its own; LF is written as CR LF.
std::string rewritten(const std::string& ini) {
  std::string text = ini.substr(0, ini.find('\x1A'));
  std::string lf;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf += text[i];
  }
  std::string out;
  bool listed = false;
  bool line_open = false;  // the last piece written lacks its line end
  for (size_t at = 0; at < lf.size();) {
    size_t end = at;
    while (end < lf.size() && end - at < 126) {
      if (lf[end++] == '\n') break;
    }
    const std::string piece = lf.substr(at, end - at);
    if (piece.rfind(kModuleLine, 0) == 0) listed = true;
    out += piece;
    line_open = piece.back() != '\n';
    at = end;
  }
  if (!listed) out += (line_open ? "\n" : "") + std::string(kModuleLine) + "\n";
  std::string crlf;
  for (char c : out) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// Whether a piece of FS5.INI, read as the rewrite reads it, starts with the
// module line.
bool lists_module(const std::string& ini) {
  std::string text = ini.substr(0, ini.find('\x1A'));
  std::string lf;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf += text[i];
  }
  for (size_t at = 0; at < lf.size();) {
    size_t end = at;
    while (end < lf.size() && end - at < 126) {
      if (lf[end++] == '\n') break;
    }
    if (lf.compare(at, 18, kModuleLine) == 0 && end - at >= 18) return true;
    at = end;
  }
  return false;
}

struct Config {
  std::optional<std::string> ini, usa;
  bool operator==(const Config&) const = default;
};

// FS5.INI and FS5.USA after an update without faults from a state: an
// FS5.INI that lists the module changes nothing; otherwise it is rewritten
// and kept as FS5.USA; without one, FS5.INI is made from FS5.USA.
Config updated(const Config& before) {
  if (before.ini) {
    if (lists_module(*before.ini)) return before;
    return {rewritten(*before.ini), before.ini};
  }
  return {rewritten(*before.usa), before.usa};
}

// The file of that name in folder whatever the case of its letters; "" when
// there is none.
fs::path find_file(const fs::path& folder, const std::string& lower_name) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == lower_name) return entry.path();
  }
  return {};
}

std::optional<std::string> read_config(const fs::path& folder, const std::string& lower_name) {
  const fs::path file = find_file(folder, lower_name);
  if (file.empty()) return std::nullopt;
  return fuzz_support::read_host_file(file);
}

enum Fault { kNone, kRemove, kRename, kCreate, kWrite, kRead, kClose, kFaultCount };

}  // namespace

// Input: a settings byte (the fault; no FS5.INI; an old FS5.USA), a count
// byte (the fault hits that many operations in), a 16-bit length and the
// old FS5.USA when there is one, then FS5.INI.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testing_support::Sandbox box({{'C', "c"}}, 'C');
  const fs::path fs5 = box.drive('C') / "FLTSIM5";
  fuzz_support::Input input(data, size);
  const uint8_t settings = input.byte();
  const Fault fault = static_cast<Fault>((settings & 0x07) % kFaultCount);
  const bool has_ini = (settings & 0x08) == 0;
  const bool has_usa = (settings & 0x10) != 0;
  const int fault_after = input.byte();
  const std::string old_usa = has_usa ? input.take(input.u16()) : "";
  const std::string ini = input.rest();

  fuzz_support::empty_folder(box.drive('C'));
  fs::create_directories(fs5);
  if (has_ini) testing_support::write_file(fs5 / "FS5.INI", ini);
  if (has_usa) testing_support::write_file(fs5 / "FS5.USA", old_usa);

  box.boot("");
  reset_destinations();
  int operations = 0;
  platform::set_fault_injector([&](platform::FileOp op, const std::string& path) {
    const bool on_ini = path == "C:\\FLTSIM5\\fs5.ini";
    const bool on_usa = path == "C:\\FLTSIM5\\fs5.usa";
    switch (fault) {
      case kNone: return false;
      case kRemove: return op == platform::FileOp::kRemove && on_usa;
      case kRename: return op == platform::FileOp::kRename && on_ini;
      case kCreate: return op == platform::FileOp::kCreate && on_ini;
      case kWrite: return op == platform::FileOp::kWrite && on_ini && ++operations > fault_after;
      case kRead: return op == platform::FileOp::kRead && on_usa && ++operations > fault_after * 8;
      case kClose: return op == platform::FileOp::kClose && on_ini;
      case kFaultCount: break;
    }
    return false;
  });
  const int status = platform::run_program([] {
    register_module();
    return 0;
  });
  const std::string output = platform::captured_output();

  static const std::set<std::string> kMessages = {"", "Error reading installation disk\n",
                                                  "Error copying C:\\FLTSIM5\\fs5.ini\n"};
  check(kMessages.count(output) == 1, "unexpected message: " + output);
  check(output.empty() == (status == 0), "a message comes with status 1");

  const std::optional<std::string> new_ini = read_config(fs5, "fs5.ini");
  const std::optional<std::string> new_usa = read_config(fs5, "fs5.usa");
  const bool has_config = has_ini || has_usa;
  const std::string& config = has_ini ? ini : old_usa;
  if (has_config) {
    check(new_ini == config || new_usa == config, "the user's configuration is lost");
  }
  const Config before{has_ini ? std::optional(ini) : std::nullopt,
                      has_usa ? std::optional(old_usa) : std::nullopt};
  const Config after{new_ini, new_usa};
  if (fault == kNone && has_config) {
    check(output.empty(), "the update failed without a fault: " + output);
    check(after == updated(before), "FS5.INI and FS5.USA are not as an update leaves them");
  }
  // A failed update leaves FS5.INI as it was.
  if (has_ini && !output.empty()) check(new_ini == ini, "a failed update did not put FS5.INI back");
  if (!has_config) {
    check(output == "Error reading installation disk\n", "no configuration: the backup cannot be read");
  }

  // Running the update again, without a fault, starts from what the user
  // had after a failed run, and changes nothing after one that succeeded.
  box.boot("");
  reset_destinations();
  platform::run_program([] {
    register_module();
    return 0;
  });
  const std::string again = platform::captured_output();
  if (!has_config) {
    check(again == "Error reading installation disk\n", "no configuration, again");
  } else {
    check(again.empty(), "the update again failed: " + again);
    const Config second{read_config(fs5, "fs5.ini"), read_config(fs5, "fs5.usa")};
    check(second == updated(after), "the update again does not start from what the first left");
    if (output.empty()) {
      // After one that succeeded, FS5.INI lists the module: nothing changes.
      check(second == after, "a second update changed FS5.INI or FS5.USA");
    } else {
      // After one that failed, it is the update of what the user had before
      // it: a piece of FS5.INI left by the fault must not end up as FS5.USA.
      check(second == updated(before), "the update again lost the user's configuration");
    }
  }
  return 0;
}
