/*
 * Sets or removes environment variables through setenv and unsetenv.
 */
#include <cstdlib>

#include "tests/support/environment.h"

namespace testing_support {

void set_environment(const std::string& name, const std::optional<std::string>& value) {
  // An empty string still sets the variable; only nullopt removes it.
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}

}  // namespace testing_support
