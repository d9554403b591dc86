#pragma once
// The files a build writes, put in place together: each is written whole
// to a temporary file in the output folder, flushed to the disk and closed,
// every step checked; only when all are whole are they renamed over their
// names, and should a rename fail, the names already replaced get their
// previous files back. A failed build thus leaves the previous set exactly
// as it was. A link at an output name is replaced, never written through; a
// folder, FIFO, device or socket there is refused before anything is
// written, so that nothing waits on it.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace airportdb {

class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Output {
  std::string name;  // "USA.LUP"
  std::string bytes;
};

// Throws OutputError when a name in the folder holds something other than
// a file or a link. A folder that does not exist yet holds nothing.
void check_output_names(const std::filesystem::path& folder, const std::vector<std::string>& names);

// Makes the folder when it is missing and puts the outputs in place, in
// their order. Throws OutputError naming the file and the reason.
void write_output_set(const std::filesystem::path& folder, const std::vector<Output>& outputs);

// The steps at which a fault can be injected, for tests: the hook gets the
// step and the output's name and returns an errno value to fail it with,
// or 0. None is set outside tests.
enum class OutputStep { kWrite, kFlush, kClose, kRename };
using OutputFault = std::function<int(OutputStep step, const std::string& name)>;
void set_output_fault(OutputFault fault);

}  // namespace airportdb
