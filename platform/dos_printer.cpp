// The printer device PRN: printed bytes go to a file or a command.
#include <unistd.h>

#include <cstdio>

#include "platform/host.h"
#include "platform/dos_internal.h"
#include "platform/host_files.h"
#include "platform/letter_case.h"
#include "platform/machine.h"

namespace dos {

bool is_printer_name(const std::vector<std::string>& parts) {
  if (parts.empty()) return false;
  std::string_view name = parts.back();
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  return platform::equal_ignoring_case(name, "PRN");
}

File* open_printer(const std::string& dos_path, bool text) {
  DosState& s = dos_state();
  // DOSPRN names the user's own choice, which may be a FIFO or a device;
  // the default file in the current folder is made as any file the program
  // makes, never through a link at its name.
  const bool default_file = s.printer.empty();
  const std::string target =
      default_file ? join(platform::current_host_folder(), platform::host::default_printer_file())
                   : s.printer;
  auto* file = new File;
  if (target[0] == '|') {
    const platform::host::CommandPipe pipe = platform::host::open_pipe(target.substr(1));
    file->host = pipe.input;
    file->command = pipe.process;
    file->is_pipe = true;
  } else {
    const int fd = default_file ? host_files::create_or_replace(target, false, true, false)
                                : host_files::open_printer(target);
    file->host = fd < 0 ? nullptr : ::fdopen(fd, "ab");
    if (fd >= 0 && !file->host) ::close(fd);
  }
  if (!file->host) {
    delete file;
    fail(kAccessDenied);
    return nullptr;
  }
  file->text = text;
  file->writable = true;
  file->dos_path = dos_path;
  s.open_files.insert(file);
  return file;
}

}  // namespace dos
