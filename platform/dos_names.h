#pragma once
// Which host file a DOS name stands for. DOS names have no letter case and
// host names do, so one DOS name can fit several host names; the rule here
// is the one every part of the system uses.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The names in a host folder, "." and ".." left out, in byte order; empty
// when the folder cannot be read.
std::vector<std::string> host_names(const std::string& folder);

// The host name in folder that the name component stands for: the name
// itself when it exists, else the first host name in byte order that
// differs from it only in letter case; nullopt when there is none.
std::optional<std::string> match_dos_name(const std::string& folder, std::string_view name);

// Whether a name has the 8.3 shape: one to eight characters, optionally a
// dot and one to three more, no second dot. Which characters are allowed
// is left to the caller, since host names and stored names differ there.
bool has_8_3_shape(std::string_view name);

}  // namespace platform
