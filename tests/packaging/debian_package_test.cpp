// The Debian package of this build, made with CPack: the files it holds and
// what it declares.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "tests/packaging/packaging_support.h"
#include "tests/support/text.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;
using testing_support::contains;
using namespace packaging_test;

TEST(DebianPackage, HoldsTheInstalledFilesAndDeclaresItsDependencies) {
  for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"})
    if (!have(tool)) GTEST_SKIP() << tool << " is not installed (Debian: dpkg-dev)";
  std::string folder = (fs::temp_directory_path() / "orvale-deb-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(folder.data()));
  const CommandResult made = run("cd " + shell_word(BUILD_DIR) + " && " + shell_word(CPACK_COMMAND) + " -G DEB -B " + shell_word(folder));
  ASSERT_EQ(made.status, 0) << made.out << made.err;

  fs::path found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".deb") found = entry.path();
  ASSERT_FALSE(found.empty()) << made.out;
  EXPECT_EQ(found.filename().string().rfind("orvale_" ORVALE_VERSION "_", 0), 0u) << found;

  // dpkg-deb -c lists "-rwxr-xr-x root/root SIZE DATE TIME ./usr/bin/...".
  const CommandResult listed = run("dpkg-deb -c " + shell_word(found.string()));
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::set<std::string> files;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == 'd') continue;
    const size_t at = line.find("./usr/");
    ASSERT_NE(at, std::string::npos) << "outside /usr: " << line;
    files.insert(line.substr(at + 6));
    if (contains(line, "./usr/bin/")) {
      EXPECT_EQ(line.substr(0, 10), "-rwxr-xr-x") << line;
    }
  }
  EXPECT_EQ(files, expected_files());

  const CommandResult fields = run("dpkg-deb -f " + shell_word(found.string()) + " Package Version Depends Recommends");
  ASSERT_EQ(fields.status, 0) << fields.err;
  EXPECT_TRUE(contains(fields.out, "Package: orvale\n")) << fields.out;
  EXPECT_TRUE(contains(fields.out, "Version: " ORVALE_VERSION "\n")) << fields.out;
  // The terminal library (ncurses' libtinfo) and SQLite, found from what the
  // programs link; DOSBox only recommended.
  const size_t depends = fields.out.find("Depends:");
  ASSERT_NE(depends, std::string::npos) << fields.out;
  const std::string depends_line = fields.out.substr(depends, fields.out.find('\n', depends) - depends);
  EXPECT_TRUE(contains(depends_line, "libtinfo") || contains(depends_line, "libncurses")) << depends_line;
  EXPECT_TRUE(contains(depends_line, "libsqlite3")) << depends_line;
  EXPECT_FALSE(contains(depends_line, "dosbox")) << depends_line;
  EXPECT_TRUE(contains(fields.out, "Recommends: dosbox")) << fields.out;
  fs::remove_all(folder);
}

}  // namespace
