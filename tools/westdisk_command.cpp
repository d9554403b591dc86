#include "tools/westdisk_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>

#include "archive/disk_image.h"
#include "archive/lzhuf_decoder.h"
#include "archive/lzhuf_encoder.h"
#include "archive/packed_file.h"
#include "platform/host.h"
#include "platform/host_files.h"
#include "tools/command_line.h"
#include "tools/westdisk_files.h"

namespace fs = std::filesystem;
using tool_options::file_error;
using tool_options::quote;
using tool_options::UsageError;
using westdisk::utf8_name;

namespace {

constexpr const char* kUsage =
    "Usage: westdisk COMMAND [OPTION]... ARG...\n"
    "Makes, lists, extracts and checks disk sets: the files west.01, west.02, ...\n"
    "of packed members that the installer reads.\n"
    "\n"
    "  westdisk pack [--disk-size BYTES] [--strict] [--quiet] OUT_DIR FILE...\n"
    "      Packs each FILE as one member, member i being the i-th FILE, under its\n"
    "      file name in the PC character set, and writes the disk set into OUT_DIR.\n"
    "      A FILE of \"-\" leaves its index to a placeholder that holds no member.\n"
    "  westdisk list [--json] DISK_DIR\n"
    "      Lists every member (index, start disk and offset, packed and unpacked\n"
    "      size, name) and a totals line.\n"
    "  westdisk extract [--overwrite|--keep-old] [-q] DISK_DIR OUT_DIR [MEMBER]...\n"
    "  westdisk extract --stdout DISK_DIR MEMBER...\n"
    "      Unpacks the chosen members, or all of them, into OUT_DIR, or writes\n"
    "      their bytes to standard output. A MEMBER is an index (digits), or a\n"
    "      stored name without regard to case, with DOS wildcards: '*.apd',\n"
    "      'apd??.dat'.\n"
    "  westdisk check [--quiet] DISK_DIR\n"
    "      Reads every member through and reports damage.\n"
    "\n"
    "Options:\n"
    "      --disk-size=BYTES  pack: the largest disk file (default 1457664, a 1.44 MB\n"
    "                         floppy)\n"
    "      --strict           pack: refuse names that are not DOS 8.3 names, which\n"
    "                         are otherwise packed with a warning\n"
    "      --json             list: one JSON object: {\"disks\", \"members\": [{\"index\",\n"
    "                         \"placeholder\", \"disk\", \"offset\", \"packed\", \"unpacked\",\n"
    "                         \"name\", \"problem\"}], \"totals\": {\"members\",\n"
    "                         \"placeholders\", \"packed\", \"unpacked\"}, \"problems\"}\n"
    "      --overwrite        extract: replace files that exist in OUT_DIR\n"
    "      --keep-old         extract: leave files that exist, skipping their members\n"
    "  -O, --stdout           extract: write the members' bytes to standard output\n"
    "  -q, --quiet            no progress on standard error\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Stored names are in the PC character set (code page 437); list shows them,\n"
    "and extract creates them, as their UTF-8 text. Without --overwrite or\n"
    "--keep-old, extract changes nothing when a chosen member's file exists.\n"
    "Each member is unpacked into a temporary file in OUT_DIR that takes its name\n"
    "only once it is whole and checked.\n"
    "\n"
    "Exit status: 0 on success, 1 when something failed or the set is damaged or\n"
    "incomplete, 2 for a wrong command line.\n";

constexpr int kFailed = 1;

// The largest file a member holds: its size is a 32-bit field, and the
// packer takes up to 4 GiB - 8 KiB.
constexpr uint64_t kMaxMemberBytes = 0xFFFFFFFFull - 8192;

using tool_options::HelpAsked;
using tool_options::json_string;
using tool_options::VersionAsked;

std::string plural(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::optional<uint64_t> parse_number(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// Options of every command, and those of one.
enum OptionCode {
  kDiskSize = 1000,
  kStrict,
  kJson,
  kOverwrite,
  kKeepOld,
  kVersion,
};

struct Options {
  bool quiet = false;
  std::optional<std::string> disk_size;
  bool strict = false;
  bool json = false;
  bool overwrite = false;
  bool keep_old = false;
  bool to_stdout = false;
};

// The operands of a command after its options.
std::vector<std::string> parse_command(const std::vector<std::string>& words, std::string_view command,
                                       Options& options) {
  const bool pack = command == "pack";
  const bool list = command == "list";
  const bool extract = command == "extract";
  std::vector<option> longs = {{"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, kVersion}};
  std::string shorts = "h";
  if (!list) {
    longs.push_back({"quiet", no_argument, nullptr, 'q'});
    shorts += "q";
  }
  if (pack) {
    longs.push_back({"disk-size", required_argument, nullptr, kDiskSize});
    longs.push_back({"strict", no_argument, nullptr, kStrict});
  }
  if (list) longs.push_back({"json", no_argument, nullptr, kJson});
  if (extract) {
    longs.push_back({"overwrite", no_argument, nullptr, kOverwrite});
    longs.push_back({"keep-old", no_argument, nullptr, kKeepOld});
    longs.push_back({"stdout", no_argument, nullptr, 'O'});
    shorts += "O";
  }
  longs.push_back({nullptr, 0, nullptr, 0});
  return tool_options::parse(words, shorts.c_str(), longs.data(), [&](int code, const char* argument) {
    switch (code) {
      case 'h': throw HelpAsked{};
      case kVersion: throw VersionAsked{};
      case 'q': options.quiet = true; break;
      case kDiskSize: options.disk_size = argument; break;
      case kStrict: options.strict = true; break;
      case kJson: options.json = true; break;
      case kOverwrite: options.overwrite = true; break;
      case kKeepOld: options.keep_old = true; break;
      case 'O': options.to_stdout = true; break;
      default: break;
    }
  });
}

// ---- pack ----

// A FILE of the command line, looked at before any work.
struct PackInput {
  std::string path;       // as given; "-" for a placeholder
  std::string stored;     // its name as stored
  uint64_t size = 0;
};

// A file opened for reading that is what it claims to be: a regular file,
// opened without blocking on a FIFO and without a controlling terminal.
class InputFile {
 public:
  explicit InputFile(const std::string& path) : path_(path) {
    fd_ = host_files::open_for_reading(path);
    if (fd_ < 0) throw std::runtime_error(file_error("cannot open", path, errno));
  }
  ~InputFile() {
    if (fd_ >= 0) close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Up to size bytes; 0 at the end.
  size_t read_some(uint8_t* into, size_t size) {
    for (;;) {
      const ssize_t got = ::read(fd_, into, size);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) throw std::runtime_error(file_error("cannot read", path_, errno));
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// What stops a FILE from becoming a member, or nullopt.
std::optional<std::string> unusable_input(const std::string& path, uint64_t& size) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return file_error("cannot stat", path, errno);
  if (S_ISDIR(info.st_mode)) return quote(path) + ": " + std::strerror(EISDIR);
  if (!S_ISREG(info.st_mode)) return quote(path) + ": not a regular file";
  size = static_cast<uint64_t>(info.st_size);
  if (size > kMaxMemberBytes) {
    return quote(path) + ": too large for a member (" + std::to_string(size) + " bytes, at most " +
           std::to_string(kMaxMemberBytes) + ")";
  }
  return std::nullopt;
}

// A file of the output folder that is read back: an unnamed temporary file.
class SpillFile {
 public:
  explicit SpillFile(const fs::path& folder) {
    fd_ = platform::host::open_scratch_file(folder.string());
    if (fd_ < 0) throw std::runtime_error(file_error("cannot create a file in", folder.string(), errno));
  }
  ~SpillFile() { close(fd_); }
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  void write_at(uint64_t at, const uint8_t* bytes, size_t count) {
    while (count > 0) {
      const long long wrote = platform::host::write_at(fd_, at, bytes, count);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) throw std::runtime_error(std::string("cannot write the packed members: ") + std::strerror(errno));
      bytes += wrote;
      count -= static_cast<size_t>(wrote);
      at += static_cast<uint64_t>(wrote);
    }
  }
  void read_at(uint64_t at, uint8_t* bytes, size_t count) {
    while (count > 0) {
      const long long got = platform::host::read_at(fd_, at, bytes, count);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) throw std::runtime_error("cannot read the packed members back");
      bytes += got;
      count -= static_cast<size_t>(got);
      at += static_cast<uint64_t>(got);
    }
  }

 private:
  int fd_ = -1;
};

void put32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Removes west.NN files above the set's last disk, in any letter case, so
// that the folder holds exactly this set.
void remove_stale_disks(const fs::path& folder, size_t disks) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != 7 || name[4] != '.') continue;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto number = parse_number(std::string_view(lower).substr(5));
    if (lower.compare(0, 5, "west.") != 0 || !number || *number <= disks) continue;
    if (!fs::remove(entry.path(), error)) throw std::runtime_error(file_error("cannot remove", entry.path().string(), error.value()));
  }
}

int pack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  const std::vector<std::string> operands = parse_command(args, "pack", options);
  if (operands.size() < 2) throw UsageError("pack needs OUT_DIR and at least one FILE");
  uint32_t disk_bytes = kFloppyBytes;
  if (options.disk_size) {
    const auto value = parse_number(*options.disk_size);
    if (!value || *value == 0 || *value > 0xFFFFFFFFu) {
      throw UsageError("--disk-size wants a number of bytes from 1 to 4294967295, not " + quote(*options.disk_size));
    }
    disk_bytes = static_cast<uint32_t>(*value);
  }
  const fs::path out_dir = operands[0];
  std::vector<PackInput> inputs;
  for (size_t i = 1; i < operands.size(); ++i) inputs.push_back({operands[i], "", 0});
  if (inputs.size() > static_cast<size_t>(kMaxMembers)) {
    err << "westdisk: " << inputs.size() << " files, but a disk set holds at most " << kMaxMembers << " members\n";
    return kFailed;
  }

  // Every FILE and its name first, so that a bad one stops the run before
  // the long work; each is reported.
  bool refused = false;
  for (PackInput& input : inputs) {
    if (input.path == "-") continue;
    if (const auto problem = unusable_input(input.path, input.size)) {
      err << "westdisk: " << *problem << "\n";
      refused = true;
      continue;
    }
    const std::string name = fs::path(input.path).filename().string();
    const std::optional<std::string> stored = westdisk::stored_name_of(name);
    if (!stored) {
      err << "westdisk: cannot store " << quote(input.path)
          << ": its name has characters that the PC character set lacks\n";
      refused = true;
      continue;
    }
    const packed_file::NameCheck check = packed_file::check_name(*stored);
    if (check != packed_file::NameCheck::kAllowed) {
      err << "westdisk: cannot store " << quote(input.path) << " as \"" << utf8_name(*stored)
          << "\": " << packed_file::describe(check) << "\n";
      refused = true;
      continue;
    }
    if (!westdisk::is_dos_name(*stored)) {
      if (options.strict) {
        err << "westdisk: cannot store " << quote(input.path) << " as \"" << name
            << "\": not a DOS 8.3 name (--strict)\n";
        refused = true;
        continue;
      }
      err << "westdisk: warning: \"" << name
          << "\" is not a DOS 8.3 name; DOS programs may not find the file under it\n";
    }
    input.stored = *stored;
  }
  if (refused) return kFailed;
  try {
    // Whether the member table leaves room for data on disk 1.
    plan_disk_set(std::vector<std::optional<uint64_t>>(inputs.size()), disk_bytes);
  } catch (const std::exception& failure) {
    err << "westdisk: " << failure.what() << "\n";
    return kFailed;
  }

  std::error_code error;
  const bool made_out_dir = !fs::exists(out_dir, error);
  fs::create_directories(out_dir, error);
  if (error) {
    err << "westdisk: " << file_error("cannot create directory", out_dir.string(), error.value()) << "\n";
    return kFailed;
  }
  // A failed run leaves no folder that it made (remove takes only an empty one).
  auto fail = [&](const std::exception& failure) {
    err << "westdisk: " << failure.what() << "\n";
    if (made_out_dir) fs::remove(out_dir, error);
    return kFailed;
  };

  try {
    // The members go one after the other into a spill file, each header
    // written once its stream is known; the disks are then cut from it.
    SpillFile spill(out_dir);
    std::vector<std::optional<uint64_t>> sizes;
    uint64_t at = 0;
    uint64_t unpacked_total = 0;
    uint64_t packed_total = 0;
    std::vector<uint8_t> buffer(size_t{1} << 18);
    for (size_t i = 0; i < inputs.size(); ++i) {
      const PackInput& input = inputs[i];
      if (input.path == "-") {
        sizes.emplace_back(std::nullopt);
        continue;
      }
      if (!options.quiet) {
        err << "westdisk: packing member " << i << " (" << i + 1 << " of " << inputs.size()
            << "): " << utf8_name(input.stored) << " (" << plural(input.size, "byte", "bytes") << ")\n";
      }
      InputFile file(input.path);
      const uint64_t start = at;
      const uint64_t stream_at = start + packed_file::kHeaderSize + input.stored.size();
      uint64_t stream_end = stream_at;
      lzhuf::StreamEncoder encoder([&](const uint8_t* bytes, size_t count) {
        spill.write_at(stream_end, bytes, count);
        stream_end += count;
      });
      try {
        for (size_t got; (got = file.read_some(buffer.data(), buffer.size())) != 0;) {
          encoder.write(std::span<const uint8_t>(buffer.data(), got));
        }
      } catch (const std::length_error&) {
        throw std::runtime_error(quote(input.path) + ": too large for a member (it grew past " +
                                 std::to_string(kMaxMemberBytes) + " bytes while packed)");
      }
      encoder.finish();
      // An empty file has no stream.
      const uint64_t stream_bytes = encoder.input_bytes() == 0 ? 0 : stream_end - stream_at;
      packed_file::Header header;
      header.unpacked_size = static_cast<uint32_t>(encoder.input_bytes());
      header.packed_size = static_cast<uint32_t>(stream_bytes);
      header.name_length = static_cast<uint16_t>(input.stored.size());
      uint8_t head[packed_file::kHeaderSize];
      packed_file::write_header(header, head);
      spill.write_at(start, head, sizeof head);
      spill.write_at(start + sizeof head, reinterpret_cast<const uint8_t*>(input.stored.data()), input.stored.size());
      at = stream_at + stream_bytes;
      sizes.emplace_back(at - start);
      unpacked_total += encoder.input_bytes();
      packed_total += header.packed_size;
    }

    const DiskSetPlan plan = plan_disk_set(sizes, disk_bytes);
    uint64_t from = 0;
    for (size_t disk = 0; disk < plan.data_sizes.size(); ++disk) {
      westdisk::OutputFile file(out_dir);
      std::string head;
      put32(head, plan.data_sizes[disk]);
      if (disk == 0) {
        head.push_back(static_cast<char>(sizes.size() & 0xFF));
        head.push_back(static_cast<char>(sizes.size() >> 8));
        for (uint32_t entry : plan.table) put32(head, entry);
      }
      file.write(reinterpret_cast<const uint8_t*>(head.data()), head.size());
      for (uint64_t left = plan.data_sizes[disk]; left > 0;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        spill.read_at(from, buffer.data(), count);
        file.write(buffer.data(), count);
        from += count;
        left -= count;
      }
      file.commit(out_dir / disk_file_name(static_cast<int>(disk + 1)));
    }
    remove_stale_disks(out_dir, plan.data_sizes.size());

    size_t placeholders = 0;
    for (const auto& size : sizes) placeholders += size ? 0 : 1;
    out << out_dir.string() << ": " << plural(plan.data_sizes.size(), "disk", "disks") << ", "
        << plural(sizes.size() - placeholders, "member", "members");
    if (placeholders) out << " and " << plural(placeholders, "placeholder", "placeholders");
    out << "; " << plural(unpacked_total, "byte", "bytes") << " packed into " << plural(packed_total, "byte", "bytes") << "\n";
  } catch (const std::exception& failure) {
    return fail(failure);
  }
  return 0;
}

// ---- reading a set ----

struct OpenSet {
  fs::path folder;
  DiskSetImage image;
  ParsedDiskSet layout;
};

std::optional<OpenSet> open_set(const fs::path& folder, std::ostream& err) {
  OpenSet set;
  set.folder = folder;
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    err << "westdisk: " << file_error("cannot open", folder.string(), error ? error.value() : ENOTDIR) << "\n";
    return std::nullopt;
  }
  try {
    set.image = read_disk_set(folder);
  } catch (const std::exception& failure) {
    err << "westdisk: " << failure.what() << "\n";
    return std::nullopt;
  }
  set.layout = parse_disk_set(set.image);
  return set;
}

