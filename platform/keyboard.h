#pragma once
// The DOS keyboard services.

namespace dos {

// INT 21h AH=07h: one character without echo, waiting for it. An extended key
// gives 0 first and its scan code on the next call. Ctrl-C, a terminating
// signal or the end of input ends the program (as Ctrl-Break would).
int read_char_no_echo();

// INT 21h AH=0Bh: whether a key is waiting.
bool key_waiting();

}  // namespace dos
