#pragma once
// What the parts of the platform share among themselves; not for programs.
#include "platform/video.h"

namespace platform::internal {

bios::VideoState& video();
void reset_video();
// The program uses the screen: tell the front-end the first time.
void screen_touched();
void reset_keyboard();
// Closes every file still open (at boot and when a program ends).
void close_all_files();

}  // namespace platform::internal

#include <string>

#include "platform/machine.h"

namespace platform::internal {

bool inject_fault(FileOp op, const std::string& dos_path);
const ExecHandler& exec_handler();
bool output_captured();
void release_terminal();
// For calls that wait on the host: whether a terminating signal has arrived
// or Ctrl-C waits among the typed keys, and ending the program then as a
// keyboard call would (keyboard.cpp).
bool interrupted();
void end_if_interrupted();

}  // namespace platform::internal
