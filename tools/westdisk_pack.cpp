// westdisk pack: files into a disk set.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "archive/lzhuf_encoder.h"
#include "platform/host.h"
#include "platform/host_files.h"
#include "platform/letter_case.h"
#include "tools/command_line.h"
#include "tools/westdisk_files.h"
#include "tools/westdisk_set.h"

namespace fs = std::filesystem;
using tool_options::file_error;
using tool_options::quote;
using tool_options::UsageError;

namespace westdisk {

namespace {

// The largest file a member holds: its size is a 32-bit field, and the
// packer takes up to 4 GiB - 8 KiB.
constexpr uint64_t kMaxMemberBytes = 0xFFFFFFFFull - 8192;

// A FILE of the command line, looked at before any work.
struct PackInput {
  std::string path;    // as given; "-" for a placeholder
  std::string stored;  // its name as stored
  uint64_t size = 0;
  bool placeholder() const { return path == "-"; }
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
      const auto got = ::read(fd_, into, static_cast<unsigned>(size));
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) throw std::runtime_error(file_error("cannot read", path_, errno));
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
};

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
      if (wrote < 0)
        throw std::runtime_error(std::string("cannot write the packed members: ") + std::strerror(errno));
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

// What stops a FILE's name from being stored, or nullopt; warnings go to
// err. input.stored is set when the name can be stored.
std::optional<std::string> unusable_name(PackInput& input, const Options& options, std::ostream& err) {
  const std::string name = fs::path(input.path).filename().string();
  const std::optional<std::string> stored = stored_name_of(name);
  if (!stored)
    return "cannot store " + quote(input.path) + ": its name has characters that the PC character set lacks";
  const std::string as = "cannot store " + quote(input.path) + " as \"" + utf8_name(*stored) + "\": ";
  const packed_file::NameCheck check = packed_file::check_name(*stored);
  if (check != packed_file::NameCheck::kAllowed) return as + packed_file::describe(check);
  if (!is_dos_name(*stored)) {
    if (options.strict) return as + "not a DOS 8.3 name (--strict)";
    err << "westdisk: warning: \"" << name
        << "\" is not a DOS 8.3 name; DOS programs may not find the file under it\n";
  }
  input.stored = *stored;
  return std::nullopt;
}

// Looks at every FILE and its name before the long work, so that each bad
// one is reported and stops the run; then at the set they make.
bool inputs_usable(std::vector<PackInput>& inputs, const Options& options, std::ostream& err) {
  bool usable = true;
  std::map<std::string, size_t> first_with_name;  // names upper-cased, as DOS sees them
  std::vector<std::optional<std::string>> names;
  for (size_t i = 0; i < inputs.size(); ++i) {
    PackInput& input = inputs[i];
    names.emplace_back();
    if (input.placeholder()) continue;
    std::optional<std::string> problem = unusable_input(input.path, input.size);
    if (!problem) problem = unusable_name(input, options, err);
    if (!problem) {
      std::string folded = input.stored;
      for (char& c : folded) c = platform::ascii_upper(c);
      const auto [first, is_new] = first_with_name.emplace(folded, i);
      if (!is_new) {
        problem = "cannot store " + quote(input.path) + " as \"" + utf8_name(input.stored) + "\": member " +
                  std::to_string(first->second) + " has that name already";
      }
    }
    if (problem) {
      err << "westdisk: " << *problem << "\n";
      usable = false;
      continue;
    }
    names.back() = utf8_name(input.stored);
  }
  if (!usable) return false;
  if (const auto refusal = installer_refusal(names)) {
    err << "westdisk: " << (options.strict ? "" : "warning: ") << installer_line(refusal)
        << (options.strict ? " (--strict)\n" : "\n");
    return !options.strict;
  }
  return true;
}

uint32_t disk_bytes_of(const Options& options) {
  if (!options.disk_size) return kFloppyBytes;
  const auto value = parse_number(*options.disk_size);
  if (!value || *value == 0 || *value > 0xFFFFFFFFu) {
    throw UsageError("--disk-size wants a number of bytes from 1 to 4294967295, not " +
                     quote(*options.disk_size));
  }
  return static_cast<uint32_t>(*value);
}

// The members packed one after the other into a spill file, each header
// written once its stream is known.
struct PackedMembers {
  std::vector<std::optional<uint64_t>> sizes;  // nullopt for a placeholder
  uint64_t unpacked_total = 0;
  uint64_t packed_total = 0;
};

// Packs one FILE at spill offset start; returns the member's size there.
uint64_t pack_one(const PackInput& input, SpillFile& spill, uint64_t start, PackedMembers& packed) {
  InputFile file(input.path);
  const uint64_t stream_at = start + packed_file::kHeaderSize + input.stored.size();
  uint64_t stream_end = stream_at;
  lzhuf::StreamEncoder encoder([&](const uint8_t* bytes, size_t count) {
    spill.write_at(stream_end, bytes, count);
    stream_end += count;
  });
  std::vector<uint8_t> buffer(size_t{1} << 18);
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
  spill.write_at(start + sizeof head, reinterpret_cast<const uint8_t*>(input.stored.data()),
                 input.stored.size());
  packed.unpacked_total += encoder.input_bytes();
  packed.packed_total += header.packed_size;
  return stream_at + stream_bytes - start;
}

PackedMembers pack_all(const std::vector<PackInput>& inputs, SpillFile& spill, const Options& options,
                       std::ostream& out, std::ostream& err) {
  PackedMembers packed;
  Progress progress(err, options, "packing file", inputs.size());
  uint64_t at = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    progress.at(i + 1);
    if (inputs[i].placeholder()) {
      packed.sizes.emplace_back(std::nullopt);
      continue;
    }
    const uint64_t size = pack_one(inputs[i], spill, at, packed);
    if (options.verbose) out << i << " " << utf8_name(inputs[i].stored) << "\n";
    packed.sizes.emplace_back(size);
    at += size;
  }
  return packed;
}

