#include "platform/dosbox.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/dos_names.h"
#include "platform/host.h"
#include "platform/letter_case.h"
#include "platform/machine_internal.h"

namespace platform {

namespace {

constexpr int kDriveCount = 26;
constexpr int kDosboxOwnDrive = 25;  // Z:, DOSBox's built-in drive; it cannot be unmounted
// DOSBox 0.74 overflows a buffer (and aborts) when it mounts a longer folder.
constexpr size_t kMaxMountFolder = 238;
// PSP:80h holds the tail's length; 127 bytes follow, the last for the CR.
constexpr size_t kMaxCommandTail = 126;

bool has_control_character(std::string_view text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

// DOSBox runs the commands as a batch file, where "%" starts a variable.
std::string batch_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// Whether DOSBox shows a host name unchanged: DOSBox gives any other name a
// generated short name, so it could not be reached by the name we know.
bool is_short_name(std::string_view name) {
  if (!has_8_3_shape(name)) return false;
  const size_t dot = name.find('.');
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char u = static_cast<unsigned char>(name[i]);
    if (i == dot) continue;
    if (u <= 0x20 || u >= 0x7F || std::strchr("\"*+,./:;<=>?[\\]|", name[i])) return false;
  }
  return true;
}

// A full DOS path "C:\DIR\NAME": its drive (0 for A:) and its names.
struct DosPath {
  int drive = 0;
  std::vector<std::string> names;
};

std::optional<DosPath> split_full_path(std::string_view path) {
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return std::nullopt;
  char letter = platform::ascii_upper(path[0]);
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  DosPath out;
  out.drive = letter - 'A';
  path.remove_prefix(3);
  while (!path.empty()) {
    size_t cut = path.find('\\');
    std::string_view name = path.substr(0, cut);
    if (!is_short_name(name)) return std::nullopt;
    out.names.emplace_back(name);
    path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
  }
  return out;
}

bool is_mounted(const DosboxSession& session, int drive) {
  return drive != kDosboxOwnDrive && !session.drives[drive].empty();
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += "\\" + name;
  return out.empty() ? "\\" : out;
}

}  // namespace

std::string dosbox_command(std::string* why) {
  std::string ignored;
  std::string& reason = why ? *why : ignored;
  const std::string setting = host::environment("ORVALE_DOSBOX");
  if (platform::equal_ignoring_case(setting, "off") || setting == "0" ||
      platform::equal_ignoring_case(setting, "none")) {
    reason = "DOSBox is turned off (ORVALE_DOSBOX=" + setting + ")";
    return "";
  }
  if (!setting.empty()) {
    const std::string command = host::find_command(setting);
    if (command.empty()) reason = "DOSBox was not found (ORVALE_DOSBOX=" + setting + ")";
    return command;
  }
  if (!host::display_available()) {
    reason =
        "DOSBox has no display (DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER are unset; "
        "ORVALE_DOSBOX names a DOSBox to run without one)";
    return "";
  }
  const std::string command = host::find_command("dosbox");
  if (command.empty()) reason = "DOSBox was not found (no dosbox in PATH; ORVALE_DOSBOX names its command)";
  return command;
}

std::optional<DosboxSession> dosbox_session(const ExecRequest& request) {
  DosboxSession session;
  for (int i = 0; i < kDriveCount; ++i) session.drives[i] = drive_folder(i + 1);
  char current[8192];
  if (!dos::current_directory(current, sizeof current)) return std::nullopt;
  session.current_directory = current;

  // The program's DOS path: on the current drive if it lies there, else on
  // the first drive that holds it.
  const int current_drive = dos::current_drive() - 1;
  std::vector<int> order{current_drive};
  for (int i = 0; i < kDriveCount; ++i)
    if (i != current_drive) order.push_back(i);
  for (int drive : order) {
    if (!is_mounted(session, drive)) continue;
    std::optional<std::vector<std::string>> names =
        host::names_below(session.drives[drive], request.host_path);
    if (!names) continue;
    std::string program = std::string(1, static_cast<char>('A' + drive)) + ":";
    for (const std::string& name : *names) program += "\\" + name;
    session.program = program;
    break;
  }
  if (session.program.empty()) return std::nullopt;
  for (size_t i = 1; i < request.argv.size(); ++i) session.arguments.push_back(request.argv[i]);
  return session;
}

std::optional<std::string> dosbox_config(const DosboxSession& session) {
  std::string mounts;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    if (!is_mounted(session, drive)) continue;
    const std::string& folder = session.drives[drive];
    if (folder.size() > kMaxMountFolder || folder.find('"') != std::string::npos ||
        has_control_character(folder))
      return std::nullopt;
    mounts += "mount " + std::string(1, static_cast<char>('A' + drive)) + " \"" + batch_text(folder) + "\"\n";
  }

  std::optional<DosPath> current = split_full_path(session.current_directory);
  std::optional<DosPath> program = split_full_path(session.program);
  if (!current || !is_mounted(session, current->drive)) return std::nullopt;
  if (!program || program->names.empty() || !is_mounted(session, program->drive)) return std::nullopt;
  // DOSBox's shell runs only files whose extension says they are programs.
  const std::string& name = program->names.back();
  const size_t dot = name.find('.');
  const std::string_view extension = dot == std::string::npos ? "" : std::string_view(name).substr(dot + 1);
  if (!platform::equal_ignoring_case(extension, "COM") && !platform::equal_ignoring_case(extension, "EXE"))
    return std::nullopt;

  // The tail is the words as DOS's exec receives them: each after a blank.
  // The shell would take a quote or <, >, | as its own syntax.
  std::string tail;
  for (const std::string& argument : session.arguments) {
    if (argument.find_first_of("\"<>|") != std::string::npos || has_control_character(argument))
      return std::nullopt;
    tail += " " + argument;
  }
  if (tail.size() > kMaxCommandTail) return std::nullopt;

  const char drive_letter = static_cast<char>('A' + current->drive);
  const char program_letter = static_cast<char>('A' + program->drive);
  std::string config;
  config += "# One DOS program's start: mount the drives, run it, close.\n";
  config += "[autoexec]\n";
  config += "@echo off\n";
  config += mounts;
  config += std::string(1, drive_letter) + ":\n";
  config += "cd " + batch_text(joined(current->names)) + "\n";
  config +=
      std::string(1, program_letter) + ":" + batch_text(joined(program->names)) + batch_text(tail) + "\n";
  config += "exit\n";
  return config;
}

bool exec_in_dosbox(const ExecRequest& request, std::string& why) {
  const std::string command = dosbox_command(&why);
  if (command.empty()) return false;
  std::optional<DosboxSession> session = dosbox_session(request);
  std::optional<std::string> config = session ? dosbox_config(*session) : std::nullopt;
  if (!config) {
    why = "DOSBox cannot be given its drives, folder or command line";
    return false;
  }
  if (host::run_dosbox(command, *config, internal::release_terminal, dos::file_name_of(request.dos_path)))
    return true;
  why = "DOSBox (" + command + ") could not be run: " + std::strerror(errno);
  return false;
}

}  // namespace platform
