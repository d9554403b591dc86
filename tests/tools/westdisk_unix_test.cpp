// westdisk where only Unix can set the scene: a FIFO among the files to
// pack; links, FIFOs and disk faults at the outputs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "platform/output_file.h"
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
  EXPECT_NE(
      run.err.find("cannot stat '" + (root() / "in" / "NONE").string() + "': No such file or directory\n"),
      std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("packing"), std::string::npos);
  EXPECT_FALSE(fs::exists(root() / "p"));
}

// ---- Faults at the outputs ----

// The disk failing a step of writing an output file: the Nth time the step
// comes, it fails with the errno; or, with appear, the step makes a file
// at the name instead, as another program racing extract would.
struct Fault {
  platform::OutputStep step = platform::OutputStep::kWrite;
  int error = 0;
  int nth = 1;
};

class FaultAtOutputs : public Westdisk {
 protected:
  void TearDown() override { platform::set_output_fault({}); }

  void fail_at(const Fault& fault) {
    auto count = std::make_shared<int>(0);
    platform::set_output_fault([fault, count](platform::OutputStep step) {
      if (step != fault.step || fault.error == 0) return 0;
      return ++*count == fault.nth ? fault.error : 0;
    });
  }
};

// Each row: a fault, or a link or FIFO at an output name, while extract or
// pack writes over what the user has; the message, the status and every
// file left.
TEST_F(FaultAtOutputs, EachFaultLeavesTheOldFilesAndSaysWhy) {
  using Contents = std::map<std::string, std::string>;
  using platform::OutputStep;
  const auto files = inputs({{"A.TXT", "new a"}, {"B.TXT", "new b"}});
  const fs::path set = root() / "set";
  ASSERT_EQ(westdisk({"pack", "-q", set.string(), files[0], files[1]}).status, 0);
  const std::string west01 = testing_support::read_file(set / "west.01");
  const fs::path out = root() / "out";
  const std::string outside = (root() / "outside").string();
  const Contents old_files = {{"A.TXT", "old a"}, {"B.TXT", "old b"}};
  const Contents new_files = {{"A.TXT", "new a"}, {"B.TXT", "new b"}};
  const Contents first_new = {{"A.TXT", "new a"}, {"B.TXT", "old b"}};
  const Contents second_new = {{"A.TXT", "old a"}, {"B.TXT", "new b"}};
  const std::string one_of_two = "westdisk: extracted 1 of 2 members\n";
  const std::string pack_warning =
      "westdisk: warning: the installer cannot install this set: its table has 2 entries; the installer "
      "takes "
      "members 0 and 20 to 42\n";
  // Something else in place of a file that is there.
  const auto link_at = [&](const fs::path& name) {
    fs::remove(name);
    fs::create_symlink(outside, name);
  };
  const auto fifo_at = [&](const fs::path& name) {
    fs::remove(name);
    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
  };
  const Contents old_set = {{"west.01", "the old disk"}, {"west.02", "old disk 2"}};
  const Contents new_set = {{"west.01", west01}};
  struct Case {
    const char* what;
    bool pack;  // else extract --overwrite over old_files
    Fault fault;
    std::function<void()> before;
    int status;
    std::string says;
    Contents after;
  };
  const std::string a = (out / "A.TXT").string();
  const std::string b = (out / "B.TXT").string();
  const std::string disk = (out / "west.01").string();
  const auto none = [] {};
  const Case cases[] = {
      {"extract: ENOSPC on write",
       false,
       {OutputStep::kWrite, ENOSPC},
       none,
       1,
       "westdisk: cannot write '" + a + "': No space left on device\n" + one_of_two,
       second_new},
      {"extract: EIO on flush of the second",
       false,
       {OutputStep::kFlush, EIO, 2},
       none,
       1,
       "westdisk: cannot write '" + b + "': Input/output error\n" + one_of_two,
       first_new},
      {"extract: ENOSPC on close",
       false,
       {OutputStep::kClose, ENOSPC},
       none,
       1,
       "westdisk: cannot write '" + a + "': No space left on device\n" + one_of_two,
       second_new},
      {"extract: a link at a name is replaced, its target kept",
       false,
       {},
       [&] { link_at(out / "B.TXT"); },
       0,
       "",
       new_files},
      {"extract: a FIFO at a name is replaced, never opened",
       false,
       {},
       [&] { fifo_at(out / "B.TXT"); },
       0,
       "",
       new_files},
      {"pack: ENOSPC on write of west.01",
       true,
       {OutputStep::kWrite, ENOSPC},
       none,
       1,
       pack_warning + "westdisk: cannot write '" + disk + "': No space left on device\n",
       old_set},
      {"pack: EIO on flush",
       true,
       {OutputStep::kFlush, EIO},
       none,
       1,
       pack_warning + "westdisk: cannot write '" + disk + "': Input/output error\n",
       old_set},
      {"pack: EIO on close",
       true,
       {OutputStep::kClose, EIO},
       none,
       1,
       pack_warning + "westdisk: cannot write '" + disk + "': Input/output error\n",
       old_set},
      {"pack: a link at west.01 is replaced, its target kept",
       true,
       {},
       [&] { link_at(out / "west.01"); },
       0,
       pack_warning,
       new_set},
      {"pack: a FIFO at west.02 goes with the old set",
       true,
       {},
       [&] { fifo_at(out / "west.02"); },
       0,
       pack_warning,
       new_set},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out);
    fs::create_directories(out);
    testing_support::write_file(outside, "outside");
    for (const auto& [name, bytes] : c.pack ? old_set : old_files)
      testing_support::write_file(out / name, bytes);
    c.before();
    fail_at(c.fault);
    const ToolRun run = c.pack ? westdisk({"pack", "-q", out.string(), files[0], files[1]})
                               : westdisk({"extract", "--overwrite", "-C", out.string(), set.string()});
    platform::set_output_fault({});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.says);
    EXPECT_EQ(folder_contents(out), c.after) << "every file as it should be, and no temporary one";
    EXPECT_EQ(testing_support::read_file(outside), "outside") << "written through a link";
  }
}

