// Program start: a host program runs in place of the running one; a DOS
// program goes to DOSBox.
#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/dosbox.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine_internal.h"

namespace dos {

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
  request.dos_program = !platform::host::is_host_program(where.host);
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
  return host::run_program(request.host_path, request.argv, request.host_folder,
                           internal::release_terminal);
}

}  // namespace platform
