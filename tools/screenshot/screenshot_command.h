#pragma once
// screenshot: runs install or tavo in-process with a key script and writes
// the visible page at chosen moments as PNG pictures (or as text).
#include <ostream>
#include <string>
#include <vector>

namespace screenshot {

// The fonts used when none is given: Debian's console-setup VGA fonts,
// the first for most glyphs, the second for the few the first lacks.
extern const std::vector<std::string> kDefaultFonts;

// Runs one command line (without the program name). Returns the exit
// status: 0 when every picture was written, 1 when one was not, 2 for a
// wrong command line.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace screenshot