PackedSource source_of(DiskSetCursor& cursor) {
  return [&cursor](uint8_t* dest, uint16_t n) { return cursor(dest, n); };
}

// Whether the table entry of member index can be read from at all.
bool entry_usable(const OpenSet& set, size_t index) {
  const MemberEntry& entry = set.layout.members[index];
  return entry.start_disk >= 1 && entry.start_disk <= set.layout.data_sizes.size() &&
         entry.start_offset <= set.layout.data_sizes[entry.start_disk - 1];
}

// The header and name of a member, or nullopt when its entry points
// outside the data or its header runs past the end.
std::optional<packed_file::MemberHead> member_head(const OpenSet& set, size_t index) {
  if (set.layout.members[index].is_placeholder() || !entry_usable(set, index)) return std::nullopt;
  DiskSetCursor cursor(set.image, set.layout, set.layout.members[index]);
  packed_file::MemberHead head = packed_file::read_member_head(source_of(cursor));
  if (cursor.ran_out()) return std::nullopt;
  return head;
}

std::string member_label(size_t index, const packed_file::MemberHead& head) {
  if (head.name_check == packed_file::NameCheck::kBadLength) return "member " + std::to_string(index);
  return "member " + std::to_string(index) + " (" + utf8_name(std::string_view(head.name, head.header.name_length)) +
         ")";
}

