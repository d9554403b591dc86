// The Debian package as scripts/package.sh makes it: two builds from this
// tree in two folders give the same bytes, lintian accepts it, and it holds
// the installed files and declares what it needs.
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

constexpr const char kMaintainer[] = "Package Test <package-test@example.org>";

class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "dpkg-buildflags"})
      if (!have(tool)) GTEST_SKIP() << tool << " is not installed (Debian: dpkg-dev)";
    if (run("git -C " + shell_word(SOURCE_DIR) + " rev-parse --git-dir").status != 0)
      GTEST_SKIP() << "not a git checkout: scripts/package.sh dates the package by the last commit";
  }

  // The package built by scripts/package.sh in BUILD_DIR/package-test/NAME
  // (kept between runs, so that a second run only packs again).
  static fs::path package(const std::string& name) {
    const fs::path folder = fs::path(BUILD_DIR) / "package-test" / name;
    const CommandResult made =
        run(std::string("DEBFULLNAME='Package Test' DEBEMAIL=package-test@example.org ") +
            shell_word(SOURCE_DIR "/scripts/package.sh") + " --build-dir " + shell_word(folder.string()));
    EXPECT_EQ(made.status, 0) << made.err;
    const fs::path deb = made.out.substr(0, made.out.find('\n'));
    EXPECT_TRUE(fs::is_regular_file(deb)) << made.out << made.err;
    return deb;
  }
};

TEST_F(DebianPackage, TwoBuildsOfOneCommitAreAlike) {
  const fs::path one = package("one"), two = package("two");
  ASSERT_FALSE(HasFailure());
  const CommandResult compared = run("cmp " + shell_word(one.string()) + " " + shell_word(two.string()));
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
}

TEST_F(DebianPackage, LintianFindsNothing) {
  if (!have("lintian")) GTEST_SKIP() << "lintian is not installed (Debian: lintian)";
  const fs::path deb = package("one");
  ASSERT_FALSE(HasFailure());
  // Errors, warnings and pedantic tags alike: each line is "X: orvale: tag
  // ..."; lintian's remark on running as root goes to standard error.
  const CommandResult checked = run("lintian --pedantic " + shell_word(deb.string()));
  EXPECT_EQ(checked.out, "");
  EXPECT_EQ(checked.status, 0) << checked.err;
}

TEST_F(DebianPackage, HoldsTheInstalledFilesAndDeclaresWhatItNeeds) {
  const fs::path found = package("one");
  ASSERT_FALSE(HasFailure());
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
    EXPECT_EQ(line.substr(0, 10), contains(line, "./usr/bin/") ? "-rwxr-xr-x" : "-rw-r--r--") << line;
  }
  EXPECT_EQ(files, expected_files());

  const CommandResult fields = run("dpkg-deb -f " + shell_word(found.string()) +
                                   " Package Version Maintainer Section Depends Recommends");
  ASSERT_EQ(fields.status, 0) << fields.err;
  EXPECT_TRUE(contains(fields.out, "Package: orvale\n")) << fields.out;
  EXPECT_TRUE(contains(fields.out, "Version: " ORVALE_VERSION "\n")) << fields.out;
  EXPECT_TRUE(contains(fields.out, std::string("Maintainer: ") + kMaintainer + "\n")) << fields.out;
  EXPECT_TRUE(contains(fields.out, "Section: utils\n")) << fields.out;
  // The terminal library (ncurses' libtinfo) and SQLite, found from what the
  // programs link; DOSBox only recommended.
  const size_t depends = fields.out.find("Depends:");
  ASSERT_NE(depends, std::string::npos) << fields.out;
  const std::string depends_line = fields.out.substr(depends, fields.out.find('\n', depends) - depends);
  EXPECT_TRUE(contains(depends_line, "libtinfo") || contains(depends_line, "libncurses")) << depends_line;
  EXPECT_TRUE(contains(depends_line, "libsqlite3")) << depends_line;
  EXPECT_FALSE(contains(depends_line, "dosbox")) << depends_line;
  EXPECT_TRUE(contains(fields.out, "Recommends: dosbox")) << fields.out;

  // The changelog names the same maintainer and version.
  const CommandResult changelog = run("dpkg-deb --fsys-tarfile " + shell_word(found.string()) +
                                      " | tar -xOf - ./usr/share/doc/orvale/changelog.gz | gzip -dc");
  EXPECT_EQ(changelog.out.rfind("orvale (" ORVALE_VERSION ") ", 0), 0u) << changelog.out;
  EXPECT_TRUE(contains(changelog.out, std::string("\n -- ") + kMaintainer + "  ")) << changelog.out;
}

}  // namespace
