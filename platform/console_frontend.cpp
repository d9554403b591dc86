// The Windows console front-end: the visible page drawn into the console's
// cells, keys read as console key events, and the console given back (its
// input mode, cursor and the text it showed) on every way out.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/colors.h"
#include "platform/console_keys.h"
#include "platform/console_screen.h"
#include "platform/frontend_lifecycle.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "platform/waiting_call.h"

namespace platform {

namespace {

// How often polling the keyboard may redraw the screen.
constexpr DWORD kRedrawIntervalMs = 30;
constexpr uint8_t kCtrlC = 3;
// How long closing the console waits for the program to end by itself
// before the console is given back here (Windows ends the process at 5 s).
constexpr DWORD kCloseWaitMs = 3000;

// The end statuses of a Ctrl-Break and of a closed console, as the Unix
// side reports SIGINT and SIGHUP.
constexpr int kBreakSignal = 2;
constexpr int kHangupSignal = 1;

// ---- What the control handler (another thread) and the exit handler reach ----

HANDLE console_in = INVALID_HANDLE_VALUE;
HANDLE console_out = INVALID_HANDLE_VALUE;
DWORD saved_input_mode = 0;
CONSOLE_CURSOR_INFO saved_cursor{};
COORD saved_cursor_position{};
// What the console's window showed, put back at the end as a terminal's
// alternate screen would.
SMALL_RECT saved_window{};
std::vector<CHAR_INFO> saved_cells;
HANDLE wake_event = nullptr;   // set when a control event wants the reader back
HANDLE ended_event = nullptr;  // set once the console has been given back
std::atomic<bool> console_taken{false};
std::atomic<int> signal_pending{0};

SHORT width_of(const SMALL_RECT& r) { return static_cast<SHORT>(r.Right - r.Left + 1); }
SHORT height_of(const SMALL_RECT& r) { return static_cast<SHORT>(r.Bottom - r.Top + 1); }

// Copies cells between the console and memory one row at a time: the
// console takes only so much in one call.
void transfer_cells(HANDLE out, std::vector<CHAR_INFO>& cells, const SMALL_RECT& window, bool read) {
  const SHORT width = width_of(window);
  for (SHORT row = 0; row < height_of(window); ++row) {
    SMALL_RECT line{window.Left, static_cast<SHORT>(window.Top + row), window.Right,
                    static_cast<SHORT>(window.Top + row)};
    CHAR_INFO* at = cells.data() + static_cast<size_t>(row) * width;
    if (read)
      ReadConsoleOutputW(out, at, COORD{width, 1}, COORD{0, 0}, &line);
    else
      WriteConsoleOutputW(out, at, COORD{width, 1}, COORD{0, 0}, &line);
  }
}

// Gives the console back as it was. Safe from any thread, more than once.
void restore_console() {
  if (!console_taken.exchange(false)) return;
  if (!saved_cells.empty()) transfer_cells(console_out, saved_cells, saved_window, false);
  SetConsoleCursorPosition(console_out, saved_cursor_position);
  SetConsoleCursorInfo(console_out, &saved_cursor);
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

// Without a console the program cannot run: it says so on standard error
// and ends, as on a Unix host without a terminal.
[[noreturn]] void refuse_console() {
  char path[MAX_PATH] = "program";
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string name = path;
  name = name.substr(name.find_last_of("\\/") + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  const std::string line = name + ": no console to show its screen on\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  exit_process(kStatusNoTerminal);
}

HANDLE open_console(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// ---- The console as a front-end's device ----

class ConsoleBackend final : public FrontendBackend {
 public:
  // Takes the console over; ends the program when there is no console to
  // take.
  bool take() override {
    // The console itself, even when standard input or output is redirected.
    HANDLE in = open_console(L"CONIN$");
    HANDLE out = open_console(L"CONOUT$");
    DWORD input_mode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &input_mode) ||
        !GetConsoleCursorInfo(out, &cursor) || !GetConsoleScreenBufferInfo(out, &info)) {
      if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
      if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
      refuse_console();
    }
    if (!wake_event) wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!ended_event) ended_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(wake_event);
    ResetEvent(ended_event);
    console_in = in;
    console_out = out;
    saved_input_mode = input_mode;
    saved_cursor = cursor;
    saved_cursor_position = info.dwCursorPosition;
    saved_window = info.srWindow;
    saved_cells.assign(static_cast<size_t>(width_of(saved_window)) * height_of(saved_window), CHAR_INFO{});
    transfer_cells(console_out, saved_cells, saved_window, true);

    // Every key as an event, Ctrl-C included; size changes reported.
    signal_pending = 0;
    console_taken = true;  // from here on every way out restores the console
    SetConsoleCtrlHandler(on_control, TRUE);
    SetConsoleMode(in, ENABLE_WINDOW_INPUT);
    FlushConsoleInputBuffer(in);
    return true;
  }

  void show() override {
    // NO_COLOR: drawn as a monochrome screen would show it.
    monochrome_ = no_color_requested(std::getenv("NO_COLOR"));
    drawn_valid_ = false;
    message_shown_ = false;
    cursor_known_ = false;
    draw();
  }

  void present(bool now) override {
    if (!now && GetTickCount() - last_draw_ < kRedrawIntervalMs) return;
    draw();
  }

  std::optional<PcKey> wait_key() override {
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
    DWORD count = 0;
    if (keys_.empty() && !ended_) {
      if (!GetNumberOfConsoleInputEvents(console_in, &count))
        ended_ = true;
      else if (count > 0)
        read_events();
    }
    return !keys_.empty() || ended_;
  }

  void give_back() override {
    restore_console();
    SetConsoleCtrlHandler(on_control, FALSE);
    CloseHandle(console_in);
    CloseHandle(console_out);
    console_in = console_out = INVALID_HANDLE_VALUE;
  }

  void forget_run() override {
    signal_pending = 0;
    keys_.clear();
    ended_ = false;
  }

  int pending_signal() override { return signal_pending; }

  // Asked while the program waits on a printer command, inside a waiting
  // call: the console's events are looked at, not taken, and the screen is
  // left to the redraw.
  bool break_waiting() override {
    if (std::any_of(keys_.begin(), keys_.end(), [](const PcKey& key) { return key.ascii == kCtrlC; }))
      return true;
    INPUT_RECORD records[64];
    DWORD count = 0;
    if (!PeekConsoleInputW(console_in, records, 64, &count)) return false;
    for (DWORD i = 0; i < count; ++i) {
      const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
      if (records[i].EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar == kCtrlC) return true;
    }
    return false;
  }

  // Brings the console's window up to date with the visible page: only the
  // stretch of each row that changed is written.
  void draw() override {
    last_draw_ = GetTickCount();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_out, &info)) return;
    const SMALL_RECT window = info.srWindow;
    const int columns = width_of(window), rows = height_of(window);
    if (columns != columns_ || rows != rows_) {
      columns_ = columns;
      rows_ = rows;
      drawn_valid_ = false;
      message_shown_ = false;
      cursor_known_ = false;
    }
    if (columns < bios::kColumns || rows < bios::kRows) {
      show_too_small(window);
      return;
    }
    const bios::VideoState& video = bios::state();
    const ConsolePage page = console_page(video, monochrome_);
    for (int row = 0; row < bios::kRows; ++row) {
      int first = bios::kColumns, last = -1;
      for (int col = 0; col < bios::kColumns; ++col) {
        const size_t index = static_cast<size_t>(row) * bios::kColumns + col;
        if (drawn_valid_ && page[index] == drawn_[index]) continue;
        first = std::min(first, col);
        last = col;
      }
      if (last < 0) continue;
      CHAR_INFO cells[bios::kColumns];
      for (int col = first; col <= last; ++col) {
        const ConsoleCell& cell = page[static_cast<size_t>(row) * bios::kColumns + col];
        cells[col - first].Char.UnicodeChar = static_cast<WCHAR>(cell.glyph);
        cells[col - first].Attributes = cell.attributes;
      }
      const SHORT y = static_cast<SHORT>(window.Top + row);
      SMALL_RECT span{static_cast<SHORT>(window.Left + first), y, static_cast<SHORT>(window.Left + last), y};
      WriteConsoleOutputW(console_out, cells, COORD{static_cast<SHORT>(last - first + 1), 1}, COORD{0, 0},
                          &span);
    }
    drawn_ = page;
    drawn_valid_ = true;
    show_cursor(console_cursor(video), window);
  }

