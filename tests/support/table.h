#pragma once
// Table-driven tests: every row of a table checked in turn, each failure
// marked with the row's name (its member `name`).
#include <gtest/gtest.h>

#include <string>

namespace testing_support {

template <typename Rows, typename Check>
void for_each_case(const Rows& rows, const Check& check) {
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name));
    check(row);
  }
}

}  // namespace testing_support