// What decoding one member found: its problems, one sentence each.
struct MemberCheck {
  packed_file::MemberHead head;
  std::vector<std::string> problems;
};

// Reads member index through, handing its output to sink (which may be
// empty to only count). The decoder takes the bytes of the disk files
// straight from memory; it stops once the stream has clearly run out.
MemberCheck read_member(const OpenSet& set, size_t index, const lzhuf::ByteSink& sink) {
  MemberCheck check;
  DiskSetCursor cursor(set.image, set.layout, set.layout.members[index]);
  const PackedSource source = source_of(cursor);
  check.head = packed_file::read_member_head(source);
  if (cursor.ran_out()) {
    check.problems.push_back("its header runs past the end of the data");
    return check;
  }
  if (check.head.name_check != packed_file::NameCheck::kAllowed) {
    std::string text = "stored name refused: " + std::string(packed_file::describe(check.head.name_check));
    if (check.head.name_check == packed_file::NameCheck::kBadLength) {
      text += " (" + std::to_string(check.head.header.name_length) + ")";
    }
    check.problems.push_back(text);
    return check;
  }
  const packed_file::Header& header = check.head.header;
  if (header.unpacked_size == 0) return check;

  lzhuf::Decoder decoder;
  // Decoding stops too once the data ends: a stream far longer than the
  // data would otherwise go on over zeros for all of its length.
  const lzhuf::ByteSink until_data_ends = [&](const uint8_t* bytes, size_t count) {
    return !cursor.ran_out() && (!sink || sink(bytes, count));
  };
  const lzhuf::DecodeResult result = decoder.decode(source, header.packed_size, header.unpacked_size,
                                                    until_data_ends, true, cursor.held());
  // Once the bytes ran out, whatever the decoder made of the zeros after
  // them tells nothing more.
  if (cursor.ran_out()) {
    check.problems.push_back("its stream of " + std::to_string(header.packed_size) +
                             " bytes runs past the end of the data");
    return check;
  }
  if (result.used_past_stream) {
    check.problems.push_back("its stream of " + std::to_string(header.packed_size) + " bytes is cut short");
    return check;
  }
  if (result.stopped && sink && result.output_count < header.unpacked_size) {
    check.problems.push_back("its output could not be written");
    return check;
  }
  if (!result.stopped && result.output_count != header.unpacked_size) {
    check.problems.push_back("it unpacks to " + std::to_string(result.output_count) + " bytes, its header says " +
                             std::to_string(header.unpacked_size));
  }
  if (!result.stopped && result.stream_unused != 0) {
    check.problems.push_back(std::to_string(result.stream_unused) + " bytes at the end of its stream are never used");
  }
  return check;
}

