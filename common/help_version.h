#pragma once
// The two options every program takes, --help and --version, answered on
// standard output before the program's own start.
#include <cstdio>
#include <cstring>
#include <optional>

namespace common {

// When the first argument is exactly --help or --version, prints help_format
// (its %s takes the program's name as it was started) or version_text and
// gives the exit status: 0, or 1 when standard output could not be written.
// nullopt for any other command line.
inline std::optional<int> answer_help_or_version(int argc, char** argv, const char* help_format,
                                                 const char* version_text) {
  if (argc < 2) return std::nullopt;
  if (std::strcmp(argv[1], "--help") == 0) {
    // The name as started, without its folder (either separator on Windows).
    const char* name = argv[0];
    for (const char* at = argv[0]; *at; ++at)
      if (*at == '/' || *at == '\\') name = at + 1;
    std::printf(help_format, name);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    std::fputs(version_text, stdout);
  } else {
    return std::nullopt;
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace common
