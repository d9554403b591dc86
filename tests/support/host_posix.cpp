/*
 * Changes environment variables and builds a shell copy command around cat.
 */
#include "tests/support/host.h"

#include <cstdlib>

namespace testing_support {

void set_environment(const std::string& name, const std::optional<std::string>& value) {
  // An empty string stays set; only nullopt removes the variable.
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}

std::string copy_input_command(const std::filesystem::path& file) { return "cat > '" + file.string() + "'"; }

}  // namespace testing_support
