// Program start: a host program replaces the process; a DOS program goes
// to DOSBox.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/dosbox.h"
#include "platform/host_files.h"
#include "platform/machine.h"
#include "platform/machine_internal.h"

namespace dos {

namespace {

// Whether a file is a program the host runs itself (an ELF binary or a
// script), as opposed to one that only DOS can load.
bool is_host_program(const std::string& host) {
  if (::access(host.c_str(), X_OK) != 0) return false;
  const int fd = host_files::open_for_reading(host);
  if (fd < 0) return false;
  unsigned char magic[4] = {};
  const ssize_t n = ::read(fd, magic, 4);
  ::close(fd);
  if (n >= 2 && magic[0] == '#' && magic[1] == '!') return true;
  return n == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

}  // namespace

// ---- Programs ----

int exec(const char* path, const char* const argv[]) {
  Resolved where;
  if (!resolve(path, where)) return -1;
  if (!where.found || is_directory(where.host)) return fail(kFileNotFound);
  platform::ExecRequest request;
  request.dos_path = path;
  request.host_path = where.host;
  request.host_folder = platform::current_host_folder();
  for (int i = 0; argv && argv[i]; ++i) request.argv.emplace_back(argv[i]);
  request.dos_program = !is_host_program(where.host);
  const platform::ExecHandler& handler = platform::internal::exec_handler();
  bool started;
  if (handler) {
    started = handler(request);
  } else if (platform::internal::output_captured()) {
    started = false;  // a test machine never replaces the test process
  } else {
    started = platform::default_exec(request);
  }
  if (started) platform::exit_process(0, platform::EndReason::kExec);
  return fail(request.dos_program ? kInvalidFormat : kFileNotFound);
}

}  // namespace dos

namespace platform {

bool default_exec(const ExecRequest& request) {
  if (request.dos_program) return exec_in_dosbox(request);
  if (::access(request.host_path.c_str(), X_OK) != 0) return false;
  internal::release_terminal();
  if (::chdir(request.host_folder.c_str()) != 0) return false;
  std::vector<char*> args;
  for (const std::string& arg : request.argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execv(request.host_path.c_str(), args.data());
  return false;
}

}  // namespace platform
