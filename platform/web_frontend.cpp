// The web page front-end, a device of the front-end lifecycle: the visible
// page handed to the page's canvas (web/orvale.js draws it with the PC's
// font), keys from the page's keyboard events, and the wait for a key
// through Asyncify, so that the programs' blocking keyboard calls stay as
// they are.
//
// The page gives each key as the browser's legacy key code, which for the
// keys a PC has is the Windows virtual-key code, with the character it
// types and the Shift and Alt states: the Windows console's key event, read
// through the same table.
#include <emscripten.h>

#include <memory>
#include <optional>

#include "platform/colors.h"
#include "platform/console_keys.h"
#include "platform/cp437.h"
#include "platform/frontend_lifecycle.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "platform/terminal_screen.h"
#include "platform/video.h"

namespace platform {

namespace {

// The page object that the module was started with (Module.orvale).
EM_JS(void, page_charset, (const char16_t* unicode),
      { Module.orvale.charset(HEAPU16.slice(unicode >> 1, (unicode >> 1) + 256)); });
EM_JS(void, page_draw, (const uint8_t* cells, const uint8_t* colors, int row, int col, int top, int bottom), {
  Module.orvale.draw(HEAPU8.slice(cells, cells + 4000), HEAPU8.slice(colors, colors + 48),
                     top < bottom ? {row, col, top, bottom} : null);
});
// The next key event as virtual key | character << 8 | Shift 1, Alt 2 << 24;
// -1 when none is waiting.
EM_JS(int, page_take_key, (), { return Module.orvale.takeKey(); });
// Returns once a key event is waiting; the page runs meanwhile.
EM_ASYNC_JS(void, page_key_arrival, (), { await Module.orvale.keyArrival(); });

// How often a program that polls the keyboard lets the page run (and so
// the canvas show what it drew): once a frame at 60 Hz.
constexpr double kYieldIntervalMs = 16;
// How often polling may hand the screen to the page.
constexpr double kRedrawIntervalMs = 16;
constexpr int kCellLines = 16;

// The page's canvas and keys as the device of the front-end lifecycle. The
// page is always there to take, and there is nothing to give back.
class WebBackend final : public FrontendBackend {
 public:
  bool take() override { return true; }
  void show() override { draw(); }

  void present(bool now) override {
    if (!now && emscripten_get_now() - last_draw_ < kRedrawIntervalMs) return;
    draw();
  }

  std::optional<PcKey> wait_key() override {
    while (!pending_) {
      pending_ = next_key();
      if (!pending_) page_key_arrival();
    }
    return take_pending();
  }

  bool key_ready() override {
    const double now = emscripten_get_now();
    if (now - last_yield_ >= kYieldIntervalMs) {
      emscripten_sleep(0);
      last_yield_ = emscripten_get_now();
    }
    if (!pending_) pending_ = next_key();
    return pending_.has_value();
  }

  void give_back() override {}
  void forget_run() override { pending_.reset(); }
  int pending_signal() override { return 0; }
  bool redraws_while_waiting() const override { return false; }

  void draw() override {
    if (!charset_sent_) {
      char16_t unicode[256];
      for (int code = 0; code < 256; ++code)
        unicode[code] = static_cast<char16_t>(cp437_to_unicode(static_cast<uint8_t>(code)));
      page_charset(unicode);
      charset_sent_ = true;
    }
    last_draw_ = emscripten_get_now();
    const bios::VideoState& video = bios::state();
    uint8_t colors[48];
    for (int i = 0; i < 16; ++i) {
      const Rgb rgb = ega_to_rgb(video.palette[i] & 0x3F);
      colors[i * 3] = rgb.r;
      colors[i * 3 + 1] = rgb.g;
      colors[i * 3 + 2] = rgb.b;
    }
    const int page = video.active_page % bios::kPageCount;
    const CursorSpan cursor = cursor_span(video, page, kCellLines).value_or(CursorSpan{});
    page_draw(video.buffer + bios::cell_offset(page, 0, 0), colors, cursor.row, cursor.col, cursor.top,
              cursor.bottom);
  }

 private:
  // The next key event that gives a PC key; the others are passed over.
  static std::optional<PcKey> next_key() {
    for (int packed; (packed = page_take_key()) >= 0;) {
      ConsoleKeyEvent event;
      event.virtual_key = static_cast<uint16_t>(packed & 0xFF);
      event.unicode = static_cast<char16_t>((packed >> 8) & 0xFFFF);
      const int modifiers = packed >> 24;
      event.control_state =
          ((modifiers & 1) ? console::kShift : 0) | ((modifiers & 2) ? console::kLeftAlt : 0);
      if (std::optional<PcKey> key = pc_key_for(event)) return key;
    }
    return std::nullopt;
  }

  std::optional<PcKey> take_pending() {
    std::optional<PcKey> key = pending_;
    pending_.reset();
    return key;
  }

  std::optional<PcKey> pending_;
  double last_draw_ = 0;
  double last_yield_ = 0;
  bool charset_sent_ = false;
};

}  // namespace

void use_terminal_frontend() {
  set_frontend(std::make_unique<LifecycleFrontend>(std::make_unique<WebBackend>()));
}

}  // namespace platform
