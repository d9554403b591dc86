// westdisk extract: members into files of a folder, or onto standard
// output.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "platform/host.h"
#include "platform/letter_case.h"
#include "platform/output_file.h"
#include "tools/command_line.h"
#include "tools/westdisk_files.h"
#include "tools/westdisk_set.h"

namespace fs = std::filesystem;
using tool_options::file_error;
using tool_options::quote;
using tool_options::UsageError;

namespace westdisk {

namespace {

// The members that the MEMBER operands choose, each once, in the order
// asked; all members when there are none. Problems go to err.
std::vector<size_t> chosen_members(const OpenSet& set, const std::vector<std::string>& wanted,
                                   std::ostream& err, bool& failed) {
  const size_t count = set.layout.members.size();
  std::vector<size_t> chosen;
  // The set turns repeats away while the vector keeps the order asked: if member 5 matches *.apd,
  // then "5 *.apd" puts it first and does not take it again.
  std::set<size_t> seen;
  auto take = [&](size_t index) {
    if (seen.insert(index).second) chosen.push_back(index);
  };
  if (wanted.empty()) {
    for (size_t i = 0; i < count; ++i) {
      // Placeholders are passed over silently here, whereas asking for one by its index is an
      // error.
      if (!set.layout.members[i].is_placeholder()) take(i);
    }
    return chosen;
  }
  // Names are worked out once for all words. A member whose header can't be read or whose name is
  // not usable stays nullopt, and only its index can choose it.
  std::vector<std::optional<std::string>> names(count);
  for (size_t i = 0; i < count; ++i) {
    if (const auto head = member_head(set, i)) names[i] = usable_name(*head);
  }
  for (const std::string& word : wanted) {
    // A number is taken as an index and never tried as a name. A wrong word sets failed but does
    // not stop the others from being looked up.
    if (const auto index = parse_number(word)) {
      // Indexes start at 0, so in a set of 43 members 42 is the last. The test comes before the
      // cast to size_t below.
      if (*index >= count) {
        err << "westdisk: there is no member " << *index << "; the set has "
            << plural(count, "member", "members") << "\n";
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
        // Set even if take finds the member already chosen, so that an overlapping pattern is not
        // reported as matching nothing.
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

int extract_to_stdout(const OpenSet& set, const std::vector<size_t>& chosen, const Options& options,
                      bool failed, std::ostream& out, std::ostream& err) {
  for (size_t index : chosen) {
    // Bytes go out while the member is still being read, so part of a damaged member may already
    // be written when its problems are known. The messages and the exit status tell the reader.
    const MemberCheck check = read_member(set, index, [&out](const uint8_t* bytes, size_t size) {
      out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
      return static_cast<bool>(out);
    });
    for (const std::string& problem : check.problems) {
      err << "westdisk: " << set.folder.string() << ": " << check.label << ": " << problem << "\n";
    }
    if (!check.problems.empty()) failed = true;
    // Names go to err because out carries the members' bytes.
    if (options.verbose && check.problems.empty())
      err << usable_name(check.head).value_or(check.label) << "\n";
  }
  // Writes may still sit in the buffer, and only after a flush does the stream's state speak for
  // all of them.
  out.flush();
  if (!out) {
    err << "westdisk: write error on standard output\n";
    failed = true;
  }
  return failed ? kFailed : 0;
}

// One member to unpack, as the look before any work found it.
struct Job {
  size_t index;
  std::string name;     // as created; empty when it has none to use
  std::string label;    // as damage lines begin
  std::string refusal;  // why its name is not used here
  bool keep = false;    // --keep-old and a file is there
};

// Why a name that the set allows is not used on this host, or "".
std::string host_refusal(const std::string& name) {
  // The set's own rules allow the name, but on this host it would reach a device instead of making
  // a file.
  if (platform::host::is_device_name(name)) return "stored name refused: name is a device on this system";
  return "";
}

// Looks at every target first: without --overwrite or --keep-old an
// existing one stops the run before anything changes, and so do two
// members that would make the same file. Problems go to err.
std::vector<Job> plan_jobs(const OpenSet& set, const std::vector<size_t>& chosen, const fs::path& out_dir,
                           const Options& options, std::ostream& err, bool& refused) {
  std::vector<Job> jobs;
  std::map<std::string, size_t> first_with_name;  // upper-cased, as DOS and Windows see names
  for (size_t index : chosen) {
    // Each chosen member gets a job, even one without a usable name, so the totals count it. The
    // reference holds only until the next emplace_back.
    Job& job = jobs.emplace_back(Job{index, "", "", "", false});
    const auto head = member_head(set, index);
    if (!head || !usable_name(*head)) continue;  // reported when it is read
    job.name = *usable_name(*head);
    job.label = member_label(index, *head);
    job.refusal = host_refusal(job.name);
    // A refused name fails its own member later and leaves refused alone, so the others are still
    // extracted.
    if (!job.refusal.empty()) continue;
    std::string folded = job.name;
    for (char& c : folded) c = platform::ascii_upper(c);
    // Names that differ only in case clash: "West.spg" and "WEST.SPG" both fold to "WEST.SPG".
    // emplace keeps the first entry, so a third such member is also reported against the first.
    const auto [first, is_new] = first_with_name.emplace(folded, index);
    if (!is_new) {
      err << "westdisk: members " << first->second << " and " << index << " have the same name \"" << job.name
          << "\"\n";
      refused = true;
    }
    const fs::path target = out_dir / job.name;
    const platform::host::Entry entry = platform::host::entry_at(target.string());
    if (entry == platform::host::Entry::kNone) continue;
    // Tested before the options because neither --overwrite nor --keep-old helps against a folder.
    // The loop goes on after a refusal, so one run lists every conflict.
    if (entry == platform::host::Entry::kDirectory) {
      err << "westdisk: cannot replace " << quote(target.string()) << ": " << std::strerror(EISDIR) << "\n";
      refused = true;
    } else if (options.keep_old) {
      job.keep = true;
    } else if (!options.overwrite) {
      err << "westdisk: " << quote(target.string())
          << " exists; not replaced (use --overwrite or --keep-old)\n";
      refused = true;
    }
  }
  return jobs;
}

// kKept is not a failure. The kFailed here is scoped to the enum and is not the exit status of the
// same name.
enum class Outcome { kWritten, kKept, kFailed };

// Unpacks one member into its file; kKept when, with --keep-old, a file
// took the name meanwhile. A failure is said on err.
Outcome extract_job(const OpenSet& set, const Job& job, const fs::path& out_dir, const Options& options,
                    std::ostream& err) {
  const fs::path target = out_dir / job.name;
  const auto not_extracted = [&](const std::string& label, const std::vector<std::string>& problems) {
    for (const std::string& problem : problems) {
      err << "westdisk: " << set.folder.string() << ": " << label << ": " << problem << "\n";
    }
    err << "westdisk: member " << job.index << " not extracted\n";
    return Outcome::kFailed;
  };
  if (!job.refusal.empty()) return not_extracted(job.label, {job.refusal});
  try {
    std::optional<platform::OutputFile> file;
    // A job without a name gets no file but still goes through read_member, which says what is
    // wrong with it.
    if (!job.name.empty()) file.emplace(out_dir.string());
    int write_error = 0;
    const MemberCheck check = read_member(set, job.index, [&](const uint8_t* bytes, size_t size) {
      if (!file) return false;
      if (file->write(bytes, size)) return true;
      // errno is saved at once, before another call can change it. A nonzero value tells a host
      // write error from damage in the set, and is therefore looked at before the member's
      // problems.
      write_error = errno;
      return false;
    });
    if (write_error != 0) {
      err << "westdisk: " << file_error("cannot write", target.string(), write_error) << "\n";
      return Outcome::kFailed;
    }
    if (!check.problems.empty()) return not_extracted(check.label, check.problems);
    using AtTarget = platform::OutputFile::AtTarget;
    // Reached only with a whole member; the returns above drop the file without giving it the
    // target's name. With kKeep, a file that has appeared since the planning makes this throw
    // file_exists, handled below.
    file->commit(target.string(), options.overwrite ? AtTarget::kReplace : AtTarget::kKeep);
    return Outcome::kWritten;
  } catch (const std::system_error& failure) {
    if (failure.code() == std::errc::file_exists && options.keep_old) return Outcome::kKept;
    if (failure.code() == std::errc::file_exists) {
      err << "westdisk: " << quote(target.string())
          << " appeared while its member was unpacked; not replaced (use --overwrite)\n";
    } else {
      err << "westdisk: " << failure.what() << "\n";
    }
    return Outcome::kFailed;
  }
}

// The folder that extract writes into, made when the option names a
// missing one; nullopt when it cannot be made (said on err).
std::optional<fs::path> output_folder(const Options& options, std::ostream& err) {
  // Without a directory option the current folder is used and nothing is created.
  if (!options.directory) return fs::path(".");
  const fs::path folder = *options.directory;
  std::error_code error;
  // Missing parents are made too, and a folder that is already there is no error. The error_code
  // form reports a failure here instead of throwing.
  fs::create_directories(folder, error);
  if (error) {
    err << "westdisk: " << file_error("cannot create directory", folder.string(), error.value()) << "\n";
    return std::nullopt;
  }
  return folder;
}

// Runs before the set is opened, so a wrong command line is answered without reading any disk.
void check_options(const Options& options, const std::vector<std::string>& operands) {
  if (options.overwrite && options.keep_old)
    throw UsageError("--overwrite and --keep-old exclude each other");
  if (options.to_stdout && (options.overwrite || options.keep_old || options.directory)) {
    throw UsageError("--stdout writes no files; --overwrite, --keep-old and --directory do not go with it");
  }
  if (operands.empty()) throw UsageError("extract needs DISK_DIR");
  // Extracting to files takes every member when none is named; standard output requires an
  // explicit choice.
  if (options.to_stdout && operands.size() < 2)
    throw UsageError("extract --stdout needs DISK_DIR and a MEMBER");
}

}  // namespace

int extract(const std::vector<std::string>& args, const Options& defaults, std::ostream& out,
            std::ostream& err) {
  Options options = defaults;
  const std::vector<std::string> operands = parse_command(args, "extract", options);
  check_options(options, operands);
  const auto set = open_set(operands[0], err);
  if (!set) return kFailed;
  // Damage to the set makes the exit status a failure but does not keep the usable members from
  // being extracted.
  bool failed = report_set_damage(*set, err) != 0;
  const std::vector<size_t> chosen =
      chosen_members(*set, std::vector<std::string>(operands.begin() + 1, operands.end()), err, failed);
  if (options.to_stdout) return extract_to_stdout(*set, chosen, options, failed, out, err);

  // failed lets the run go on with the other members, while refused stops it before the first one
  // is unpacked.
  bool refused = false;
  const auto out_dir = output_folder(options, err);
  const std::vector<Job> jobs =
      out_dir ? plan_jobs(*set, chosen, *out_dir, options, err, refused) : std::vector<Job>();
  if (!out_dir || refused) {
    err << "westdisk: nothing extracted\n";
    return kFailed;
  }

  size_t written = 0;
  Progress progress(err, options, "extracting member", jobs.size());
  for (size_t n = 0; n < jobs.size(); ++n) {
    progress.at(n + 1);
    const Job& job = jobs[n];
    if (!entry_usable(*set, job.index)) {  // the set's damage names it
      err << "westdisk: member " << job.index << " not extracted\n";
      failed = true;
      continue;
    }
    // A kept member is not read at all, so damage inside it goes unreported in this run.
    const Outcome outcome = job.keep ? Outcome::kKept : extract_job(*set, job, *out_dir, options, err);
    if (outcome == Outcome::kFailed) {
      failed = true;
    } else if (options.verbose) {
      out << (outcome == Outcome::kKept ? "kept " : "") << job.name << "\n";
    }
    if (outcome == Outcome::kWritten) ++written;
  }
  // Kept members count in the total but not as written: of 5 jobs with 3 written, 1 kept and 1
  // failed, this says "extracted 3 of 5 members". With every job written or kept and no earlier
  // problem, no summary appears.
  if (failed) {
    err << "westdisk: "
        << (written == 0
                ? "nothing extracted"
                : "extracted " + std::to_string(written) + " of " + plural(jobs.size(), "member", "members"))
        << "\n";
  }
  return failed ? kFailed : 0;
}

}  // namespace westdisk
