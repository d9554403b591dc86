#include "tools/westdisk_command.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string_view>

#include "archive/disk_image.h"
#include "archive/lzhuf_decoder.h"
#include "archive/pack.h"
#include "archive/packed_file.h"
#include "platform/cp437.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "Usage: westdisk COMMAND ...\n"
    "\n"
    "  westdisk pack [--disk-size BYTES] [--quiet] OUT_DIR FILE...\n"
    "      Packs each FILE as one member, member i being the i-th FILE, under its\n"
    "      file name, and writes the disk set west.01, west.02, ... into OUT_DIR.\n"
    "      A FILE of \"-\" leaves its index to a placeholder that holds no member.\n"
    "      BYTES is the largest disk file (default 1457664, a 1.44 MB floppy).\n"
    "  westdisk list DISK_DIR\n"
    "      Lists every member: index, start disk and offset, packed and unpacked\n"
    "      size, stored name.\n"
    "  westdisk extract [--quiet] DISK_DIR OUT_DIR [INDEX...]\n"
    "      Unpacks the members with the given indexes, or all of them, into\n"
    "      OUT_DIR. Stored names that would reach outside OUT_DIR are refused.\n"
    "  westdisk check [--quiet] DISK_DIR\n"
    "      Reads every member through and reports damage.\n"
    "\n"
    "Progress goes to standard error. Exit status: 0 on success, 1 when\n"
    "something failed or damage was found, 2 for a wrong command line.\n";

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

struct UsageError {
  std::string message;
};

// A stored name (PC character set) as UTF-8 text for a terminal, control
// bytes shown as \xNN.
std::string shown(std::string_view name) {
  std::string text;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    } else if (byte >= 0x80) {
      platform::append_utf8(text, platform::cp437_to_unicode(byte));
    } else {
      text += c;
    }
  }
  return text;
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

std::vector<uint8_t> read_host_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

// Options shared by the commands, and the words that are not options.
struct CommandLine {
  std::vector<std::string> words;
  std::optional<std::string> disk_size;
  bool quiet = false;
};

CommandLine split_options(const std::vector<std::string>& args, bool takes_disk_size) {
  CommandLine line;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      line.words.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--quiet" || arg == "-q") {
      line.quiet = true;
    } else if (takes_disk_size && arg == "--disk-size") {
      if (i + 1 == args.size()) throw UsageError{"--disk-size needs a number of bytes"};
      line.disk_size = args[++i];
    } else if (takes_disk_size && arg.rfind("--disk-size=", 0) == 0) {
      line.disk_size = arg.substr(12);
    } else {
      throw UsageError{"unknown option " + arg};
    }
  }
  return line;
}

// ---- pack ----

int pack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const CommandLine line = split_options(args, true);
  if (line.words.size() < 2) throw UsageError{"pack needs OUT_DIR and at least one FILE"};
  uint32_t disk_bytes = kFloppyBytes;
  if (line.disk_size) {
    const auto value = parse_number(*line.disk_size);
    if (!value || *value == 0 || *value > 0xFFFFFFFFu) {
      throw UsageError{"--disk-size wants a number of bytes from 1 to 4294967295, not " + *line.disk_size};
    }
    disk_bytes = static_cast<uint32_t>(*value);
  }
  const fs::path out_dir = line.words[0];
  const std::vector<std::string> files(line.words.begin() + 1, line.words.end());
  if (files.size() > static_cast<size_t>(kMaxMembers)) {
    err << "westdisk: " << files.size() << " files, but a disk set holds at most " << kMaxMembers << " members\n";
    return kFailed;
  }

  // Every name first, so that a bad one stops the run before the long work.
  for (const std::string& file : files) {
    if (file == "-") continue;
    const std::string name = fs::path(file).filename().string();
    const packed_file::NameCheck check = packed_file::check_name(name);
    if (check != packed_file::NameCheck::kAllowed) {
      err << "westdisk: cannot store " << file << " as \"" << shown(name) << "\": " << packed_file::describe(check)
          << "\n";
      return kFailed;
    }
  }

  std::vector<std::optional<std::vector<uint8_t>>> members;
  uint64_t unpacked_total = 0;
  uint64_t packed_total = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i] == "-") {
      members.emplace_back(std::nullopt);
      continue;
    }
    const fs::path path = files[i];
    std::vector<uint8_t> data;
    try {
      data = read_host_file(path);
    } catch (const std::exception& error) {
      err << "westdisk: " << error.what() << "\n";
      return kFailed;
    }
    if (data.size() > 0xFFFFFFFFu) {
      err << "westdisk: " << files[i] << " is larger than a member can hold (4 GiB - 1)\n";
      return kFailed;
    }
    const std::string name = path.filename().string();
    if (!line.quiet) {
      err << "westdisk: packing member " << i << " (" << i + 1 << " of " << files.size() << "): " << name << " ("
          << data.size() << " bytes)\n";
    }
    members.emplace_back(pack_member(name, data));
    unpacked_total += data.size();
    packed_total += members.back()->size();
  }

  DiskSetImage image;
  try {
    image = build_disk_set(members, disk_bytes);
    write_disk_set(out_dir, image);
  } catch (const std::exception& error) {
    err << "westdisk: " << error.what() << "\n";
    return kFailed;
  }
  out << "wrote " << image.disks.size() << (image.disks.size() == 1 ? " disk" : " disks") << " to "
      << out_dir.string() << ": " << members.size() << " members, " << unpacked_total << " bytes packed into "
      << packed_total << "\n";
  return 0;
}

