#pragma once
// What tests ask of the host the same way on Unix and Windows: its
// environment and its shell. One source per host (host_posix.cpp,
// host_windows.cpp).
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

// Sets a variable of the test process's environment, or removes it (nullopt).
void set_environment(const std::string& name, const std::optional<std::string>& value);

// A command for the host's shell that copies its standard input to a file
// byte for byte (a printer command, "|" aside).
std::string copy_input_command(const std::filesystem::path& file);

}  // namespace testing_support