// ---- list ----

struct ListedMember {
  bool placeholder = false;
  unsigned disk = 0;
  uint32_t offset = 0;
  std::optional<packed_file::MemberHead> head;
  std::string problem;
};

int list(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  const std::vector<std::string> operands = parse_command(args, "list", options);
  if (operands.empty()) throw UsageError("list needs DISK_DIR");
  if (operands.size() > 1) throw UsageError("list takes one DISK_DIR; extra operand " + quote(operands[1]));
  const auto set = open_set(operands[0], err);
  if (!set) return kFailed;
  std::vector<std::string> problems = set->layout.problems;

  // Where each disk's data starts in the one sequence of all data areas,
  // to tell whether a member ends within the disks there are.
  std::vector<uint64_t> disk_start;
  uint64_t data_total = 0;
  for (uint32_t size : set->layout.data_sizes) {
    disk_start.push_back(data_total);
    data_total += size;
  }
  const std::string last_disk = disk_file_name(static_cast<int>(set->image.disks.size()));
  const std::string next_disk = disk_file_name(static_cast<int>(set->image.disks.size() + 1));

  std::vector<ListedMember> members;
  uint64_t packed_total = 0;
  uint64_t unpacked_total = 0;
  size_t placeholders = 0;
  for (size_t i = 0; i < set->layout.members.size(); ++i) {
    const MemberEntry& entry = set->layout.members[i];
    ListedMember member;
    member.placeholder = entry.is_placeholder();
    member.disk = entry.start_disk;
    member.offset = entry.start_offset;
    if (member.placeholder) {
      ++placeholders;
      members.push_back(member);
      continue;
    }
    if (!entry_usable(*set, i)) {
      member.problem = "outside the data";  // the layout's problems say where
      members.push_back(member);
      continue;
    }
    member.head = member_head(*set, i);
    if (!member.head) {
      member.problem = "header cut short";
      problems.push_back("member " + std::to_string(i) + ": its header runs past the end of the data");
      members.push_back(member);
      continue;
    }
    const packed_file::Header& header = member.head->header;
    const uint32_t packed = header.unpacked_size == 0 ? 0 : header.packed_size;
    packed_total += packed;
    unpacked_total += header.unpacked_size;
    if (member.head->name_check != packed_file::NameCheck::kAllowed) {
      member.problem = std::string("stored name refused: ") + packed_file::describe(member.head->name_check);
      problems.push_back(member_label(i, *member.head) + ": " + member.problem);
    }
    const uint64_t end = disk_start[entry.start_disk - 1] + entry.start_offset + packed_file::kHeaderSize +
                         header.name_length + packed;
    if (end > data_total) {
      member.problem = "runs past the end of the data";
      problems.push_back(member_label(i, *member.head) + ": runs past the end of the data on " + last_disk +
                         "; " + next_disk + " is missing");
    }
    members.push_back(member);
  }
  for (const std::string& problem : problems) err << "westdisk: " << set->folder.string() << ": " << problem << "\n";

  const size_t disks = set->image.disks.size();
  if (options.json) {
    out << "{\"disks\": " << disks << ", \"members\": [";
    for (size_t i = 0; i < members.size(); ++i) {
      const ListedMember& m = members[i];
      out << (i ? ",\n  " : "\n  ") << "{\"index\": " << i << ", \"placeholder\": " << (m.placeholder ? "true" : "false");
      if (!m.placeholder) {
        out << ", \"disk\": " << m.disk << ", \"offset\": " << m.offset;
        if (m.head) {
          const packed_file::Header& header = m.head->header;
          out << ", \"packed\": " << (header.unpacked_size == 0 ? 0 : header.packed_size)
              << ", \"unpacked\": " << header.unpacked_size << ", \"name\": ";
          if (m.head->name_check == packed_file::NameCheck::kBadLength) {
            out << "null";
          } else {
            out << json_string(utf8_name(std::string_view(m.head->name, header.name_length)));
          }
        } else {
          out << ", \"packed\": null, \"unpacked\": null, \"name\": null";
        }
        out << ", \"problem\": " << (m.problem.empty() ? "null" : json_string(m.problem));
      }
      out << "}";
    }
    out << (members.empty() ? "]" : "\n]") << ",\n \"totals\": {\"members\": " << members.size() - placeholders
        << ", \"placeholders\": " << placeholders << ", \"packed\": " << packed_total
        << ", \"unpacked\": " << unpacked_total << "},\n \"problems\": [";
    for (size_t i = 0; i < problems.size(); ++i) out << (i ? ", " : "") << json_string(problems[i]);
    out << "]}\n";
  } else {
    out << "index  disk   offset     packed   unpacked  name\n";
    for (size_t i = 0; i < members.size(); ++i) {
      const ListedMember& m = members[i];
      out << std::setw(5) << i << "  ";
      if (m.placeholder) {
        out << "   -        -          -          -  (placeholder)\n";
        continue;
      }
      out << std::setw(4) << m.disk << " " << std::setw(8) << m.offset << "  ";
      if (!m.head) {
        out << "         -          -  (" << m.problem << ")\n";
        continue;
      }
      const packed_file::Header& header = m.head->header;
      out << std::setw(9) << (header.unpacked_size == 0 ? 0 : header.packed_size) << "  " << std::setw(9)
          << header.unpacked_size << "  ";
      if (m.head->name_check == packed_file::NameCheck::kBadLength) {
        out << "(name length " << header.name_length << ")\n";
      } else {
        out << utf8_name(std::string_view(m.head->name, header.name_length)) << "\n";
      }
    }
    out << "total: " << plural(members.size() - placeholders, "member", "members") << ", "
        << plural(placeholders, "placeholder", "placeholders") << ", " << plural(disks, "disk", "disks") << "; "
        << packed_total << " bytes packed, " << unpacked_total << " unpacked\n";
  }
  return problems.empty() ? 0 : kFailed;
}

