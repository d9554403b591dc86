/*
 * Opens a disk set, reads members from it and words the messages that the commands share. open_set
 * pairs the disk files with their parsed layout, and the reading functions walk that layout with a
 * fresh cursor per call, so members can be read in any order. member_head checks the table entry
 * and reads only the header; read_member decodes the whole member but leaves the entry check to
 * its caller. Damage comes back as text rather than as an exception, so a caller can go on to the
 * next member. The installer check needs only a list of names, so it also serves a set not yet
 * written.
 */
#include "tools/westdisk_set.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

#include "platform/letter_case.h"
#include "tools/command_line.h"
#include "tools/westdisk_files.h"

namespace fs = std::filesystem;
using tool_options::file_error;

namespace westdisk {

std::string plural(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::optional<uint64_t> parse_number(std::string_view text) {
  // Nineteen digits at most, since 9999999999999999999 still fits in 64 bits and the sum below
  // cannot overflow. Leading zeros count towards the limit; signs and blanks are refused.
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// Expects ascending indexes and joins neighbours into runs: 0, 20, 21, 22, 30 becomes "members 0,
// 20 to 22 and 30".
std::string members_text(const std::vector<size_t>& indexes) {
  std::vector<std::string> runs;
  for (size_t i = 0; i < indexes.size();) {
    size_t end = i;
    while (end + 1 < indexes.size() && indexes[end + 1] == indexes[end] + 1) ++end;
    const std::string first = std::to_string(indexes[i]);
    runs.push_back(end == i ? first : first + " to " + std::to_string(indexes[end]));
    // The next run starts after the last index taken, which is why the loop header has no
    // increment.
    i = end + 1;
  }
  std::string text = indexes.size() == 1 ? "member " : "members ";
  for (size_t r = 0; r < runs.size(); ++r) {
    if (r > 0) text += r + 1 == runs.size() ? " and " : ", ";
    text += runs[r];
  }
  return text;
}

// ---- A set opened for reading ----

std::optional<OpenSet> open_set(const fs::path& folder, std::ostream& err) {
  OpenSet set;
  set.folder = folder;
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    // A path that exists but is no directory leaves error clear, so the reason has to be supplied
    // here.
    err << "westdisk: " << file_error("cannot open", folder.string(), error ? error.value() : ENOTDIR)
        << "\n";
    return std::nullopt;
  }
  // An exception means that the set cannot be used at all. Damage that still leaves a layout is
  // kept in layout.problems, and the set opens.
  try {
    set.disks = std::make_unique<DiskSetFiles>(folder);
    set.layout = parse_disk_set(*set.disks);
  } catch (const std::exception& failure) {
    err << "westdisk: " << failure.what() << "\n";
    return std::nullopt;
  }
  return set;
}

namespace {

// The cursor is captured by reference, so it must outlive the source. Callers also ask that same
// cursor afterwards whether it ran out, which a copy could not tell them.
PackedSource source_of(DiskSetCursor& cursor) {
  return [&cursor](uint8_t* dest, uint16_t n) { return cursor(dest, n); };
}

}  // namespace

bool entry_usable(const OpenSet& set, size_t index) {
  const MemberEntry& entry = set.layout.members[index];
  // Disks count from 1, and the range is tested before the index is used. An offset equal to the
  // disk's data size passes, although no byte of that disk is left there.
  return entry.start_disk >= 1 && entry.start_disk <= set.layout.data_sizes.size() &&
         entry.start_offset <= set.layout.data_sizes[entry.start_disk - 1];
}

std::optional<packed_file::MemberHead> member_head(const OpenSet& set, size_t index) {
  if (set.layout.members[index].is_placeholder() || !entry_usable(set, index)) return std::nullopt;
  DiskSetCursor cursor(*set.disks, set.layout, set.layout.members[index]);
  packed_file::MemberHead head = packed_file::read_member_head(source_of(cursor));
  // Past the end the source delivers zeros, so a head read there may look plausible; it counts
  // only if the cursor did not run out. A head with a refused name is still returned, and
  // name_check tells.
  if (cursor.ran_out()) return std::nullopt;
  return head;
}

std::optional<std::string> usable_name(const packed_file::MemberHead& head) {
  if (head.name_check != packed_file::NameCheck::kAllowed) return std::nullopt;
  return utf8_name(std::string_view(head.name, head.header.name_length));
}

// A refused name still appears in the label, as long as its length is usable.
std::string member_label(size_t index, const packed_file::MemberHead& head) {
  if (head.name_check == packed_file::NameCheck::kBadLength) return "member " + std::to_string(index);
  return "member " + std::to_string(index) + " (" +
         utf8_name(std::string_view(head.name, head.header.name_length)) + ")";
}

std::string past_the_end(const OpenSet& set, unsigned disk) {
  std::string text = "runs past the end of the data on " + disk_file_name(static_cast<int>(disk));
  // Only an end on the last disk points to a missing one: with 3 disks and disk 3, the text adds
  // that the file of disk 4 is missing.
  if (disk == set.disks->disk_count())
    text += "; " + disk_file_name(static_cast<int>(disk + 1)) + " is missing";
  return text;
}

size_t report_set_damage(const OpenSet& set, std::ostream& err) {
  for (const std::string& problem : set.layout.problems) {
    err << "westdisk: " << set.folder.string() << ": " << problem << "\n";
  }
  return set.layout.problems.size();
}

// Checks a member and, given a sink, delivers its bytes. An empty sink means check only; a sink
// that returns false stops the decoding. The tests below go from cause to consequence, and the
// early returns keep one fault from being reported again as its after-effects.
MemberCheck read_member(const OpenSet& set, size_t index, const lzhuf::ByteSink& sink) {
  MemberCheck check;
  DiskSetCursor cursor(*set.disks, set.layout, set.layout.members[index]);
  const PackedSource source = source_of(cursor);
  check.head = packed_file::read_member_head(source);
  if (cursor.ran_out()) {
    check.label = "member " + std::to_string(index);
    check.problems.push_back("its header " + past_the_end(set, cursor.disk()));
    return check;
  }
  check.label = member_label(index, check.head);
  if (check.head.name_check != packed_file::NameCheck::kAllowed) {
    std::string text = "stored name refused: " + std::string(packed_file::describe(check.head.name_check));
    if (check.head.name_check == packed_file::NameCheck::kBadLength) {
      text += " (" + std::to_string(check.head.header.name_length) + ")";
    }
    check.problems.push_back(text);
    return check;
  }
  const packed_file::Header& header = check.head.header;
  // An empty member has no stream to decode: the sink is not called, and the packed size is not
  // looked at.
  if (header.unpacked_size == 0) return check;

  lzhuf::Decoder decoder;
  // Decoding stops too once the data ends: a stream far longer than the
  // data would otherwise go on over zeros for all of its length.
  const lzhuf::ByteSink until_data_ends = [&](const uint8_t* bytes, size_t count) {
    return !cursor.ran_out() && (!sink || sink(bytes, count));
  };
  const lzhuf::DecodeResult result =
      decoder.decode(source, header.packed_size, header.unpacked_size, until_data_ends, true, cursor.held());
  // Once the bytes ran out, whatever the decoder made of the zeros after
  // them tells nothing more.
  if (cursor.ran_out()) {
    check.problems.push_back(past_the_end(set, cursor.disk()));
    return check;
  }
  if (result.used_past_stream) {
    check.problems.push_back("its stream of " + std::to_string(header.packed_size) + " bytes is cut short");
    return check;
  }
  // A stop has two sources, the end of the data and the sink. The first was dealt with above, so
  // the sink is what remains.
  if (result.stopped && sink && result.output_count < header.unpacked_size) {
    check.problems.push_back("its output could not be written");
    return check;
  }
  // These last two tests are independent, and a member can fail both. After a stop the counts
  // cover only part of the stream, so neither is made.
  if (!result.stopped && result.output_count != header.unpacked_size) {
    check.problems.push_back("it unpacks to " + std::to_string(result.output_count) +
                             " bytes, its header says " + std::to_string(header.unpacked_size));
  }
  if (!result.stopped && result.stream_unused != 0) {
    check.problems.push_back(std::to_string(result.stream_unused) +
                             " bytes at the end of its stream are never used");
  }
  return check;
}

// ---- The installer's layout ----

namespace {

// The members the installer unpacks, by index, as its step sequence takes
// them: 0, 20 and 21 into the scenery folder, 22 to 42 into the APD
// folder. Member 20 must be west.spg, which it renames to sd-west.spg.
constexpr size_t kInstallerRuns[][2] = {{0, 0}, {20, 42}};
// The highest index taken is 42, so the table needs 43 entries. Both ends of each run above are
// included.
constexpr size_t kInstallerMembers = 43;
constexpr size_t kRenamedMember = 20;
constexpr std::string_view kRenamedName = "west.spg";

}  // namespace

// Takes one name per table entry, nullopt where there is nothing to unpack, and returns all
// reasons in one text, or nullopt if the installer can use the set.
std::optional<std::string> installer_refusal(const std::vector<std::optional<std::string>>& names) {
  std::vector<std::string> reasons;
  if (names.size() < kInstallerMembers) {
    reasons.push_back("its table has " + plural(names.size(), "entry", "entries") +
                      "; the installer takes members 0 and 20 to 42");
  }
  std::vector<size_t> missing;
  for (const auto& run : kInstallerRuns) {
    // Indexes beyond a short table are left to the first reason. With 22 entries and no name at
    // 21, the text gives the table's size and then names member 21 alone as missing.
    for (size_t i = run[0]; i <= run[1] && i < names.size(); ++i) {
      if (!names[i]) missing.push_back(i);
    }
  }
  if (!missing.empty()) {
    reasons.push_back(members_text(missing) +
                      (missing.size() == 1 ? ", which it takes, is" : ", which it takes, are") +
                      " missing or cannot be unpacked");
  }
  // An absent member 20 is already among the missing, so only a present name is compared. Case
  // does not matter: WEST.SPG passes.
  if (kRenamedMember < names.size() && names[kRenamedMember] &&
      !platform::equal_ignoring_case(*names[kRenamedMember], kRenamedName)) {
    reasons.push_back("member 20 is \"" + *names[kRenamedMember] + "\", not " + std::string(kRenamedName) +
                      ", which it renames to sd-west.spg");
  }
  if (reasons.empty()) return std::nullopt;
  std::string text;
  for (const std::string& reason : reasons) text += (text.empty() ? "" : "; ") + reason;
  return text;
}

std::string installer_line(const std::optional<std::string>& refusal) {
  if (!refusal) return "the installer can install this set";
  return "the installer cannot install this set: " + *refusal;
}

// ---- Progress ----

namespace {

// Work that ends within this time shows no progress line at all.
constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kRedrawTime = std::chrono::milliseconds(200);

}  // namespace

// drawn_ copies start_, so start_ must stay declared before it in the class.
Progress::Progress(std::ostream& err, const Options& options, std::string what, size_t total)
    : err_(err),
      shown_on_terminal_(options.err_is_terminal && !options.quiet),
      what_(std::move(what)),
      total_(total),
      start_(std::chrono::steady_clock::now()),
      drawn_(start_) {}

void Progress::at(size_t n) {
  if (!shown_on_terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  // A width_ of 0 means that nothing is drawn yet, so the first line waits only for the quiet time
  // and not for the redraw time.
  if (now - start_ < kQuietTime || (width_ != 0 && now - drawn_ < kRedrawTime)) return;
  const std::string line = "westdisk: " + what_ + " " + std::to_string(n) + " of " + std::to_string(total_);
  // Spaces cover the rest of a longer earlier line: 28 characters over a width of 30 get 2 more.
  err_ << "\r" << line << std::string(width_ > line.size() ? width_ - line.size() : 0, ' ') << std::flush;
  width_ = std::max(width_, line.size());
  drawn_ = now;
}

// width_ is the widest line drawn, so this blanks everything and returns to the line's start,
// ready for the next message. If nothing was drawn, nothing is written.
Progress::~Progress() {
  if (width_ != 0) err_ << "\r" << std::string(width_, ' ') << "\r" << std::flush;
}

}  // namespace westdisk