// ---- reading a set ----

struct OpenSet {
  DiskSetImage image;
  ParsedDiskSet layout;
};

std::optional<OpenSet> open_set(const fs::path& folder, std::ostream& err) {
  OpenSet set;
  try {
    set.image = read_disk_set(folder);
  } catch (const std::exception& error) {
    err << "westdisk: " << error.what() << "\n";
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

// What decoding one member found: its problems, one sentence each.
struct MemberCheck {
  packed_file::MemberHead head;
  std::vector<std::string> problems;
};

// Reads member index through, handing its output to sink (which may be
// empty to only count). Decoding stops once the stream has clearly run out.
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
  const lzhuf::DecodeResult result =
      decoder.decode(source, header.packed_size, header.unpacked_size, until_data_ends, true);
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

int list(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const CommandLine line = split_options(args, false);
  if (line.words.size() != 1) throw UsageError{"list needs DISK_DIR"};
  const auto set = open_set(line.words[0], err);
  if (!set) return kFailed;
  for (const std::string& problem : set->layout.problems) err << "westdisk: " << problem << "\n";
  bool damaged = !set->layout.problems.empty();

  out << "index  disk   offset     packed   unpacked  name\n";
  for (size_t i = 0; i < set->layout.members.size(); ++i) {
    const MemberEntry& entry = set->layout.members[i];
    out << std::setw(5) << i << "  ";
    if (entry.is_placeholder()) {
      out << "   -        -          -          -  (placeholder)\n";
      continue;
    }
    out << std::setw(4) << entry.start_disk << " " << std::setw(8) << entry.start_offset << "  ";
    if (!entry_usable(*set, i)) {
      out << "         -          -  (outside the data)\n";
      damaged = true;
      continue;
    }
    DiskSetCursor cursor(set->image, set->layout, entry);
    const packed_file::MemberHead head = packed_file::read_member_head(source_of(cursor));
    if (cursor.ran_out()) {
      out << "         -          -  (header cut short)\n";
      damaged = true;
      continue;
    }
    const packed_file::Header& header = head.header;
    out << std::setw(9) << (header.unpacked_size == 0 ? 0 : header.packed_size) << "  " << std::setw(9)
        << header.unpacked_size << "  ";
    if (head.name_check == packed_file::NameCheck::kBadLength) {
      out << "(name length " << header.name_length << ")\n";
      damaged = true;
    } else {
      out << shown(std::string_view(head.name, header.name_length)) << "\n";
    }
  }
  return damaged ? kFailed : 0;
}

// ---- extract ----

int extract(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const CommandLine line = split_options(args, false);
  if (line.words.size() < 2) throw UsageError{"extract needs DISK_DIR and OUT_DIR"};
  const auto set = open_set(line.words[0], err);
  if (!set) return kFailed;
  const fs::path out_dir = line.words[1];
  const size_t count = set->layout.members.size();

  std::vector<size_t> wanted;
  for (size_t w = 2; w < line.words.size(); ++w) {
    const auto index = parse_number(line.words[w]);
    if (!index) throw UsageError{"not a member index: " + line.words[w]};
    if (*index >= count) {
      err << "westdisk: there is no member " << *index << "; the set has " << count << "\n";
      return kFailed;
    }
    if (set->layout.members[*index].is_placeholder()) {
      err << "westdisk: member " << *index << " is a placeholder and holds no file\n";
      return kFailed;
    }
    wanted.push_back(static_cast<size_t>(*index));
  }
  if (line.words.size() == 2) {
    for (size_t i = 0; i < count; ++i) {
      if (!set->layout.members[i].is_placeholder()) wanted.push_back(i);
    }
  }

  std::error_code error;
  fs::create_directories(out_dir, error);
  if (error) {
    err << "westdisk: cannot create " << out_dir.string() << ": " << error.message() << "\n";
    return kFailed;
  }

  int status = 0;
  size_t written = 0;
  for (size_t n = 0; n < wanted.size(); ++n) {
    const size_t index = wanted[n];
    if (!entry_usable(*set, index)) {
      err << "westdisk: member " << index << ": its table entry points outside the data\n";
      status = kFailed;
      continue;
    }
    // The name is read and judged before any file is made.
    DiskSetCursor peek(set->image, set->layout, set->layout.members[index]);
    const packed_file::MemberHead head = packed_file::read_member_head(source_of(peek));
    if (head.name_check != packed_file::NameCheck::kAllowed) {
      err << "westdisk: member " << index << ": stored name refused: " << packed_file::describe(head.name_check)
          << "\n";
      status = kFailed;
      continue;
    }
    const std::string name(head.name, head.header.name_length);
    const fs::path target = out_dir / name;
    if (!line.quiet) {
      err << "westdisk: extracting member " << index << " (" << n + 1 << " of " << wanted.size() << "): "
          << shown(name) << " (" << head.header.unpacked_size << " bytes)\n";
    }
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    if (!file) {
      err << "westdisk: cannot create " << target.string() << "\n";
      status = kFailed;
      continue;
    }
    const MemberCheck check = read_member(*set, index, [&file](const uint8_t* bytes, size_t size) {
      file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
      return static_cast<bool>(file);
    });
    file.close();
    if (!file) {
      err << "westdisk: cannot write " << target.string() << "\n";
      status = kFailed;
    } else if (!check.problems.empty()) {
      for (const std::string& problem : check.problems) {
        err << "westdisk: member " << index << " (" << shown(name) << "): " << problem << "\n";
      }
      fs::remove(target, error);
      err << "westdisk: member " << index << " not extracted\n";
      status = kFailed;
    } else {
      ++written;
    }
  }
  out << "extracted " << written << " of " << wanted.size() << " members into " << out_dir.string() << "\n";
  return status;
}

// ---- check ----

int check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const CommandLine line = split_options(args, false);
  if (line.words.size() != 1) throw UsageError{"check needs DISK_DIR"};
  const auto set = open_set(line.words[0], err);
  if (!set) return kFailed;

  std::vector<std::string> problems = set->layout.problems;
  const size_t count = set->layout.members.size();
  size_t members = 0;
  for (size_t i = 0; i < count; ++i) {
    if (set->layout.members[i].is_placeholder()) continue;
    ++members;
    if (!entry_usable(*set, i)) continue;  // the layout's problems name it already
    if (!line.quiet) err << "westdisk: checking member " << i << " of " << count << "\n";
    const MemberCheck member = read_member(*set, i, nullptr);
    const std::string what = "member " + std::to_string(i) +
                             (member.head.name_check == packed_file::NameCheck::kBadLength
                                  ? std::string()
                                  : " (" + shown(std::string_view(member.head.name, member.head.header.name_length)) + ")");
    for (const std::string& problem : member.problems) problems.push_back(what + ": " + problem);
  }

  for (const std::string& problem : problems) out << problem << "\n";
  if (problems.empty()) {
    out << "no damage found: " << set->image.disks.size() << (set->image.disks.size() == 1 ? " disk, " : " disks, ")
        << members << " members\n";
    return 0;
  }
  out << problems.size() << (problems.size() == 1 ? " problem" : " problems") << " found\n";
  return kFailed;
}

}  // namespace

int westdisk_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return kUsageError;
  }
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      out << kUsage;
      return 0;
    }
  }
  try {
    if (command == "help") {
      out << kUsage;
      return 0;
    }
    if (command == "pack") return pack(rest, out, err);
    if (command == "list") return list(rest, out, err);
    if (command == "extract") return extract(rest, out, err);
    if (command == "check") return check(rest, out, err);
    throw UsageError{"unknown command " + command};
  } catch (const UsageError& usage) {
    err << "westdisk: " << usage.message << "\n"
        << "Try 'westdisk --help'.\n";
    return kUsageError;
  } catch (const std::exception& error) {
    err << "westdisk: " << error.what() << "\n";
    return kFailed;
  }
}
