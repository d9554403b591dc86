#pragma once
// What the reliability tests share: the files a run leaves, by folder.
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace reliability {

// The names of the files and folders directly in a folder (none if it is
// missing).
std::set<std::string> names_in(const std::filesystem::path& folder);
// Every file under a folder with its bytes, by path relative to it.
std::map<std::string, std::string> files_under(const std::filesystem::path& folder);

}  // namespace reliability
