#pragma once
// What westdisk's commands share: their options, a disk set opened for
// reading with the damage it shows, members read through, the installer's
// layout, and the progress line.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/disk_image.h"
#include "archive/lzhuf_decoder.h"
#include "archive/packed_file.h"

namespace westdisk {

constexpr int kFailed = 1;

// ---- Command lines ----

struct Options {
  bool quiet = false;
  bool verbose = false;
  std::optional<std::string> disk_size;
  std::optional<std::string> directory;
  bool strict = false;
  bool json = false;
  bool overwrite = false;
  bool keep_old = false;
  bool to_stdout = false;
  bool err_is_terminal = false;  // set by the caller, not by an option
};

// The operands of a command after its options, which go into options.
std::vector<std::string> parse_command(const std::vector<std::string>& words, std::string_view command,
                                       Options& options);
// The one DISK_DIR operand of list and check, with the command's options.
std::string disk_dir_operand(const std::vector<std::string>& words, std::string_view command,
                             Options& options);

int pack(const std::vector<std::string>& args, const Options& defaults, std::ostream& out, std::ostream& err);
int list(const std::vector<std::string>& args, const Options& defaults, std::ostream& out, std::ostream& err);
int extract(const std::vector<std::string>& args, const Options& defaults, std::ostream& out,
            std::ostream& err);
int check(const std::vector<std::string>& args, const Options& defaults, std::ostream& out,
          std::ostream& err);

// ---- Words ----

// "1 member", "2 members".
std::string plural(uint64_t count, const char* one, const char* many);
// A count of decimal digits; nullopt for anything else.
std::optional<uint64_t> parse_number(std::string_view text);
// Member indexes as few words: "member 3", "members 3, 5 and 22 to 42".
std::string members_text(const std::vector<size_t>& indexes);

// ---- A set opened for reading ----

struct OpenSet {
  std::filesystem::path folder;
  std::unique_ptr<DiskSetFiles> disks;
  ParsedDiskSet layout;
};

// The set in folder, or nullopt when it cannot be opened (said on err).
std::optional<OpenSet> open_set(const std::filesystem::path& folder, std::ostream& err);

// Whether the table entry of member index can be read from at all.
bool entry_usable(const OpenSet& set, size_t index);

// The header and name of a member, or nullopt when it is a placeholder, its
// entry points outside the data or its header runs past the end.
std::optional<packed_file::MemberHead> member_head(const OpenSet& set, size_t index);

// A member's name as it is shown and created, or nullopt when it has none
// that may be used.
std::optional<std::string> usable_name(const packed_file::MemberHead& head);

// "member 3 (WEST.SPG)", or "member 3" when it has no name to show.
std::string member_label(size_t index, const packed_file::MemberHead& head);

// The line that says a member's bytes run past the end of the data, which
// ended on disk (counted from 1): where, and which disk is missing when it
// ended on the set's last one.
std::string past_the_end(const OpenSet& set, unsigned disk);

// Writes the damage that the disk headers and the member table show, one
// line each on err, as list, check and extract all report it. Returns the
// number of lines.
size_t report_set_damage(const OpenSet& set, std::ostream& err);

// What decoding one member found: its problems, one sentence each, and the
// label that its lines begin with.
struct MemberCheck {
  packed_file::MemberHead head;
  std::string label;
  std::vector<std::string> problems;
};

// Reads member index through, handing its output to sink (which may be
// empty to only count).
MemberCheck read_member(const OpenSet& set, size_t index, const lzhuf::ByteSink& sink);

// ---- The installer's layout ----

// Why the installer cannot install a set whose members have the given
// names (nullopt for a placeholder, or a member that cannot be unpacked),
// as the end of a sentence; nullopt when it can.
std::optional<std::string> installer_refusal(const std::vector<std::optional<std::string>>& names);
// The line check ends with and pack warns with.
std::string installer_line(const std::optional<std::string>& refusal);

// ---- Progress ----

// A line on a terminal that tells how far a long command has come: shown
// only when err is a terminal and only once the work has taken a second,
// redrawn in place, and wiped when the work ends.
class Progress {
 public:
  Progress(std::ostream& err, const Options& options, std::string what, size_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Work on the n-th of total (counted from 1) begins.
  void at(size_t n);

 private:
  std::ostream& err_;
  bool shown_on_terminal_;
  std::string what_;
  size_t total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_;
  size_t width_ = 0;
};

}  // namespace westdisk