void report_packed(const fs::path& out_dir, const DiskSetPlan& plan, const PackedMembers& packed,
                   std::ostream& out) {
  size_t placeholders = 0;
  for (const auto& size : packed.sizes) placeholders += size ? 0 : 1;
  out << out_dir.string() << ": " << plural(plan.data_sizes.size(), "disk", "disks") << ", "
      << plural(packed.sizes.size() - placeholders, "member", "members");
  if (placeholders) out << " and " << plural(placeholders, "placeholder", "placeholders");
  out << "; " << plural(packed.unpacked_total, "byte", "bytes") << " packed into "
      << plural(packed.packed_total, "byte", "bytes") << "\n";
}

}  // namespace

int pack(const std::vector<std::string>& args, const Options& defaults, std::ostream& out,
         std::ostream& err) {
  Options options = defaults;
  const std::vector<std::string> operands = parse_command(args, "pack", options);
  if (operands.size() < 2) throw UsageError("pack needs OUT_DIR and at least one FILE");
  const uint32_t disk_bytes = disk_bytes_of(options);
  const fs::path out_dir = operands[0];
  std::vector<PackInput> inputs;
  for (size_t i = 1; i < operands.size(); ++i) inputs.push_back({operands[i], "", 0});
  if (inputs.size() > static_cast<size_t>(kMaxMembers)) {
    err << "westdisk: " << inputs.size() << " files, but a disk set holds at most " << kMaxMembers
        << " members\n";
    return kFailed;
  }
  if (!inputs_usable(inputs, options, err)) return kFailed;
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
  try {
    SpillFile spill(out_dir);
    const PackedMembers packed = pack_all(inputs, spill, options, out, err);
    const DiskSetPlan plan = plan_disk_set(packed.sizes, disk_bytes);
    uint64_t from = 0;
    write_disk_set(out_dir, plan, [&](uint8_t* into, size_t count) {
      spill.read_at(from, into, count);
      from += count;
    });
    report_packed(out_dir, plan, packed, out);
  } catch (const std::exception& failure) {
    err << "westdisk: " << failure.what() << "\n";
    // A failed run leaves no folder that it made (remove takes only an empty one).
    if (made_out_dir) fs::remove(out_dir, error);
    return kFailed;
  }
  return 0;
}

}  // namespace westdisk
