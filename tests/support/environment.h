#pragma once
// The test process's environment, the same way on every host.
#include <optional>
#include <string>

namespace testing_support {

// Sets a variable, or removes it (nullopt).
void set_environment(const std::string& name, const std::optional<std::string>& value);

}  // namespace testing_support
