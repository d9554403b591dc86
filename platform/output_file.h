#pragma once
// A file that appears under its name only when it is whole: made in its
// folder under a temporary name, written, flushed to disk and closed, each
// step checked, and only then renamed into place. Until then nothing at the
// name changes, and a file given up is removed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class OutputFile {
 public:
  // Throws std::system_error naming the folder when no file can be made.
  explicit OutputFile(const std::string& folder);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False (with errno set) when a write fails; later writes do nothing.
  bool write(const uint8_t* bytes, size_t count);

  // What commit does with a file already at the target name.
  enum class AtTarget {
    kReplace,  // replaced (a link is replaced, never followed)
    kKeep,     // kept: the commit fails with EEXIST and the file goes
  };
  // Writes out, flushes to disk, closes and renames the file to target.
  // Throws std::system_error with the failed step's errno.
  void commit(const std::string& target, AtTarget at_target = AtTarget::kReplace);
  const std::string& temporary_path() const { return path_; }

 private:
  bool write_out();

  std::string path_;
  int fd_ = -1;
  int write_error_ = 0;
  std::string buffer_;
  bool committed_ = false;
};

// The steps of an OutputFile that the disk can fail.
enum class OutputStep { kWrite, kFlush, kClose };
// Makes the steps of every OutputFile ask fault first: an errno it gives
// fails that step as a full or failing disk would; 0 lets the step run. For
// tests; an empty function ends the faults.
void set_output_fault(std::function<int(OutputStep)> fault);

}  // namespace platform
