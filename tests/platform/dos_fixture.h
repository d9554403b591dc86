#pragma once
// The DOS services in a sandbox of drives: A: with a disk file, C: with a
// stand-in FS5 folder; shared by the tests of every host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "platform/machine.h"
#include "tests/support/sandbox.h"

namespace dos_testing {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::Sandbox;
using testing_support::write_file;

inline std::string cwd() {
  char buffer[128];
  EXPECT_TRUE(dos::current_directory(buffer, sizeof buffer));
  return buffer;
}

inline std::string read_all(const char* path, const char* mode = "rb") {
  dos::File* f = dos::open(path, mode);
  if (!f) return "<cannot open>";
  std::string text;
  for (int c; (c = dos::get_char(f)) != EOF;) text += static_cast<char>(c);
  dos::close(f);
  return text;
}

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(box.drive('C') / "FltSim5" / "FS5.EXE", "exe");
    write_file(box.drive('C') / "FltSim5" / "Scenery" / "west.spg", "spg");
    write_file(box.drive('A') / "west.01", "disk");
    box.boot("");
  }
  Sandbox box;
};

}  // namespace dos_testing
