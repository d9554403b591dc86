// airportdb build as a hostile world tries it (Unix): faults on every write,
// flush, close and rename of each output, links, FIFOs and folders at the
// output names, inputs that are pipes, and lines too long for any CSV file
// of OurAirports. Each case checks the message, the status and the files
// left in the output folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "tests/support/text.h"
#include "tests/tools/airportdb_test_support.h"
#include "tools/airportdb/output_set.h"

namespace airportdb_test {

namespace {

using airportdb::OutputStep;
using testing_support::contains;
using testing_support::read_file;
using testing_support::write_file;

const char* const kOutputs[] = {"EAST.APD", "WEST.APD", "USA.LUP", "CODES.TSV"};

// A file's bytes as a failure message can show them: short ones as they
// are, long ones by size and hash.
std::string summary(const std::string& bytes) {
  if (bytes.size() <= 40) return bytes;
  return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(bytes));
}

// What the folder holds: each name with its bytes, links shown as such.
std::map<std::string, std::string> folder_contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      contents[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      contents[name] = summary(read_file(entry.path()));
    } else {
      contents[name] = "(not a file)";
    }
  }
  return contents;
}

class OutputFaults : public ::testing::Test {
 protected:
  void TearDown() override { airportdb::set_output_fault(nullptr); }
  CommandResult build(const fs::path& out) {
    return airportdb(
        {"build", (kFixtures / "airports.csv").string(), (kFixtures / "runways.csv").string(), out.string()});
  }
  // The set a build before left, distinct from what a build now writes.
  void put_previous_set() {
    fs::create_directories(out());
    for (const char* name : kOutputs) write_file(out() / name, std::string("previous ") + name);
  }
  fs::path out() const { return temp / "out"; }
  TempFolder temp;
};

TEST_F(OutputFaults, AFailedStepLeavesThePreviousSetAsItWas) {
  struct Fault {
    OutputStep step;
    int error;
  };
  const Fault faults[] = {{OutputStep::kWrite, ENOSPC}, {OutputStep::kWrite, EIO},
                          {OutputStep::kFlush, ENOSPC}, {OutputStep::kFlush, EIO},
                          {OutputStep::kClose, ENOSPC}, {OutputStep::kClose, EIO},
                          {OutputStep::kRename, EIO}};
  enum class Before { kNothing, kSet, kSetWithALink };
  for (Before previous : {Before::kNothing, Before::kSet, Before::kSetWithALink}) {
    for (const char* name : kOutputs) {
      for (const Fault& fault : faults) {
        SCOPED_TRACE(std::string(name) + " step " + std::to_string(static_cast<int>(fault.step)) + ": " +
                     std::strerror(fault.error) + ", before: " + std::to_string(static_cast<int>(previous)));
        fs::remove_all(temp.path());
        fs::create_directories(out());
        if (previous != Before::kNothing) put_previous_set();
        if (previous == Before::kSetWithALink) {
          // USA.LUP a link to a file of the user's elsewhere: the link comes back.
          write_file(temp / "elsewhere", "the user's own file");
          fs::remove(out() / "USA.LUP");
          fs::create_symlink(temp / "elsewhere", out() / "USA.LUP");
        }
        const auto before = folder_contents(out());
        airportdb::set_output_fault([&](OutputStep step, const std::string& output) {
          return step == fault.step && output == name ? fault.error : 0;
        });
        const CommandResult run = build(out());
        airportdb::set_output_fault(nullptr);
        EXPECT_EQ(run.status, 1);
        const std::string what =
            fault.step == OutputStep::kRename ? "cannot put in place '" : "cannot write '";
        EXPECT_EQ(run.err, "airportdb: " + what + (out() / name).string() +
                               "': " + std::strerror(fault.error) + "; the files in '" + out().string() +
                               "' are as they were\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(folder_contents(out()), before);
        if (previous == Before::kSetWithALink) {
          EXPECT_EQ(read_file(temp / "elsewhere"), "the user's own file");
        }
      }
    }
  }
  // The same build without a fault replaces the whole set.
  put_previous_set();
  const CommandResult run = build(out());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto after = folder_contents(out());
  EXPECT_EQ(after.size(), 4u);
  for (const char* name : kOutputs) EXPECT_FALSE(after.at(name).starts_with("previous")) << name;
}

TEST_F(OutputFaults, WhatStandsAtAnOutputName) {
  enum class Kind { kLink, kFifo, kFolder };
  for (const char* name : kOutputs) {
    for (Kind kind : {Kind::kLink, Kind::kFifo, Kind::kFolder}) {
      SCOPED_TRACE(std::string(name) + " kind " + std::to_string(static_cast<int>(kind)));
      fs::remove_all(temp.path());
      fs::create_directories(temp.path());
      put_previous_set();
      const fs::path at = out() / name;
      fs::remove(at);
      write_file(temp / "elsewhere", "the user's own file");
      if (kind == Kind::kLink) fs::create_symlink(temp / "elsewhere", at);
      if (kind == Kind::kFifo) {
        ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
      }
      if (kind == Kind::kFolder) fs::create_directory(at);
      const auto before = folder_contents(out());

      const CommandResult run = build(out());  // a FIFO opened for writing would hang here
      EXPECT_EQ(read_file(temp / "elsewhere"), "the user's own file");
      if (kind == Kind::kLink) {
        // Replaced by the file, as tar does, never written through.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(fs::symlink_status(at).type(), fs::file_type::regular);
        continue;
      }
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "airportdb: '" + at.string() + "' is " +
                             (kind == Kind::kFifo ? "a FIFO" : "a folder") +
                             ", not a file; nothing written\n");
      EXPECT_EQ(folder_contents(out()), before);
    }
  }
}

