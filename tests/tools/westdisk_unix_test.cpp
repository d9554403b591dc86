// westdisk where only Unix can set the scene: a FIFO among the files to pack.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/tools/westdisk_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace archive_testing;

// Every FILE that cannot be packed is named with its reason before any
// work; a FIFO is looked at without being opened.
TEST_F(Westdisk, PackNamesEveryFileItCannotTake) {
  const auto args = inputs({{"GOOD.TXT", "good"}});
  const fs::path fifo = root() / "in" / "PIPE";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(root() / "in" / "SUB");
  const ToolRun run = westdisk({"pack", (root() / "p").string(), args[0], fifo.string(),
                                (root() / "in" / "SUB").string(), (root() / "in" / "NONE").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("'" + fifo.string() + "': not a regular file\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("SUB': Is a directory\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cannot stat '" + (root() / "in" / "NONE").string() + "': No such file or directory\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("packing"), std::string::npos);
  EXPECT_FALSE(fs::exists(root() / "p"));
}

}  // namespace
