// The airport index USA.LUP and the list page built from it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "airport_data/index_format.h"
#include "platform/byte_order.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "reference/airport.h"
#include "reference/main_screen.h"
#include "reference/read_window.h"
#include "reference/screen.h"

namespace reference {

using airport_files::kBucketCount;
using airport_files::kIndexRecordBytes;

ListPage airport_list = {};
uint32_t bucket_table[1296] = {};

namespace {

constexpr size_t kWindowBytes = 0x7400;  // 512 index records
static_assert(kWindowBytes % kIndexRecordBytes == 0, "windows start on a record");

constexpr int16_t kLineAttr = 0x15;
constexpr int16_t kHighlightAttr = 0x27;
constexpr int16_t kFirstListRow = 8;
constexpr int16_t kListCol = 13;

uint8_t* allocate_with_new(size_t bytes) { return new (std::nothrow) uint8_t[bytes](); }
ReadWindowAllocator window_allocator = allocate_with_new;

[[noreturn]] void end_program(const char* message) {
  restore_screen();
  platform::print("%s", message);
  platform::exit_process(0);
}

// Opens the index and reads its bucket table; a missing index ends the
// program. Entries that a short file does not supply keep their values.
dos::File* open_index() {
  dos::File* file = dos::open("usa.lup", "rb");
  if (!file) end_program("ERROR: Could not open file USA.LUP\n");
  if (dos::seek(file, 0, SEEK_SET) != 0) {
    dos::close(file);
    end_program("fseek failed");
  }
  uint8_t raw[airport_files::kBucketTableBytes];
  size_t bytes = dos::read(raw, 1, sizeof raw, file);
  for (size_t i = 0; i < bytes / 4; ++i) {
    bucket_table[i] = platform::load_le32(raw + i * 4);
  }
  return file;
}

// The index records from a file offset on, read 512 at a time into one
// window. A record is current only while it lies whole within the bytes
// read, so a truncated last record is never used.
class RecordStream {
 public:
  RecordStream(dos::File* file, uint32_t offset) : file_(file), window_(window_allocator(kWindowBytes)) {
    dos::seek(file_, static_cast<long>(offset), SEEK_SET);
    fill();
  }

  bool has_record() const { return window_ && cursor_ + kIndexRecordBytes <= bytes_read_; }
  const uint8_t* record() const { return window_.get() + cursor_; }
  bool allocated() const { return window_ != nullptr; }

  void advance() {
    cursor_ += kIndexRecordBytes;
    if (cursor_ >= kWindowBytes && !data_ended_) fill();
  }

 private:
  void fill() {
    cursor_ = 0;
    if (!window_) return;
    bytes_read_ = dos::read(window_.get(), 1, kWindowBytes, file_);
    data_ended_ = bytes_read_ < kWindowBytes;
  }

  dos::File* file_;
  std::unique_ptr<uint8_t[]> window_;
  size_t bytes_read_ = 0;
  size_t cursor_ = 0;
  bool data_ended_ = true;
};

bool passes_region_filter(const uint8_t* record) {
  uint8_t region = record[airport_files::kIndexRegion];
  if (region_mode == 1 && region == 1) return false;
  if (region_mode == 2 && region == 0) return false;
  return true;
}

void write_line(int16_t index, int16_t selected) {
  const char* text = airport_list.line_text[index];
  if (index == selected) {
    put_text(text, kHighlightAttr, kFirstListRow + index, kListCol, back_page);
    std::memcpy(airport_list.chosen_line, text, kLineBytes);
  } else {
    put_text(text, kLineAttr, kFirstListRow + index, kListCol, back_page);
  }
}

// Draws the record as line `index` and keeps its text, offset and region.
void take_line(const uint8_t* record, int16_t index, int16_t selected) {
  char* line = airport_list.line_text[index];
  std::memset(line, ' ', kLineBytes - 1);
  line[kLineBytes - 1] = '\0';
  std::memcpy(line + 2, record + airport_files::kIndexName, airport_files::kNameBytes);
  write_line(index, selected);
  airport_list.line_offset[index] = platform::load_le32(record + airport_files::kIndexOffset);
  airport_list.line_region[index] = record[airport_files::kIndexRegion];
}

// Fills lines from the stream's current record on, passing over the records
// of data files that are not installed. Returns the number of lines filled.
int16_t fill_lines(RecordStream& stream, int16_t selected) {
  int16_t filled = 0;
  while (filled < kListLines && stream.has_record()) {
    if (passes_region_filter(stream.record())) {
      take_line(stream.record(), filled, selected);
      ++filled;
    }
    stream.advance();
  }
  return filled;
}

void clear_lines() { std::memset(airport_list.line_text, 0, sizeof airport_list.line_text); }

}  // namespace

void set_read_window_allocator(ReadWindowAllocator allocator) {
  window_allocator = allocator ? allocator : allocate_with_new;
}

void list_first_page(int16_t selected, LookupAction action) {
  dos::File* file = open_index();
  int first = 0;
  while (first < kBucketCount && bucket_table[first] == 0) ++first;
  if (first == kBucketCount) {
    // No bucket holds a name: the first page is empty.
    dos::close(file);
    clear_lines();
    draw_main_frame();
    draw_lookup_dialog(action);
    airport_list.last_line = -1;
    airport_list.first_page_ready = 1;
    return;
  }
  RecordStream stream(file, bucket_table[first]);
  draw_main_frame();
  draw_lookup_dialog(action);
  clear_lines();
  int16_t filled = fill_lines(stream, selected);
  const bool allocated = stream.allocated();
  dos::close(file);
  airport_list.last_line = static_cast<int16_t>(filled - 1);
  if (allocated) airport_list.first_page_ready = 1;
}

void search_list_page(const char* text, int16_t selected, LookupAction action) {
  clear_lines();
  draw_lookup_dialog(action);
  dos::File* file = open_index();
  int bucket = airport_files::bucket_number(text);
  while (bucket < kBucketCount && bucket_table[bucket] == 0) ++bucket;
  if (bucket >= kBucketCount) {
    dos::close(file);
    airport_list.last_line = -1;
    return;
  }
  RecordStream stream(file, bucket_table[bucket]);
  if (std::strlen(text) > 2) {
    // Past the names below the text; the stream goes on into the next
    // windows when the bucket holds more than one window of names.
    while (stream.has_record() &&
           airport_files::compare_names(
               airport_files::name_field(stream.record() + airport_files::kIndexName), text) < 0) {
      stream.advance();
    }
  }
  int16_t filled = fill_lines(stream, selected);
  const bool allocated = stream.allocated();
  dos::close(file);
  airport_list.last_line = static_cast<int16_t>(filled - 1);
  if (allocated) airport_list.search_page_ready = 1;
}

void redraw_list_page(int16_t selected, LookupAction action) {
  draw_lookup_dialog(action);
  for (int16_t i = 0; i < kListLines; ++i) write_line(i, selected);
}

void list_page(int16_t selected, LookupAction action) {
  if (airport_list.first_page_ready == 1) {
    redraw_list_page(selected, action);
  } else {
    list_first_page(selected, action);
  }
  put_text("Search for", 0x57, 6, 26, back_page);
  put_text("                ", 0x17, 6, 37, back_page);
  set_cursor(25, 0, back_page);
}

}  // namespace reference
