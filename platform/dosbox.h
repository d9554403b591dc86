#pragma once
// Running DOS programs in DOSBox (0.74): the platform's drives are mounted
// under the same letters and folders, DOSBox starts in the current drive
// and directory, runs the program with its command tail and closes when the
// program ends.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace platform {

// The DOSBox command named by ORVALE_DOSBOX, as a path that can be run:
// unset or empty, "dosbox" from PATH when it is installed and a display is
// available (DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER set); "off", "0" or
// "none", nothing; anything else, that command (a path, or a name found in
// PATH), display or not. "" when there is none to use, and then why, with
// the setting, goes to why.
std::string dosbox_command(std::string* why = nullptr);

// What DOSBox is told about one program start.
struct DosboxSession {
  std::array<std::string, 26> drives;  // host folder of each drive (A: first), "" for none
  std::string current_directory;       // "C:\APD", as dos::current_directory gives it
  std::string program;                 // the program's full DOS path
  std::vector<std::string> arguments;  // the words of its command tail (argv[1..])
};

// The session for a request over the platform's drives and current
// directory; nullopt when the program lies on no drive DOSBox can mount.
std::optional<DosboxSession> dosbox_session(const ExecRequest& request);

// The configuration file that mounts the drives, enters the current
// directory, runs the program and exits. nullopt when DOSBox's command
// lines cannot carry the session: a folder or argument with a double quote
// or a control character, a folder too long for DOSBox's mount, a name that
// is not 8.3, a program that is not .COM or .EXE, a command tail over 126
// characters, a current directory on Z: (DOSBox keeps Z: for itself).
std::optional<std::string> dosbox_config(const DosboxSession& session);

// Replaces the process with DOSBox running the request's DOS program, after
// giving the terminal back. Returns false, with nothing changed and the
// reason in why, when the hand-over is off, no DOSBox or display is there,
// or the session cannot be carried; false also when the exec itself fails.
bool exec_in_dosbox(const ExecRequest& request, std::string& why);

}  // namespace platform