// A file that appears at a member's name while extract unpacks it is never
// replaced without --overwrite (with --keep-old it is kept as an existing
// one is); the others are extracted.
TEST_F(FaultAtOutputs, AFileThatAppearsMeanwhileIsKept) {
  const auto files = inputs({{"A.TXT", "new a"}, {"B.TXT", "new b"}});
  const fs::path set = root() / "set";
  ASSERT_EQ(westdisk({"pack", "-q", set.string(), files[0], files[1]}).status, 0);
  const fs::path out = root() / "out";
  struct Case {
    const char* option;
    std::string a_after;
    int status;
    std::string says;
  };
  const std::string appeared = "westdisk: '" + (out / "A.TXT").string() +
                               "' appeared while its member was unpacked; not replaced (use --overwrite)\n"
                               "westdisk: extracted 1 of 2 members\n";
  const Case cases[] = {
      {"", "the other program's", 1, appeared},
      {"--overwrite", "new a", 0, ""},
      {"--keep-old", "the other program's", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    fs::remove_all(out);
    fs::create_directories(out);
    // The other program writes A.TXT while extract flushes its own.
    bool written = false;
    platform::set_output_fault([&](platform::OutputStep step) {
      if (step == platform::OutputStep::kFlush && !written) {
        testing_support::write_file(out / "A.TXT", "the other program's");
        written = true;
      }
      return 0;
    });
    std::vector<std::string> args = {"extract", "-C", out.string(), set.string()};
    if (*c.option) args.push_back(c.option);
    const ToolRun run = westdisk(args);
    platform::set_output_fault({});
    const std::map<std::string, std::string> expected = {{"A.TXT", c.a_after}, {"B.TXT", "new b"}};
    EXPECT_EQ(folder_contents(out), expected);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.says);
  }
}

}  // namespace
