#pragma once
// Small text checks the tests share.
#include <string_view>

namespace testing_support {

// Whether needle occurs anywhere in haystack.
inline bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace testing_support
