// The Windows console front-end: the visible page drawn in the console with
// its VT sequences, keys read as console key events, and the console given
// back (modes, cursor, main screen) on every way out.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "platform/console_keys.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "platform/terminal_screen.h"
#include "platform/video.h"

namespace platform {

namespace {

// How often polling the keyboard may redraw the screen.
constexpr DWORD kRedrawIntervalMs = 30;
// How long closing the console waits for the program to end by itself
// before the console is given back here (Windows ends the process at 5 s).
constexpr DWORD kCloseWaitMs = 3000;

// The end statuses of a Ctrl-Break and of a closed console, as the Unix
// side reports SIGINT and SIGHUP.
constexpr int kBreakSignal = 2;
constexpr int kHangupSignal = 1;

// Alternate screen on; at the end: attributes, cursor shape, main screen.
constexpr wchar_t kEnter[] = L"\x1b[?1049h";
constexpr wchar_t kLeave[] = L"\x1b[0m\x1b[0 q\x1b[?1049l";

// ---- What the control handler (another thread) and the exit handler reach ----

HANDLE console_in = INVALID_HANDLE_VALUE;
HANDLE console_out = INVALID_HANDLE_VALUE;
DWORD saved_input_mode = 0;
DWORD saved_output_mode = 0;
CONSOLE_CURSOR_INFO saved_cursor{};
HANDLE wake_event = nullptr;   // set when a control event wants the reader back
HANDLE ended_event = nullptr;  // set once the console has been given back
std::atomic<bool> console_taken{false};
std::atomic<int> signal_pending{0};

void write_console(HANDLE out, const wchar_t* text, size_t length) {
  while (length > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(length > 16384 ? 16384 : length);
    if (!WriteConsoleW(out, text, chunk, &written, nullptr) || written == 0) return;
    text += written;
    length -= written;
  }
}

// Gives the console back as it was. Safe from any thread, more than once.
void restore_console() {
  if (!console_taken.exchange(false)) return;
  write_console(console_out, kLeave, wcslen(kLeave));
  SetConsoleCursorInfo(console_out, &saved_cursor);
  SetConsoleMode(console_out, saved_output_mode);
  SetConsoleMode(console_in, saved_input_mode);
  SetEvent(ended_event);
}

BOOL WINAPI on_control(DWORD event) {
  const bool closing = event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT;
  if (!console_taken) return closing ? FALSE : TRUE;
  if (signal_pending) {
    // A second one before the program got back to the keyboard: it may
    // never come back, so give the console back and end here.
    restore_console();
    ExitProcess(kStatusSignalBase + signal_pending);
  }
  signal_pending = closing ? kHangupSignal : kBreakSignal;
  SetEvent(wake_event);
  if (closing) {
    // The process ends when this handler returns: give the program a moment
    // to end by itself, then give the console back here.
    WaitForSingleObject(ended_event, kCloseWaitMs);
    restore_console();
  }
  return TRUE;
}

std::wstring widened(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

HANDLE open_console(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// ---- The front-end ----

class ConsoleFrontend;
ConsoleFrontend* live_frontend = nullptr;

class ConsoleFrontend final : public Frontend {
 public:
  ~ConsoleFrontend() override { shutdown(); }

  std::optional<PcKey> wait_key() override {
    if (!start()) return std::nullopt;
    present(true);
    while (keys_.empty() && !ended_) {
      if (signal_pending) return std::nullopt;
      HANDLE handles[2] = {console_in, wake_event};
      const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      if (woke == WAIT_OBJECT_0 + 1) continue;  // a control event: looked at above
      if (woke != WAIT_OBJECT_0) {
        ended_ = true;
        break;
      }
      read_events();
    }
    return take_key();
  }

  bool key_ready() override {
    if (!start()) return true;  // no keyboard at all: as if input had ended
    present(false);
    DWORD count = 0;
    if (keys_.empty() && !ended_) {
      if (!GetNumberOfConsoleInputEvents(console_in, &count))
        ended_ = true;
      else if (count > 0)
        read_events();
    }
    return !keys_.empty() || ended_;
  }

  void present(bool now) override {
    if (!start()) return;
    if (!now && GetTickCount() - last_draw_ < kRedrawIntervalMs) return;
    draw();
  }

  void begin_screen() override { start(); }

  void shutdown() override {
    if (state_ == State::kRunning) {
      draw();
      restore_console();
      SetConsoleCtrlHandler(on_control, FALSE);
      renderer_.reset();
      CloseHandle(console_in);
      CloseHandle(console_out);
      console_in = console_out = INVALID_HANDLE_VALUE;
    }
    signal_pending = 0;
    keys_.clear();
    ended_ = false;
    state_ = State::kIdle;
    if (live_frontend == this) live_frontend = nullptr;
  }

  int pending_signal() override { return signal_pending; }

 private:
  enum class State { kIdle, kRunning, kUnavailable };

  // Takes the console over, the first time it is needed. False when there
  // is no console to take.
  bool start() {
    if (state_ == State::kRunning) return true;
    if (state_ == State::kUnavailable) return false;
    state_ = State::kUnavailable;
    // The console itself, even when standard input or output is redirected.
    HANDLE in = open_console(L"CONIN$");
    HANDLE out = open_console(L"CONOUT$");
    DWORD input_mode = 0, output_mode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    const bool usable = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE &&
                        GetConsoleMode(in, &input_mode) && GetConsoleMode(out, &output_mode) &&
                        GetConsoleCursorInfo(out, &cursor) &&
                        SetConsoleMode(out, ENABLE_PROCESSED_OUTPUT |
                                                ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                                DISABLE_NEWLINE_AUTO_RETURN);
    if (!usable) {
      if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
      if (out != INVALID_HANDLE_VALUE) {
        SetConsoleMode(out, output_mode);
        CloseHandle(out);
      }
      return false;
    }
    if (!wake_event) wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!ended_event) ended_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(wake_event);
    ResetEvent(ended_event);
    console_in = in;
    console_out = out;
    saved_input_mode = input_mode;
    saved_output_mode = output_mode;
    saved_cursor = cursor;

    TerminalCaps caps = ansi_caps(ColorMode::kTrueColor, GlyphMode::kUtf8);
    // Wine's console shows the cursor after every write unless the console
    // itself holds it hidden, so visibility goes through the console API.
    caps.hide_cursor.clear();
    caps.show_cursor.clear();
    renderer_ = std::make_unique<ScreenRenderer>(std::move(caps));

    // Every key as an event, Ctrl-C included; size changes reported.
    signal_pending = 0;
    console_taken = true;  // from here on every way out restores the saved modes
    SetConsoleCtrlHandler(on_control, TRUE);
    SetConsoleMode(in, ENABLE_WINDOW_INPUT);
    FlushConsoleInputBuffer(in);
    state_ = State::kRunning;
    live_frontend = this;
    static bool exit_handler_installed = false;
    if (!exit_handler_installed) {
      std::atexit([] {
        if (live_frontend) live_frontend->shutdown();
      });
      exit_handler_installed = true;
    }
    cursor_visible_ = -1;
    write_console(console_out, kEnter, wcslen(kEnter));
    draw();
    return true;
  }

  void draw() {
    last_draw_ = GetTickCount();
    int columns = 80, rows = 25;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(console_out, &info)) {
      columns = info.srWindow.Right - info.srWindow.Left + 1;
      rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
    const bios::VideoState& video = bios::state();
    const std::wstring text = widened(renderer_->render(video, columns, rows));
    write_console(console_out, text.data(), text.size());
    const bool fits = columns >= bios::kColumns && rows >= bios::kRows;
    const int visible = fits && cursor_look(video) != CursorLook::kHidden;
    if (visible != cursor_visible_) {
      CONSOLE_CURSOR_INFO cursor = saved_cursor;
      cursor.bVisible = visible;
      SetConsoleCursorInfo(console_out, &cursor);
      cursor_visible_ = visible;
    }
  }

  // Takes the events that are there (the caller knows there is one).
  void read_events() {
    INPUT_RECORD records[64];
    DWORD count = 0;
    if (!ReadConsoleInputW(console_in, records, 64, &count)) {
      ended_ = true;
      return;
    }
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        renderer_->invalidate();
        continue;
      }
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
      ConsoleKeyEvent event;
      event.down = key.bKeyDown;
      event.repeat = key.wRepeatCount;
      event.virtual_key = key.wVirtualKeyCode;
      event.scan_code = key.wVirtualScanCode;
      event.unicode = static_cast<char16_t>(key.uChar.UnicodeChar);
      event.control_state = key.dwControlKeyState;
      if (std::optional<PcKey> pc = pc_key_for(event))
        for (int n = 0; n < (event.repeat ? event.repeat : 1); ++n) keys_.push_back(*pc);
    }
  }

  std::optional<PcKey> take_key() {
    if (keys_.empty()) return std::nullopt;
    PcKey key = keys_.front();
    keys_.pop_front();
    return key;
  }

  State state_ = State::kIdle;
  std::unique_ptr<ScreenRenderer> renderer_;
  std::deque<PcKey> keys_;
  bool ended_ = false;
  DWORD last_draw_ = 0;
  int cursor_visible_ = -1;  // -1 unknown
};

}  // namespace

void use_terminal_frontend() { set_frontend(std::make_unique<ConsoleFrontend>()); }

}  // namespace platform
