/*
 * Runs a four-item dialog that edits the two destination paths in place and returns once Accept
 * gets Enter. Each pass of the loop in ask_destinations gives the keyboard to the focused item and
 * gets back the key that ended it; that key then decides the next focus, the help window or the
 * end of the program. An edited path goes through add_drive_prefix before it is shown or tested.
 * The test builds its file name in work_buffer, so that buffer must be allocated before the dialog
 * starts.
 */
#include "installer/destinations.h"

#include <cstdio>
#include <cstring>

#include "common/read_key.h"
#include "installer/install.h"
#include "installer/line_editor.h"
#include "installer/window.h"
#include "platform/dos.h"

namespace installer {

char fs5_dir[kDestinationBytes];
char apd_dir[kDestinationBytes];

namespace {

constexpr uint8_t kFieldColumn = 30;
constexpr uint8_t kFieldWidth = 16;
constexpr uint8_t kFs5Row = 7;
constexpr uint8_t kApdRow = 9;
constexpr uint8_t kAcceptRow = 11;
constexpr uint8_t kQuitRow = 13;
constexpr uint8_t kCommandColumn = 10;

constexpr const char* kAcceptText = "Accept";
constexpr const char* kQuitText = "Quit installation";
constexpr const char* kBlankField = "                ";  // kFieldWidth spaces

// The values follow the screen from top to bottom, because ask_destinations moves the focus by
// adding or subtracting one.
enum Item { kFs5Field = 1, kApdField = 2, kAccept = 3, kQuit = 4 };

// Blanks the field first, so that a shorter path leaves no tail of a longer one behind it.
void draw_field_text(const char* path, uint8_t row) {
  window_text(kBlankField, kFieldAttr, row, kFieldColumn);
  window_text(path, kFieldAttr, row, kFieldColumn);
}

void draw_dialog() {
  open_window("ORVALE INSTALLATION", kWindowAttr, 4, 15, 19, 64, "Press F1 for help", kTitleAttr);
  window_text("Install USA scenery/software", kWindowAttr, 2, 2);
  window_text("for use with FS5.", kWindowAttr, 3, 2);
  window_text("Set destination for installation", kWindowAttr, 5, 2);
  window_text("FS5 drive:\\path", kWindowAttr, kFs5Row, 5);
  draw_field_text(fs5_dir, kFs5Row);
  window_text("APD drive:\\path", kWindowAttr, kApdRow, 5);
  draw_field_text(apd_dir, kApdRow);
  window_text(kAcceptText, kWindowAttr, kAcceptRow, kCommandColumn);
  window_text(kQuitText, kWindowAttr, kQuitRow, kCommandColumn);
  window_cursor(0, 0);
}

// The paths live in globals, so draw_dialog brings back the edited text after the help closes.
void show_help() {
  clear_window(0x00);
  open_window("", kWindowAttr, 9, 12, 15, 67, "Press any key to exit help", kTitleAttr);
  window_text("The directory specified does not contain the", kWindowAttr, 2, 5);
  window_text("specified simulator.  Check the spelling and", kWindowAttr, 3, 5);
  window_text("directory path.", kWindowAttr, 4, 5);
  window_cursor(0, 0);
  common::read_key();
  clear_window(0x00);
  draw_dialog();
}

// A command item: highlighted while it waits for its key, plain again when
// the focus moves away with Up or Down.
common::KeyCode run_command(const char* text, uint8_t row) {
  window_text(text, kFocusAttr, row, kCommandColumn);
  window_cursor(0, 0);
  common::KeyCode key = common::read_key();
  if (key == common::key::kUp || key == common::key::kDown)
    window_text(text, kWindowAttr, row, kCommandColumn);
  return key;
}

}  // namespace

void reset_destinations() {
  std::memset(fs5_dir, 0, sizeof fs5_dir);
  std::memset(apd_dir, 0, sizeof apd_dir);
  std::strcpy(fs5_dir, "C:\\FLTSIM5");
  std::strcpy(apd_dir, "C:\\APD");
}

bool fs5_dir_ok() {
  std::snprintf(reinterpret_cast<char*>(work_buffer), kWorkBufferBytes, "%s\\fs5.exe", fs5_dir);
  dos::File* file = dos::open(reinterpret_cast<char*>(work_buffer), "rb");
  if (file == nullptr) return false;
  dos::close(file);
  return true;
}

void add_drive_prefix(char drive, char* path) {
  size_t length = std::strlen(path);
  // How far the text moves right before the three prefix characters are written over its start.
  // "D:APD" moves 1 and keeps its own drive, giving "D:\APD"; with drive C, "\APD" moves 2 and
  // "APD" moves 3, both giving "C:\APD". An empty path becomes "C:\".
  size_t insert;
  if (length >= 2 && path[1] == ':') {
    if (path[2] == '\\') return;
    drive = path[0];
    insert = 1;
  } else if (path[0] == '\\') {
    insert = 2;
  } else {
    insert = 3;
  }
  // The buffer holds 79 characters: a path that would grow beyond them loses
  // its last characters, so that it still begins with its drive.
  size_t kept = length;
  // For 78 characters and an insert of 3, kept drops to 76, which puts the terminator at index 79,
  // the last byte.
  if (kept + insert > kDestinationBytes - 1) kept = kDestinationBytes - 1 - insert;
  std::memmove(path + insert, path, kept);
  path[kept + insert] = '\0';
  path[0] = drive;
  path[1] = ':';
  path[2] = '\\';
}

void ask_destinations() {
  fs5_dir_ok();  // only the error number it may leave matters

  int item = kFs5Field;
  bool accepted = false;
  // While this is set the focus cannot leave the FS5 field, so Accept is reached only after
  // fs5_dir_ok has succeeded.
  bool dir_refused = false;
  draw_dialog();

  for (;;) {
    common::KeyCode key = 0;
    switch (item) {
      case kFs5Field:
        key = edit_field(fs5_dir, kFocusAttr, kFs5Row, kFieldColumn, kFieldWidth);
        add_drive_prefix('C', fs5_dir);
        draw_field_text(fs5_dir, kFs5Row);
        if (key != common::key::kEsc && key != common::key::kF1) {
          if (fs5_dir_ok()) {
            dir_refused = false;
          } else {
            window_text("Invalid FS4 directory!", kRefusalAttr, 5, 20);
            dir_refused = true;
          }
        }
        break;
      case kApdField:
        key = edit_field(apd_dir, kFocusAttr, kApdRow, kFieldColumn, kFieldWidth);
        // The FS5 path already has its prefix here, so its first character is a drive: with FS5 on
        // D, "APD" becomes "D:\APD".
        add_drive_prefix(fs5_dir[0], apd_dir);
        draw_field_text(apd_dir, kApdRow);
        break;
      case kAccept:
        key = run_command(kAcceptText, kAcceptRow);
        if (key == common::key::kEnter) accepted = true;
        break;
      case kQuit:
        key = run_command(kQuitText, kQuitRow);
        if (key == common::key::kEnter) finish(kExitAborted, nullptr);
        break;
    }

    if (dir_refused) {
      if (key == common::key::kEsc) finish(kExitAborted, nullptr);
      if (key == common::key::kF1) show_help();
    } else if (key == common::key::kEnter || key == common::key::kDown) {
      item = item == kQuit ? kFs5Field : item + 1;
    } else if (key == common::key::kUp) {
      item = item == kFs5Field ? kQuit : item - 1;
    }

    if (accepted) {
      clear_window(0x07);
      return;
    }
  }
}

}  // namespace installer