 private:
  void show_cursor(const ConsoleCursor& cursor, const SMALL_RECT& window) {
    if (cursor_known_ && cursor == cursor_) return;
    if (cursor.visible)
      SetConsoleCursorPosition(console_out, COORD{static_cast<SHORT>(window.Left + cursor.col),
                                                  static_cast<SHORT>(window.Top + cursor.row)});
    CONSOLE_CURSOR_INFO look{static_cast<DWORD>(cursor.size), cursor.visible};
    SetConsoleCursorInfo(console_out, &look);
    cursor_ = cursor;
    cursor_known_ = true;
  }

  void show_too_small(const SMALL_RECT& window) {
    if (message_shown_) return;
    message_shown_ = true;
    drawn_valid_ = false;
    std::vector<CHAR_INFO> blank(static_cast<size_t>(width_of(window)) * height_of(window));
    for (CHAR_INFO& cell : blank) {
      cell.Char.UnicodeChar = L' ';
      cell.Attributes = 0x07;
    }
    const std::vector<std::u16string> lines = too_small_lines(width_of(window), height_of(window));
    for (size_t line = 0; line < lines.size(); ++line)
      for (size_t i = 0; i < lines[line].size(); ++i)
        blank[line * width_of(window) + i].Char.UnicodeChar = static_cast<WCHAR>(lines[line][i]);
    transfer_cells(console_out, blank, window, false);
    show_cursor(ConsoleCursor{}, window);
  }

  // Takes the events that are there (the caller knows there is one).
  void read_events() {
    INPUT_RECORD records[64];
    DWORD count = 0;
    if (!ReadConsoleInputW(console_in, records, 64, &count)) {
      ended_ = true;
      return;
    }
    bool resized = false;
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        resized = true;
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
    // The window's size changed: everything is drawn again, at once.
    if (resized) {
      drawn_valid_ = false;
      message_shown_ = false;
      draw();
    }
  }

  std::optional<PcKey> take_key() {
    if (keys_.empty()) return std::nullopt;
    PcKey key = keys_.front();
    keys_.pop_front();
    return key;
  }

  std::deque<PcKey> keys_;
  bool ended_ = false;
  DWORD last_draw_ = 0;
  // What the console shows, as our drawing left it.
  ConsolePage drawn_{};
  bool drawn_valid_ = false;
  bool monochrome_ = false;
  bool message_shown_ = false;
  ConsoleCursor cursor_;
  bool cursor_known_ = false;
  int columns_ = -1, rows_ = -1;
};

}  // namespace

void use_terminal_frontend() {
  set_frontend(std::make_unique<LifecycleFrontend>(std::make_unique<ConsoleBackend>()));
}

}  // namespace platform