// ---- extract ----

// The members that the MEMBER operands choose, each once, in the order
// asked; all members when there are none. Problems go to err.
std::vector<size_t> chosen_members(const OpenSet& set, const std::vector<std::string>& wanted, std::ostream& err,
                                   bool& failed) {
  const size_t count = set.layout.members.size();
  std::vector<size_t> chosen;
  std::set<size_t> seen;
  auto take = [&](size_t index) {
    if (seen.insert(index).second) chosen.push_back(index);
  };
  if (wanted.empty()) {
    for (size_t i = 0; i < count; ++i) {
      if (!set.layout.members[i].is_placeholder()) take(i);
    }
    return chosen;
  }
  std::vector<std::optional<std::string>> names(count);
  for (size_t i = 0; i < count; ++i) {
    const auto head = member_head(set, i);
    if (head && head->name_check == packed_file::NameCheck::kAllowed) {
      names[i] = utf8_name(std::string_view(head->name, head->header.name_length));
    }
  }
  for (const std::string& word : wanted) {
    if (const auto index = parse_number(word)) {
      if (*index >= count) {
        err << "westdisk: there is no member " << *index << "; the set has " << plural(count, "member", "members")
            << "\n";
        failed = true;
      } else if (set.layout.members[*index].is_placeholder()) {
        err << "westdisk: member " << *index << " is a placeholder and holds no file\n";
        failed = true;
      } else {
        take(static_cast<size_t>(*index));
      }
      continue;
    }
    bool matched = false;
    for (size_t i = 0; i < count; ++i) {
      if (names[i] && platform::member_pattern_matches(word, *names[i])) {
        take(i);
        matched = true;
      }
    }
    if (!matched) {
      err << "westdisk: no member matches " << quote(word) << "\n";
      failed = true;
    }
  }
  return chosen;
}

