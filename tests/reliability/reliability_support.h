#pragma once
// What the reliability tests share: the files a run leaves, by folder, and
// the FS5.INI they start from.
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace reliability {

// FS5.INI before the installation, the line the installation adds, and
// the message of a member that cannot be unpacked.
inline const std::string kOldIni = "[FS5]\r\nSOUND=ON\r\n";
inline const std::string kModule = "DEVICE=HOLMDRV.FSO\r\n";
inline const std::string kUnpackError = "Error unpacking scenery\n";

using Names = std::set<std::string>;

// The names of the files and folders directly in a folder (none if it is
// missing).
std::set<std::string> names_in(const std::filesystem::path& folder);
// Every file under a folder with its bytes, by path relative to it.
std::map<std::string, std::string> files_under(const std::filesystem::path& folder);

}  // namespace reliability
