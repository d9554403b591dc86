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
  const char* name;    // what is wrong with it
  std::string stored;  // the stored name
};

inline const std::vector<RefusedName>& refused_names() {
  static const std::vector<RefusedName> names = {
      {"drive", "C:EVIL.TXT"},
      {"drive and root", "A:\\EVIL.TXT"},
      {"root", "\\EVIL.TXT"},
      {"host root", "/tmp/EVIL.TXT"},
      {"folder", "SUB\\EVIL.TXT"},
      {"folder, slash", "SUB/EVIL.TXT"},
      {"parent", ".."},
      {"parent folder", "..\\EVIL.TXT"},
      {"parent folder, slash", "../EVIL.TXT"},
      {"dots", "A..B"},
      {"carriage return", "EVIL\r.TXT"},
      {"line feed", "EV\nIL"},
      {"control character", "EV\x01L.TXT"},
      {"tab", "TAB\tNAME"},
      {"zero byte", std::string("EV\0L.TXT", 8)},
      {"delete character", "EVIL\x7F"},
      {"printer", "PRN"},
      {"printer, lower case", "prn"},
      {"console", "CON"},
      {"console, lower case", "con"},
      {"serial", "AUX"},
      {"null device", "NUL"},
      {"device with extension", "NUL.TXT"},
      {"device with extension, lower case", "nul.txt"},
      {"COM1", "COM1"},
      {"COM4", "COM4.DAT"},
      {"LPT1", "LPT1"},
      {"LPT2", "LPT2"},
      {"LPT3", "Lpt3.x"},
      {"device padded with spaces", "PRN  .TXT"},
      {"clock", "CLOCK$"},
      {"clock with extension", "clock$.dat"},
      {"star", "A*B"},
      {"question mark", "A?B"},
      {"less-than", "A<B"},
      {"greater-than", "A>B"},
      {"bar", "A|B"},
      {"quotation mark", "A\"B"},
      {"plus", "A+B.TXT"},
      {"comma", "A,B"},
      {"semicolon", "A;B"},
      {"equals sign", "A=B"},
      {"brackets", "LIST[1].TXT"},
      {"trailing dot", "README.TXT."},
      {"trailing space", "TAVO.EXE "},
      {"empty", ""},
      {"128 bytes", std::string(128, 'n')},
  };
  return names;
}

}  // namespace testing_support
