#pragma once
// tavo, the airport reference program.

namespace reference {

// Sets every global of the program to its load value and runs the program
// in the machine. Returns its exit status.
int tavo_main(int argc, char** argv);

}  // namespace reference
