#include "tests/support/host.h"

#include <cstdlib>

namespace testing_support {

void set_environment(const std::string& name, const std::optional<std::string>& value) {
  // An empty value removes the variable.
  ::_putenv_s(name.c_str(), value ? value->c_str() : "");
}

std::string copy_input_command(const std::filesystem::path& file) {
  // cmd.exe's more copies a short text without tabs as it is.
  return "more > \"" + file.string() + "\"";
}

}  // namespace testing_support