int extract(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  const std::vector<std::string> operands = parse_command(args, "extract", options);
  if (options.overwrite && options.keep_old) throw UsageError("--overwrite and --keep-old exclude each other");
  if (options.to_stdout && (options.overwrite || options.keep_old)) {
    throw UsageError("--stdout writes no files; --overwrite and --keep-old do not go with it");
  }
  if (options.to_stdout && operands.size() < 2) throw UsageError("extract --stdout needs DISK_DIR and a MEMBER");
  if (!options.to_stdout && operands.size() < 2) throw UsageError("extract needs DISK_DIR and OUT_DIR");
  if (!options.to_stdout && operands[1] == "-") {
    throw UsageError("OUT_DIR is '-'; use --stdout (-O) to write members to standard output");
  }
  const auto set = open_set(operands[0], err);
  if (!set) return kFailed;
  const size_t first_member = options.to_stdout ? 1 : 2;
  bool failed = false;
  const std::vector<size_t> chosen =
      chosen_members(*set, std::vector<std::string>(operands.begin() + static_cast<ptrdiff_t>(first_member), operands.end()), err, failed);

  if (options.to_stdout) {
    for (size_t index : chosen) {
      const MemberCheck check = read_member(*set, index, [&out](const uint8_t* bytes, size_t size) {
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        return static_cast<bool>(out);
      });
      for (const std::string& problem : check.problems) {
        err << "westdisk: " << member_label(index, check.head) << ": " << problem << "\n";
      }
      if (!check.problems.empty()) failed = true;
    }
    out.flush();
    if (!out) {
      err << "westdisk: write error on standard output\n";
      failed = true;
    }
    return failed ? kFailed : 0;
  }

  const fs::path out_dir = operands[1];
  std::error_code error;
  fs::create_directories(out_dir, error);
  if (error) {
    err << "westdisk: " << file_error("cannot create directory", out_dir.string(), error.value()) << "\n";
    return kFailed;
  }

  // Every target is looked at first: without --overwrite or --keep-old an
  // existing one stops the run before anything changes.
  struct Job {
    size_t index;
    std::string name;  // as created
    bool keep = false;
  };
  std::vector<Job> jobs;
  bool conflict = false;
  for (size_t index : chosen) {
    const auto head = member_head(*set, index);
    Job job{index, "", false};
    if (head && head->name_check == packed_file::NameCheck::kAllowed) {
      job.name = utf8_name(std::string_view(head->name, head->header.name_length));
      const fs::path target = out_dir / job.name;
      const platform::host::Entry entry = platform::host::entry_at(target.string());
      if (entry != platform::host::Entry::kNone) {
        if (entry == platform::host::Entry::kDirectory) {
          err << "westdisk: cannot replace " << quote(target.string()) << ": " << std::strerror(EISDIR) << "\n";
          conflict = true;
        } else if (options.keep_old) {
          job.keep = true;
        } else if (!options.overwrite) {
          err << "westdisk: " << quote(target.string()) << " exists; not replaced (use --overwrite or --keep-old)\n";
          conflict = true;
        }
      }
    }
    jobs.push_back(job);
  }
  if (conflict) return kFailed;

  size_t written = 0;
  size_t kept = 0;
  for (size_t n = 0; n < jobs.size(); ++n) {
    const Job& job = jobs[n];
    if (!entry_usable(*set, job.index)) {
      err << "westdisk: member " << job.index << ": its table entry points outside the data\n";
      failed = true;
      continue;
    }
    if (job.keep) {
      if (!options.quiet) err << "westdisk: keeping " << quote((out_dir / job.name).string()) << "\n";
      ++kept;
      continue;
    }
    const fs::path target = out_dir / job.name;
    try {
      std::optional<westdisk::OutputFile> file;
      if (!job.name.empty()) {
        // A file that appeared since the look above is not replaced either.
        if (!options.overwrite && platform::host::entry_at(target.string()) != platform::host::Entry::kNone) {
          err << "westdisk: " << quote(target.string()) << " exists; not replaced (use --overwrite or --keep-old)\n";
          failed = true;
          continue;
        }
        file.emplace(out_dir);
      }
      int write_error = 0;
      const MemberCheck check = read_member(*set, job.index, [&](const uint8_t* bytes, size_t size) {
        if (!file) return false;
        if (file->write(bytes, size)) return true;
        write_error = errno;
        return false;
      });
      if (!options.quiet && check.problems.empty()) {
        err << "westdisk: extracting member " << job.index << " (" << n + 1 << " of " << jobs.size()
            << "): " << job.name << " (" << plural(check.head.header.unpacked_size, "byte", "bytes") << ")\n";
      }
      if (write_error != 0) {
        err << "westdisk: " << file_error("cannot write", target.string(), write_error) << "\n";
        failed = true;
      } else if (!check.problems.empty()) {
        for (const std::string& problem : check.problems) {
          err << "westdisk: " << member_label(job.index, check.head) << ": " << problem << "\n";
        }
        err << "westdisk: member " << job.index << " not extracted\n";
        failed = true;
      } else {
        file->commit(target);
        ++written;
      }
    } catch (const std::system_error& failure) {
      err << "westdisk: " << failure.what() << "\n";
      failed = true;
    }
  }
  out << "extracted " << written << " of " << plural(jobs.size(), "member", "members") << " into " << out_dir.string();
  if (kept) out << "; kept " << plural(kept, "existing file", "existing files");
  out << "\n";
  return failed ? kFailed : 0;
}

