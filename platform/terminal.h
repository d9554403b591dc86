#pragma once
// The terminal front-end: the machine's screen and keyboard in a real terminal.

namespace platform {

// Installs the terminal front-end. The terminal is taken over lazily, when
// the program first touches the screen or the keyboard, so a program that
// only prints (install ver) leaves the terminal alone.
void use_terminal_frontend();

}  // namespace platform
