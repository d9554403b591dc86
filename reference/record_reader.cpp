// The airport records of EAST.APD and WEST.APD, and the chooser that the
// main loop calls.
#include <cstdio>
#include <cstring>

#include "airport_data/index_format.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "reference/airport.h"
#include "reference/main_screen.h"
#include "reference/screen.h"

namespace reference {

using namespace airport_files;

AirportInfo airport_info = {};
char search_text[80] = {};
int16_t first_key_pending = 0;

namespace {

uint8_t record_buffer[kRecordReadBytes] = {};

}  // namespace

void choose_airport(LookupAction* action) {
  first_key_pending = 1;
  const int16_t selected = run_lookup_dialog(search_text, 0x14, 6, 37, 16, *action);
  if (*action == kQuit) return;

  bool east_file;
  if (region_mode == 1) {
    east_file = true;
  } else if (region_mode == 2) {
    east_file = false;
  } else {
    east_file = airport_list.line_region[selected] == 0;
  }
  dos::File* file = dos::open(east_file ? "east.apd" : "west.apd", "rb");
  if (!file) {
    restore_screen();
    platform::print(east_file ? "ERROR: Could not open file EAST.APD\n"
                              : "ERROR: Could not open file WEST.APD\n");
    platform::exit_process(0);
  }
  dos::seek(file, static_cast<long>(airport_list.line_offset[selected]), SEEK_SET);
  // Bytes that the file does not supply read as zero, not as the previous
  // airport's.
  std::memset(record_buffer, 0, sizeof record_buffer);
  dos::read(record_buffer, 1, sizeof record_buffer, file);
  dos::close(file);
  fill_airport_info(record_buffer, airport_info);
}

void reset_airport_globals() {
  airport_list = {};
  std::memset(bucket_table, 0, sizeof bucket_table);
  airport_info = {};
  std::memset(record_buffer, 0, sizeof record_buffer);
  std::memset(search_text, 0, sizeof search_text);
  first_key_pending = 0;
}

}  // namespace reference
