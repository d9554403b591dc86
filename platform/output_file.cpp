/*
 * Collects bytes in a temporary file that takes the target's name only at the end of commit, after
 * writing, flushing and closing have succeeded. The first write error is kept in write_error_ and
 * fails each later write and the commit. Without a completed commit, the destructor removes the
 * temporary file.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/host.h"

namespace platform {

namespace {

std::function<int(OutputStep)>& output_fault() {
  static std::function<int(OutputStep)> fault;
  return fault;
}

// The errno that a test makes the step fail with, or 0.
int injected(OutputStep step) {
  const auto& fault = output_fault();
  return fault ? fault(step) : 0;
}

[[noreturn]] void fail(int error, const std::string& what, const std::string& target) {
  throw std::system_error(error, std::generic_category(), what + " '" + target + "'");
}

}  // namespace

void set_output_fault(std::function<int(OutputStep)> fault) { output_fault() = std::move(fault); }

OutputFile::OutputFile(const std::string& folder) {
  fd_ = host::create_unique_file(folder, ".partial-", path_);
  if (fd_ < 0) fail(errno, "cannot create a file in", folder);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_) unlink(path_.c_str());
}

bool OutputFile::write_out() {
  if (write_error_ == 0 && !buffer_.empty()) {
    write_error_ = injected(OutputStep::kWrite);
    // Cleared so that a failure that sets no errno is seen as 0 and recorded as EIO; write_error_
    // must be nonzero after any failure.
    errno = 0;
    if (write_error_ == 0 && !host::write_all(fd_, buffer_)) write_error_ = errno != 0 ? errno : EIO;
  }
  buffer_.clear();
  if (write_error_ != 0) errno = write_error_;
  return write_error_ == 0;
}

bool OutputFile::write(const uint8_t* bytes, size_t count) {
  if (write_error_ != 0) {
    errno = write_error_;
    return false;
  }
  buffer_.append(reinterpret_cast<const char*>(bytes), count);
  constexpr size_t kWriteOutBytes = size_t{1} << 16;
  // 65535 buffered bytes stay in memory, one more writes them out. Success may therefore mean only
  // buffered, with the error showing up in a later write or in commit.
  return buffer_.size() < kWriteOutBytes || write_out();
}

void OutputFile::commit(const std::string& target, AtTarget at_target) {
  if (!write_out()) fail(write_error_, "cannot write", target);
  int error = injected(OutputStep::kFlush);
  if (error == 0 && host::sync_file(fd_) != 0) error = errno;
  if (error != 0) fail(error, "cannot write", target);
  error = injected(OutputStep::kClose);
  if (close(fd_) != 0 && error == 0) error = errno;
  // Reset even when close failed, so the destructor doesn't close a descriptor number that may
  // since have been reused.
  fd_ = -1;
  if (error != 0) fail(error, "cannot write", target);
  const int placed = at_target == AtTarget::kReplace ? host::replace_file(path_, target)
                                                     : host::rename_if_free(path_, target);
  if (placed != 0) fail(errno, "cannot create", target);
  committed_ = true;
}

}  // namespace platform