// A pipe's reading end as a path, and a thread that writes the text into it.
class PipeInput {
 public:
  explicit PipeInput(std::string text) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    read_end_ = ends[0];
    writer_ = std::thread([fd = ends[1], text = std::move(text)] {
      for (size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
      }
      close(fd);
    });
  }
  ~PipeInput() {
    writer_.join();
    close(read_end_);
  }
  std::string path() const { return "/dev/fd/" + std::to_string(read_end_); }

 private:
  int read_end_;
  std::thread writer_;
};

TEST_F(OutputFaults, InputsArePipesAsBashMakesThem) {
  const CommandResult from_files = build(temp / "files");
  ASSERT_EQ(from_files.status, 0) << from_files.err;
  PipeInput airports(read_file(kFixtures / "airports.csv"));
  PipeInput runways(read_file(kFixtures / "runways.csv"));
  const CommandResult from_pipes = airportdb({"build", runways.path(), airports.path(), out().string()});
  ASSERT_EQ(from_pipes.status, 0) << from_pipes.err;
  for (const char* name : kOutputs)
    EXPECT_EQ(read_file(out() / name), read_file(temp / "files" / name)) << name;
}

TEST_F(OutputFaults, ALineOverOneMebibyteIsRefusedWithItsNumber) {
  std::string runways = read_file(kFixtures / "runways.csv");
  const size_t third_line = runways.find('\n', runways.find('\n') + 1) + 1;
  const std::string start = "1,2,\"XX\",";  // a runway's first fields
  const size_t mebibyte = size_t{1} << 20;
  struct Case {
    const char* what;
    std::string line;
    bool refused;
  } cases[] = {
      {"a mebibyte exactly", start + std::string(mebibyte - start.size(), '7'), false},
      {"one byte more", start + std::string(mebibyte - start.size() + 1, '7'), true},
      // A quoted field that spans lines: each line counts on its own.
      {"in quotes over many lines",
       start + "\"" + std::string(mebibyte / 2, 'x') + "\n" + std::string(mebibyte, 'x') + "\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = runways;
    text.insert(third_line, c.line + "\n");
    write_file(temp / "runways.csv", text);
    const CommandResult run = airportdb(
        {"build", (kFixtures / "airports.csv").string(), (temp / "runways.csv").string(), out().string()});
    const int line = c.line.find('\n') != std::string::npos ? 4 : 3;
    EXPECT_EQ(run.status, c.refused ? 1 : 0) << run.err;
    EXPECT_EQ(contains(run.err, (temp / "runways.csv").string() + ": line " + std::to_string(line) +
                                    ": longer than 1 MiB"),
              c.refused)
        << run.err;
  }
}

}  // namespace

}  // namespace airportdb_test
