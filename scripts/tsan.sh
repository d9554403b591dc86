#!/usr/bin/env bash
# The terminal front-end and the host-file calls under ThreadSanitizer
# (clang): the background redraw and the signal handlers against the
# program's own thread, in the unit tests and in the real binaries that the
# terminal tests drive in tmux and on a pseudo-terminal. A report ends the
# program at once (status 66), which fails its test. Arguments go to ctest
# (test.sh passes --output-junit FILE).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${ORVALE_JOBS:-$(nproc)}
cmake --preset tsan >/dev/null
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -LE "no_sanitize|wine" \
  -R '^(Terminal|TerminalEnd|TerminalProbe|InstallTerminal|TavoTerminal|TmuxSession|KeyReader|FrontendLifecycle|HostFiles|TavoHostFiles|DosTest)\.' \
  "$@"
