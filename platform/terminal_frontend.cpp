// The terminal front-end: the visible page drawn on the controlling
// terminal, keys read from it, and the terminal given back on every way out.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "platform/frontend_lifecycle.h"
#include "platform/host.h"
#include "platform/key_decoder.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_screen.h"
#include "platform/video.h"
#include "platform/waiting_call.h"

namespace platform {

namespace {

// How often polling the keyboard may redraw the screen.
constexpr Millis kRedrawInterval{30};
constexpr uint8_t kCtrlC = 3;

// ---- What the signal handlers and the exit handler reach ----
// Plain data and lock-free atomics only: a handler may run at any moment,
// on the program's thread or (a fault) on the redraw thread.

int tty_fd = -1;
termios saved_mode;
char leave_bytes[512];
size_t leave_length = 0;
std::atomic<bool> terminal_taken{false};
std::atomic<int> signal_pending{0};
std::atomic<bool> resized{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
int wake_pipe[2] = {-1, -1};

// Signals that end the program at its next keyboard or file call, through
// exit_process, with 128 + the signal's number.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Signals after which the program cannot go on (a fault, abort()) or that
// end it on the spot by default: the terminal is given back in the handler
// and the signal then ends the process as it would have.
constexpr int kFatalSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGSYS,
                                 SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};
struct sigaction previous_actions[std::size(kEndingSignals)];
struct sigaction previous_fatal[std::size(kFatalSignals)];
struct sigaction previous_winch;

// Async-signal-safe: write(), tcsetattr() and _exit() only.
void restore_from_signal() {
  if (!terminal_taken.exchange(false)) return;
  host::write_all(tty_fd, std::string_view(leave_bytes, leave_length));
  tcsetattr(tty_fd, TCSANOW, &saved_mode);
}

void on_signal(int signal_number) {
  const int saved_errno = errno;
  if (signal_number == SIGWINCH) {
    resized = true;
  } else if (signal_pending) {
    // A second signal before the program got back to the keyboard: it may
    // never come back, so give the terminal back and end here.
    restore_from_signal();
    _exit(kStatusSignalBase + signal_number);
  } else {
    signal_pending = signal_number;
  }
  if (wake_pipe[1] >= 0) {
    ssize_t ignored = ::write(wake_pipe[1], "", 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void on_fatal_signal(int signal_number, siginfo_t* info, void*) {
  restore_from_signal();
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    if (kFatalSignals[i] == signal_number) sigaction(signal_number, &previous_fatal[i], nullptr);
  // A fault comes back when the handler returns, to the action put back;
  // any other signal is sent again, and ends the process once the handler
  // has returned.
  const bool fault = signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE ||
                     signal_number == SIGILL;
  if (!fault || info->si_code <= 0) raise(signal_number);
}

bool handlers_installed = false;

void install_handlers() {
  // Still in place after a run that a signal ended: keep the actions saved
  // then, which are the ones to give back.
  if (handlers_installed) return;
  handlers_installed = true;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait must see the signal
  for (size_t i = 0; i < std::size(kEndingSignals); ++i)
    sigaction(kEndingSignals[i], &action, &previous_actions[i]);
  sigaction(SIGWINCH, &action, &previous_winch);
  struct sigaction fatal {};
  fatal.sa_sigaction = on_fatal_signal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_SIGINFO;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    sigaction(kFatalSignals[i], &fatal, &previous_fatal[i]);
}

void remove_handlers() {
  handlers_installed = false;
  for (size_t i = 0; i < std::size(kEndingSignals); ++i)
    sigaction(kEndingSignals[i], &previous_actions[i], nullptr);
  sigaction(SIGWINCH, &previous_winch, nullptr);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    sigaction(kFatalSignals[i], &previous_fatal[i], nullptr);
}

bool open_wake_pipe() {
  if (wake_pipe[0] >= 0) return true;
  return pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

void drain_wake_pipe() {
  char bytes[64];
  while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

Millis steady_now() {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

// ---- Keys from the terminal ----

class TtySource : public KeyboardInput {
 public:
  TtySource(int fd, std::function<void()> on_resize) : fd_(fd), on_resize_(std::move(on_resize)) {}

  Status read(std::string& out, std::optional<Millis> timeout) override {
    const std::optional<Millis> until = timeout ? std::optional(now() + *timeout) : std::nullopt;
    for (;;) {
      if (signal_pending) return Status::kWoken;
      if (resized && follow_resize) on_resize_();
      int wait_ms = -1;
      if (until) wait_ms = static_cast<int>(std::max<int64_t>(0, (*until - now()).count()));
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
      int n = poll(fds, 2, wait_ms);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Status::kEnded;
      }
      if (n == 0) return Status::kTimeout;
      if (fds[1].revents) drain_wake_pipe();
      if (fds[0].revents) {
        char bytes[256];
        ssize_t got = ::read(fd_, bytes, sizeof bytes);
        if (got > 0) {
          out.append(bytes, static_cast<size_t>(got));
          return Status::kData;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return Status::kEnded;  // end of file, or EIO from a terminal that has gone
      }
    }
  }

  Millis now() override { return steady_now(); }

  // Off while the program is inside a waiting call: the background redraw
  // then follows a resize, and nothing else may draw.
  bool follow_resize = true;

 private:
  int fd_;
  std::function<void()> on_resize_;
};

// A terminal the screen cannot be shown on ends the program with one line
// on standard error (the program has printed nothing yet).
[[noreturn]] void refuse_terminal(const std::string& why) {
  const std::string line = std::string(program_invocation_short_name) + ": " + why + "\n";
  host::write_all(STDERR_FILENO, line);
  exit_process(kStatusNoTerminal);
}

// ---- The terminal as a front-end's device ----

class TerminalBackend final : public FrontendBackend {
 public:
  // Opens the controlling terminal and puts it into raw mode. No terminal,
  // or one that cannot place the cursor, ends the program.
  bool take() override {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
      refuse_terminal("no terminal to show its screen on (/dev/tty: " + std::string(std::strerror(errno)) +
                      ")");
    termios mode;
    if (tcgetattr(fd, &mode) != 0 || !open_wake_pipe()) {
      close(fd);
      return false;
    }
    tty_fd = fd;
    saved_mode = mode;

    TerminalDescription terminal = describe_terminal(fd);
    if (!terminal.addresses_cursor) {
      forget_terminal();
      close(fd);
      tty_fd = -1;
      const char* term = std::getenv("TERM");
      refuse_terminal("the terminal (TERM=" + std::string(term ? term : "") +
                      ") cannot place the cursor; an 80 x 25 terminal such as xterm is needed");
    }
    default_columns_ = terminal.columns;
    default_rows_ = terminal.rows;
    leave_length = std::min(terminal.leave.size(), sizeof leave_bytes);
    std::memcpy(leave_bytes, terminal.leave.data(), leave_length);
    enter_ = std::move(terminal.enter);
    renderer_ = std::make_unique<ScreenRenderer>(std::move(terminal.caps));
    source_ = std::make_unique<TtySource>(fd, [this] { on_resize(); });
    reader_ = std::make_unique<KeyReader>(*source_);

    // Raw input: every byte as it comes, Ctrl-C included, no echo.
    termios raw = mode;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    signal_pending = 0;
    resized = false;
    terminal_taken = true;  // from here on every way out restores the saved mode
    install_handlers();
    tcsetattr(fd, TCSADRAIN, &raw);
    return true;
  }

  void show() override {
    output_alive_ = true;
    send(enter_);
    measure();
    draw();
  }

  void present(bool now) override {
    if (resized) {
      on_resize();
      return;
    }
    if (!now && steady_now() - last_draw_ < kRedrawInterval) return;
    draw();
  }

  std::optional<PcKey> wait_key() override { return reader_->wait(); }
  bool key_ready() override { return reader_->ready(); }

  void give_back() override {
    restore_from_signal();
    // Ending on a signal, the handlers stay until the process is gone: a
    // hangup often comes twice, and the default action of the second
    // would end the program before it exits with the status of the first.
    if (!signal_pending) remove_handlers();
    forget_terminal();
    reader_.reset();
    source_.reset();
    renderer_.reset();
    close(tty_fd);
    tty_fd = -1;
  }

  void forget_run() override {
    signal_pending = 0;
    resized = false;
  }

  int pending_signal() override { return signal_pending; }

  // Asked while the program waits on a printer command, inside a waiting
  // call: keys are taken in, but the screen is left to the redraw.
  bool break_waiting() override {
    source_->follow_resize = false;
    const bool typed = reader_->holds(kCtrlC);
    source_->follow_resize = true;
    return typed;
  }

 private:
  void measure() {
    winsize size{};
    if (ioctl(tty_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      columns_ = size.ws_col;
      rows_ = size.ws_row;
    } else {
      columns_ = default_columns_;
      rows_ = default_rows_;
    }
  }

  // The terminal's size changed: everything is drawn again.
  void on_resize() {
    resized = false;
    measure();
    renderer_->invalidate();
    draw();
  }

  void draw() override {
    last_draw_ = steady_now();
    send(renderer_->render(bios::state(), columns_, rows_));
  }

  void send(const std::string& bytes) {
    if (!output_alive_ || bytes.empty()) return;
    if (!host::write_all(tty_fd, bytes)) output_alive_ = false;  // the terminal has gone
  }

  std::string enter_;
  std::unique_ptr<ScreenRenderer> renderer_;
  std::unique_ptr<TtySource> source_;
  std::unique_ptr<KeyReader> reader_;
  Millis last_draw_{0};
  int columns_ = 80, rows_ = 25;
  int default_columns_ = 80, default_rows_ = 24;
  bool output_alive_ = true;
};

}  // namespace

void use_terminal_frontend() {
  set_frontend(std::make_unique<LifecycleFrontend>(std::make_unique<TerminalBackend>()));
}

}  // namespace platform
