#include "tools/airportdb/output_set.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/host.h"
#include "tools/command_line.h"

namespace airportdb {

namespace {

namespace fs = std::filesystem;
using tool_options::quote;

OutputFault& output_fault() {
  static OutputFault fault;
  return fault;
}

// The errno value injected for a step, 0 for none.
int injected(OutputStep step, const std::string& name) {
  const OutputFault& fault = output_fault();
  return fault ? fault(step, name) : 0;
}

// Whether a step failed, its own call or by an injected fault; errno says why.
bool failed(OutputStep step, const std::string& name, bool call_failed) {
  if (const int error = injected(step, name)) {
    errno = error;
    return true;
  }
  return call_failed;
}

// One output on its way: its temporary file, and where its previous file
// is kept until the set is in place.
struct Pending {
  const Output* output;
  fs::path target, temporary;
  std::optional<fs::path> previous;  // a second name of the file it replaces
  bool in_place = false;
};

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Removes what is left of a set that did not go into place.
class PendingSet {
 public:
  std::vector<Pending> files;
  bool done = false;
  ~PendingSet() {
    for (const Pending& file : files) {
      if (!done) remove_quietly(file.temporary);
      // A previous file that could not be put back stays under its second
      // name rather than be lost.
      if (file.previous && (done || !file.in_place)) remove_quietly(*file.previous);
    }
  }
};

std::string unchanged(const fs::path& folder) {
  return "; the files in " + quote(folder.string()) + " are as they were";
}

void write_temporary(const fs::path& folder, Pending& file) {
  std::string temporary;
  const int fd = platform::host::create_unique_file(folder.string(), ".airportdb-", temporary);
  if (fd < 0) {
    throw OutputError(tool_options::file_error("cannot create a file in", folder.string(), errno) +
                      unchanged(folder));
  }
  file.temporary = temporary;
  const std::string& name = file.output->name;
  const std::string& bytes = file.output->bytes;
  bool ok = !failed(OutputStep::kWrite, name, !platform::host::write_all(fd, bytes));
  ok = ok && !failed(OutputStep::kFlush, name, platform::host::sync_file(fd) != 0);
  int error = errno;
  const bool close_failed = failed(OutputStep::kClose, name, ::close(fd) != 0);
  if (ok && close_failed) {
    ok = false;
    error = errno;
  }
  if (!ok)
    throw OutputError(tool_options::file_error("cannot write", file.target.string(), error) +
                      unchanged(folder));
}

// Keeps the file at the target under a second name, so that a failed set
// can put it back.
void keep_previous(const fs::path& folder, Pending& file) {
  std::error_code error;
  if (fs::symlink_status(file.target, error).type() == fs::file_type::not_found) return;
  fs::path previous = file.temporary;
  previous += "-previous";
  fs::create_hard_link(file.target, previous, error);
  if (error) {
    throw OutputError("cannot keep the previous " + quote(file.target.string()) +
                      " while replacing it: " + error.message() + unchanged(folder));
  }
  file.previous = previous;
}

// Puts the previous files back; what it could not put back is said in the
// message's last part.
std::string put_back(const fs::path& folder, PendingSet& set) {
  std::string kept;
  for (Pending& file : set.files) {
    if (!file.in_place) continue;
    if (!file.previous) {
      remove_quietly(file.target);
    } else if (platform::host::replace_file(file.previous->string(), file.target.string()) == 0) {
      file.previous.reset();
    } else {
      kept += "; the previous " + file.output->name + " is kept as " + quote(file.previous->string());
    }
  }
  return kept.empty() ? unchanged(folder) : kept;
}

}  // namespace

void set_output_fault(OutputFault fault) { output_fault() = std::move(fault); }

void check_output_names(const fs::path& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const fs::path path = folder / name;
    std::error_code error;
    const fs::file_type type = fs::symlink_status(path, error).type();
    if (type == fs::file_type::not_found || type == fs::file_type::regular || type == fs::file_type::symlink)
      continue;
    const char* what = type == fs::file_type::directory ? "a folder"
                       : type == fs::file_type::fifo    ? "a FIFO"
                       : type == fs::file_type::socket  ? "a socket"
                                                        : "a device";
    throw OutputError(quote(path.string()) + " is " + what + ", not a file; nothing written");
  }
}

void write_output_set(const fs::path& folder, const std::vector<Output>& outputs) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw OutputError("cannot create the folder " + quote(folder.string()) + ": " + error.message());
  std::vector<std::string> names;
  for (const Output& output : outputs) names.push_back(output.name);
  check_output_names(folder, names);

  PendingSet set;
  for (const Output& output : outputs) set.files.push_back({&output, folder / output.name, {}, {}});
  for (Pending& file : set.files) write_temporary(folder, file);
  for (Pending& file : set.files) keep_previous(folder, file);
  for (Pending& file : set.files) {
    // An injected fault stands for a rename that did not happen.
    int rename_error = injected(OutputStep::kRename, file.output->name);
    if (rename_error == 0 &&
        platform::host::replace_file(file.temporary.string(), file.target.string()) != 0) {
      rename_error = errno;
    }
    if (rename_error != 0) {
      const std::string left = put_back(folder, set);
      throw OutputError(tool_options::file_error("cannot put in place", file.target.string(), rename_error) +
                        left);
    }
    file.in_place = true;
  }
  set.done = true;
  if (platform::host::sync_folder(folder.string()) != 0) {
    throw OutputError(tool_options::file_error("cannot sync the folder", folder.string(), errno) +
                      "; the new files are in place but may not be on the disk yet");
  }
}

}  // namespace airportdb
