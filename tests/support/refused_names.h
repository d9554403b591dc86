#pragma once
// Stored names that a member may carry and that neither the installer nor
// westdisk writes a file under (packed_file::check_name refuses each): names
// that reach outside the current folder, DOS devices, characters DOS does
// not allow or would drop, and lengths outside 1 to 127. The names that
// reach outside aim at EVIL.TXT, so that a test can look for that file.
#include <string>
#include <vector>

namespace testing_support {

struct RefusedName {
  std::string name;
  const char* why;
};

inline const std::vector<RefusedName>& refused_names() {
  static const std::vector<RefusedName> names = {
      {"C:EVIL.TXT", "drive"},
      {"A:\\EVIL.TXT", "drive and root"},
      {"\\EVIL.TXT", "root"},
      {"/tmp/EVIL.TXT", "host root"},
      {"SUB\\EVIL.TXT", "folder"},
      {"SUB/EVIL.TXT", "folder, slash"},
      {"..", "parent"},
      {"..\\EVIL.TXT", "parent folder"},
      {"../EVIL.TXT", "parent folder, slash"},
      {"A..B", "dots"},
      {"EVIL\r.TXT", "carriage return"},
      {"EV\nIL", "line feed"},
      {"EV\x01L.TXT", "control character"},
      {"TAB\tNAME", "tab"},
      {std::string("EV\0L.TXT", 8), "zero byte"},
      {"EVIL\x7F", "delete character"},
      {"PRN", "printer"},
      {"prn", "printer, lower case"},
      {"CON", "console"},
      {"con", "console, lower case"},
      {"AUX", "serial"},
      {"NUL", "null device"},
      {"NUL.TXT", "device with extension"},
      {"nul.txt", "device with extension, lower case"},
      {"COM1", "COM1"},
      {"COM4.DAT", "COM4"},
      {"LPT1", "LPT1"},
      {"LPT2", "LPT2"},
      {"Lpt3.x", "LPT3"},
      {"PRN  .TXT", "device padded with spaces"},
      {"CLOCK$", "clock"},
      {"clock$.dat", "clock with extension"},
      {"A*B", "star"},
      {"A?B", "question mark"},
      {"A<B", "less-than"},
      {"A>B", "greater-than"},
      {"A|B", "bar"},
      {"A\"B", "quotation mark"},
      {"A+B.TXT", "plus"},
      {"A,B", "comma"},
      {"A;B", "semicolon"},
      {"A=B", "equals sign"},
      {"LIST[1].TXT", "brackets"},
      {"README.TXT.", "trailing dot"},
      {"TAVO.EXE ", "trailing space"},
      {"", "empty"},
      {std::string(128, 'n'), "128 bytes"},
  };
  return names;
}

}  // namespace testing_support