// ---- check ----

int check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  const std::vector<std::string> operands = parse_command(args, "check", options);
  if (operands.empty()) throw UsageError("check needs DISK_DIR");
  if (operands.size() > 1) throw UsageError("check takes one DISK_DIR; extra operand " + quote(operands[1]));
  const auto set = open_set(operands[0], err);
  if (!set) return kFailed;

  std::vector<std::string> problems = set->layout.problems;
  const size_t count = set->layout.members.size();
  size_t members = 0;
  for (size_t i = 0; i < count; ++i) {
    if (set->layout.members[i].is_placeholder()) continue;
    ++members;
    if (!entry_usable(*set, i)) continue;  // the layout's problems name it already
    if (!options.quiet) err << "westdisk: checking member " << i << " of " << count << "\n";
    const MemberCheck member = read_member(*set, i, nullptr);
    for (const std::string& problem : member.problems) problems.push_back(member_label(i, member.head) + ": " + problem);
  }

  for (const std::string& problem : problems) out << problem << "\n";
  if (problems.empty()) {
    out << "no damage found: " << plural(set->image.disks.size(), "disk", "disks") << ", "
        << plural(members, "member", "members") << "\n";
    return 0;
  }
  out << plural(problems.size(), "problem", "problems") << " found\n";
  return kFailed;
}

}  // namespace

int westdisk_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return tool_options::run_tool("westdisk", kUsage, args, out, err,
                                [&](const std::string& command, const std::vector<std::string>& rest) {
                                  if (command == "help") throw HelpAsked{};
                                  if (command == "pack") return pack(rest, out, err);
                                  if (command == "list") return list(rest, out, err);
                                  if (command == "extract") return extract(rest, out, err);
                                  if (command == "check") return check(rest, out, err);
                                  throw UsageError("unknown command " + quote(command));
                                });
}
