// Program start: a host program runs in place of the running one; a DOS
// program goes to DOSBox. A start that fails says why on standard error,
// once the screen has been given back.
#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/dosbox.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine_internal.h"

namespace platform {

namespace {

// Why the default start failed, for dos::exec to say.
std::string start_failure;

}  // namespace

}  // namespace platform

namespace dos {

namespace {

// "hubprep.exe was not started: ...".
void say_not_started(const std::string& path, const std::string& why) {
  platform::print_error(file_name_of(path) + " was not started: " + why);
}

// The folder part of a DOS path, "C:\APD" for "C:\APD\hubprep.exe"; the
// current directory for a bare name.
std::string folder_of(const std::string& path) {
  const size_t cut = path.find_last_of('\\');
  if (cut != std::string::npos) return path.substr(0, cut == 2 && path[1] == ':' ? 3 : cut);  // "C:\" stays
  char current[260];
  return current_directory(current, sizeof current) ? current : "the current directory";
}

}  // namespace

// ---- Programs ----

std::string file_name_of(const std::string& dos_path) {
  return dos_path.substr(dos_path.find_last_of("\\:") + 1);
}

int exec(const char* path, const char* const argv[]) {
  const std::string dos_path = path ? path : "";
  Resolved where;
  const bool resolved = resolve(path, where);
  if (!resolved || !where.found || is_directory(where.host)) {
    say_not_started(dos_path, "it is not in " + folder_of(dos_path));
    return resolved ? fail(kFileNotFound) : -1;
  }
  platform::ExecRequest request;
  request.dos_path = dos_path;
  request.host_path = where.host;
  request.host_folder = platform::current_host_folder();
  for (int i = 0; argv && argv[i]; ++i) request.argv.emplace_back(argv[i]);
  request.dos_program = !platform::host::is_host_program(where.host);
  const platform::ExecHandler& handler = platform::internal::exec_handler();
  platform::start_failure.clear();
  bool started;
  if (handler) {
    started = handler(request);
  } else if (platform::internal::output_captured()) {
    started = false;  // a test machine never replaces the test process
  } else {
    started = platform::default_exec(request);
  }
  if (started) platform::exit_process(0, platform::EndReason::kExec);
  if (!platform::start_failure.empty()) say_not_started(dos_path, platform::start_failure);
  return fail(request.dos_program ? kInvalidFormat : kFileNotFound);
}

}  // namespace dos

namespace platform {

bool default_exec(const ExecRequest& request) {
  if (request.dos_program) return exec_in_dosbox(request, start_failure);
  if (host::run_program(request.host_path, request.argv, request.host_folder, internal::release_terminal))
    return true;
  start_failure = std::string("it could not be run: ") + std::strerror(errno);
  return false;
}

}  // namespace platform
