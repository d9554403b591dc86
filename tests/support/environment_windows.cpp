#include <cstdlib>

#include "tests/support/environment.h"

namespace testing_support {

void set_environment(const std::string& name, const std::optional<std::string>& value) {
  // An empty value removes the variable.
  ::_putenv_s(name.c_str(), value ? value->c_str() : "");
}

}  // namespace testing_support
