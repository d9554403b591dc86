// Host files that are not what they claim to be, signals in the middle of
// file calls, members that run out of stream, stored names DOS could not
// create, and the screen while a file call waits. One table per program,
// each row with its message, exit status and the files it leaves, looked
// at on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/pack.h"
#include "archive/packed_file.h"
#include "installer/disk_set.h"
#include "platform/machine.h"
#include "platform/scripted_frontend.h"
#include "platform/waiting_call.h"
#include "tests/installer/install_fixture.h"
#include "tests/reference/tavo_run.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/refused_names.h"
#include "tests/support/table.h"

using namespace installer;

namespace {

namespace fs = std::filesystem;
using namespace installer_test;
using namespace std::chrono_literals;
using platform::FileOp;
using namespace reliability;
using Injector = std::function<bool(FileOp, const std::string&)>;

// The text of the file that the link rows point at. It ends in a bare newline, which shows whether
// a copy was rewritten as DOS text or taken over byte for byte.
const std::string kOutsideText = "kept outside\n";

// What a name itself is on disk, with links not followed.
enum class Kind { kMissing, kRegular, kLink, kFifo, kDirectory, kOther };

// Uses lstat, so a link is reported as a link even when its target is a regular file or is gone. A
// failing lstat, whatever the reason, counts as kMissing.
Kind kind_of(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Kind::kMissing;
  if (S_ISREG(st.st_mode)) return Kind::kRegular;
  if (S_ISLNK(st.st_mode)) return Kind::kLink;
  if (S_ISFIFO(st.st_mode)) return Kind::kFifo;
  if (S_ISDIR(st.st_mode)) return Kind::kDirectory;
  return Kind::kOther;
}

// Creates the parent folders first, so a row can put a FIFO into a folder that is not there yet.
// The name itself must be free, because mkfifo fails on an existing one. The ASSERT leaves just
// this helper; the caller goes on.
void make_fifo(const fs::path& path) {
  fs::create_directories(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

Bytes member_named(const std::string& name, const Bytes& data) { return pack_member(name, data); }

// A member whose header asks for unpacked_size bytes from a stream of
// stream_bytes.
Bytes member_with_sizes(const std::string& name, uint32_t unpacked_size, uint32_t stream_bytes) {
  // The sizes are written by hand instead of by pack_member, so the header can promise more than
  // the stream holds: 0xFFFFFFFF bytes from a stream of 3, for instance. The layout is header,
  // name, stream.
  packed_file::Header header;
  header.unpacked_size = unpacked_size;
  header.packed_size = stream_bytes;
  header.name_length = static_cast<uint16_t>(name.size());
  Bytes member(packed_file::kHeaderSize);
  packed_file::write_header(header, member.data());
  member.insert(member.end(), name.begin(), name.end());
  // packed_size stays truthful: exactly that many bytes follow the name. What is wrong with the
  // member is the unpacked size it claims.
  const Bytes stream = noise(stream_bytes, 5);
  member.insert(member.end(), stream.begin(), stream.end());
  return member;
}

// The sandbox starts with a complete set of disks, the follow-on program, an FS5.INI holding
// kOldIni and one file outside the installation's folders. Rows change it from there, so a row's
// setup states just its difference.
class HostFiles : public InstallTest {
 public:
  // The rows of the tables below reach the sandbox through these.
  using InstallTest::a;
  using InstallTest::apd;
  using InstallTest::box;
  using InstallTest::expect_installed_files;
  using InstallTest::fs5;
  using InstallTest::holmdrv_fso;
  using InstallTest::put_config;
  using InstallTest::scenery;
  using InstallTest::usa_text;

  // Public because the table test calls it again for its rows. It therefore has to rebuild
  // everything from emptied drives, including the outside file.
  void SetUp() override {
    InstallTest::SetUp();
    write_disks(a(), disk_files(lay_out(product_members(), 43, kAreaBytes)));
    put_follow_on_program();
    put_config(kOldIni);
    testing_support::write_file(outside(), kOutsideText);
  }
  fs::path outside() const { return box.root() / "d" / "outside.txt"; }
  // Member 0 (the first one extracted, into SCENERY) replaced.
  void put_member0(const Bytes& member, uint32_t area_bytes = kAreaBytes) {
    // The old disks go first: a new layout may need fewer of them, and a leftover west.* file
    // would be counted by disk_count and give all_keys too many disks.
    for (const std::string& name : names_in(a()))
      if (name.rfind("west.", 0) == 0) fs::remove(a() / name);
    // The other members stay as they are, so what the run does differently comes from member 0 or
    // from the area size.
    std::vector<PlacedMember> members = product_members();
    members[0].bytes = member;
    write_disks(a(), disk_files(lay_out(members, 43, area_bytes)));
  }
  // Counts the files on A whose names start with "west.", so the keys follow the layout actually
  // written.
  int disk_count() const {
    int n = 0;
    for (const std::string& name : names_in(a())) n += name.rfind("west.", 0) == 0 ? 1 : 0;
    return n;
  }
  // Call it after a row's setup: put_member0 can change the number of disks, and with it the keys
  // needed.
  std::string all_keys() const { return kAcceptDefaults + disk_keys(disk_count()); }
};

// Rows are independent: the loop at the end empties the drives, sets them up again, applies the
// row, runs the installer and compares the result before looking at the disk.
TEST_F(HostFiles, EachCaseEndsWithItsMessageStatusAndFiles) {
  struct Case {
    std::string name;
    std::function<void(HostFiles&)> setup;
    std::string output;  // "" for a completed installation (the follow-on program starts)
    int status;          // a completed installation's is 0: the follow-on program's
    // Completed installations end in kExec, the start of the follow-on program, so those rows have
    // to say so; the default suits the rows that stop with a message.
    platform::EndReason reason = platform::EndReason::kExit;
    // The files afterwards, on disk.
    std::function<void(HostFiles&)> check = [](HostFiles&) {};
    // When empty, the loop asks for all_keys() after the setup has run. Rows that press Esc bring
    // their own keys.
    std::string keys = "";  // "" for Enter everywhere
    // Sets a fault or a signal through the machine's hooks.
    std::function<Injector(platform::ScriptedFrontend&, HostFiles&)> hook = nullptr;
  };
  using T = HostFiles;
  auto outside_kept = [](T& t) { EXPECT_EQ(read_text(t.outside()), kOutsideText); };
  // Holds both for a run that stopped before the update and for one that undid it: the old text is
  // in FS5.INI and no FS5.USA is left behind.
  auto configuration_untouched = [](T& t) {
    EXPECT_EQ(read_text(dos_file(t.fs5(), "fs5.ini")), kOldIni);
    EXPECT_FALSE(fs::exists(dos_file(t.fs5(), "fs5.usa")));
  };
  // Makes a hook that raises the signal at calls of kind op whose path contains the given text,
  // compared with case. The operation, path and number are copied, since the injector is used long
  // after this function returns; the frontend is the run's own and is taken by reference.
  auto signal_at = [](FileOp op, std::string path, int signal_number) {
    return [=](platform::ScriptedFrontend& frontend, T&) {
      return Injector([=, &frontend](FileOp o, const std::string& p) {
        if (o != op || p.find(path) == std::string::npos) return false;
        // The signal is set before the call reports failure, so the program faces both at once and
        // must let the signal decide. The rows expect 128 plus its number: SIGHUP is 1 and gives
        // 129, SIGINT 2 gives 130, SIGTERM 15 gives 143.
        frontend.signal = signal_number;
        return true;  // the call fails as one that a signal interrupted
      });
    };
  };
  auto refused_name = [&](const std::string& name) {
    // The name is left empty here and filled in by the loop that appends these rows. The keys and
    // the hook keep their defaults.
    return Case{"",
                [name](T& t) { t.put_member0(member_named(name, bytes_of("x"))); },
                kUnpackError,
                1,
                platform::EndReason::kExit,
                [](T& t) {
                  // The refused member is the first one extracted, so an empty folder shows that
                  // it was not created under another name and that the members after it were not
                  // unpacked either.
                  EXPECT_EQ(names_in(t.scenery()), Names{});
                  EXPECT_EQ(read_text(dos_file(t.fs5(), "fs5.ini")), kOldIni);
                }};
  };

  // A link at the name of a file written into C:\APD, to a file outside:
  // replaced by the file, the outside one kept.
  auto link_in_apd_to_outside = [&](const std::string& name) {
    // The setup and the check copy the name, because the parameter is gone by the time the row
    // runs. The check reaches outside_kept by reference, which lives as long as the test body.
    return Case{"link at C:\\APD\\" + name + " to a file outside",
                [name](T& t) {
                  // A link cannot be made in a folder that does not exist, and an existing folder
                  // does no harm here.
                  fs::create_directories(t.apd());
                  fs::create_symlink(t.outside(), t.apd() / name);
                },
                "",
                0,
                platform::EndReason::kExec,
                [&, name](T& t) {
                  outside_kept(t);
                  EXPECT_EQ(kind_of(t.apd() / name), Kind::kRegular);
                  t.expect_installed_files();
                }};
  };

  // A vector, because the rows for refused stored names are appended after the written-out ones.
  std::vector<Case> cases = {
      // ---- Links at the names of files that are written: replaced ----
      link_in_apd_to_outside("USA.LUP"),
      {"dangling link at C:\\APD\\USA.LUP",
       [](T& t) {
         fs::create_directories(t.apd());
         fs::create_symlink(t.box.root() / "d" / "new.txt", t.apd() / "USA.LUP");
       },
       "", 0, platform::EndReason::kExec,
       [](T& t) {
         // Writing through the link would have created new.txt, so its absence shows that the link
         // was not followed.
         EXPECT_FALSE(fs::exists(t.box.root() / "d" / "new.txt"));
         EXPECT_EQ(kind_of(t.apd() / "USA.LUP"), Kind::kRegular);
         t.expect_installed_files();
       }},
      link_in_apd_to_outside("tavo.exe"),
      {"link named HOLMDRV.FSO", [](T& t) { fs::create_symlink(t.outside(), t.fs5() / "HOLMDRV.FSO"); }, "",
       0, platform::EndReason::kExec,
       [&](T& t) {
         outside_kept(t);
         EXPECT_EQ(kind_of(t.fs5() / "HOLMDRV.FSO"), Kind::kRegular);
         EXPECT_EQ(read_text(t.fs5() / "HOLMDRV.FSO"), string_of(t.holmdrv_fso));
       }},
      {"link to /dev/null at C:\\APD\\EAST.APD",
       [](T& t) {
         fs::create_directories(t.apd());
         fs::create_symlink("/dev/null", t.apd() / "EAST.APD");
       },
       "", 0, platform::EndReason::kExec,
       [](T& t) {
         // Writing through this link would succeed and lose the data without an error, so the kind
         // of file left and its contents are what tell.
         EXPECT_EQ(kind_of(t.apd() / "EAST.APD"), Kind::kRegular);
         t.expect_installed_files();
       }},
      {"link at C:\\APD\\tavo.exe to a folder outside",
       [](T& t) {
         fs::create_directories(t.box.root() / "d" / "folder");
         fs::create_directories(t.apd());
         fs::create_directory_symlink(t.box.root() / "d" / "folder", t.apd() / "tavo.exe");
       },
       "", 0, platform::EndReason::kExec,
       [](T& t) {
         EXPECT_EQ(kind_of(t.apd() / "tavo.exe"), Kind::kRegular);
         // A link to a folder could also be taken as the place to put the file in. The folder has
         // to stay empty and the name itself has to become the file.
         EXPECT_EQ(names_in(t.box.root() / "d" / "folder"), Names{});
         t.expect_installed_files();
       }},
      // FS5.INI and FS5.USA are renamed over: a link there goes, the file
      // it points at stays as it was.
      {"link at FS5.INI to a file outside",
       [](T& t) {
         // The FS5.INI from SetUp has to go before a link can take its name.
         fs::remove(t.fs5() / "FS5.INI");
         fs::create_symlink(t.outside(), t.fs5() / "FS5.INI");
       },
       "", 0, platform::EndReason::kExec,
       [&](T& t) {
         outside_kept(t);
         EXPECT_EQ(kind_of(t.fs5() / "FS5.INI"), Kind::kRegular);
         // The old configuration was read through the link: its "\n" has become "\r\n" in the new
         // file, with the module's text after it. The backup checked next still has the bare "\n".
         EXPECT_EQ(read_text(t.fs5() / "FS5.INI"), "kept outside\r\n" + kModule);  // as DOS text
         EXPECT_EQ(t.usa_text(), kOutsideText);
       }},
      {"link at FS5.USA to a file outside",
       [](T& t) { fs::create_symlink(t.outside(), t.fs5() / "FS5.USA"); }, "", 0, platform::EndReason::kExec,
       [&](T& t) {
         outside_kept(t);
         EXPECT_EQ(kind_of(t.fs5() / "FS5.USA"), Kind::kRegular);
         EXPECT_EQ(read_text(t.fs5() / "FS5.USA"), kOldIni);
         EXPECT_EQ(read_text(t.fs5() / "FS5.INI"), kOldIni + kModule);
       }},
      // What a run cut short left at a temporary name goes, whatever it is.
      {"link at FS5.INI's temporary name to a file outside",
       [](T& t) { fs::create_symlink(t.outside(), t.fs5() / ".fs5.ini.tmp"); }, "", 0,
       platform::EndReason::kExec,
       [&](T& t) {
         outside_kept(t);
         // symlink_status looks at the name itself, so a link left behind would be found even if
         // its target were gone.
         EXPECT_FALSE(fs::exists(fs::symlink_status(t.fs5() / ".fs5.ini.tmp")));
         EXPECT_EQ(read_text(t.fs5() / "FS5.INI"), kOldIni + kModule);
       }},
      {"FIFO at FS5.USA's temporary name", [](T& t) { make_fifo(t.fs5() / ".fs5.usa.tmp"); }, "", 0,
       platform::EndReason::kExec,
       [](T& t) {
         // A FIFO at a temporary name is cleared away like a link; a folder there is not, as a
         // later row shows.
         EXPECT_EQ(kind_of(t.fs5() / ".fs5.usa.tmp"), Kind::kMissing);
         EXPECT_EQ(t.usa_text(), kOldIni);
       }},
      // A folder on the way that is a link is the user's choice.
      {"SCENERY a link to a folder elsewhere",
       [](T& t) {
         fs::create_directories(t.box.root() / "d" / "scenery");
         fs::remove_all(t.fs5() / "SCENERY");
         fs::create_directory_symlink(t.box.root() / "d" / "scenery", t.fs5() / "SCENERY");
       },
       "", 0, platform::EndReason::kExec,
       [](T& t) {
         // Unlike a link at a file's name, this one survives, and the members arrive in the folder
         // it points at.
         EXPECT_EQ(kind_of(t.fs5() / "SCENERY"), Kind::kLink);
         EXPECT_TRUE(fs::exists(t.box.root() / "d" / "scenery" / "sd-west.spg"));
       }},

      // ---- FIFOs and folders: refused at once, with the step's message ----
      {"FIFO as west.02: the prompt stays until Esc",
       [](T& t) {
         fs::remove(t.a() / "west.02");
         // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait
         // forever.
         make_fifo(t.a() / "west.02");
       },
       "Installation Aborted\n", 1, platform::EndReason::kExit,
       [](T& t) {
         // The row's keys answer for the first disk, then press Enter twice at the prompt for
         // west.02. The FIFO is not accepted as that disk, so the prompt is still there for Esc to
         // end the run.
         EXPECT_EQ(kind_of(t.a() / "west.02"), Kind::kFifo);
         EXPECT_EQ(read_text(dos_file(t.fs5(), "fs5.ini")), kOldIni);
       },
       kAcceptDefaults + disk_keys(1) + "{Wait 100000}{Enter}{Enter}{Esc}"},
      {"FIFO as a member's target", [](T& t) { make_fifo(t.fs5() / "SCENERY" / "WEST.BGL"); }, kUnpackError,
       1, platform::EndReason::kExit,
       [&](T& t) {
         EXPECT_EQ(kind_of(t.scenery() / "WEST.BGL"), Kind::kFifo);
         // The member before WEST.BGL is already out and stays under its stored name, west.spg. It
         // has not become sd-west.spg, because the run stops before that.
         EXPECT_EQ(names_in(t.scenery()), (Names{"west.spg", "WEST.BGL"}));
         configuration_untouched(t);
       }},
      {"FIFO as C:\\APD\\USA.LUP", [](T& t) { make_fifo(t.apd() / "USA.LUP"); }, kUnpackError, 1,
       platform::EndReason::kExit,
       [&](T& t) {
         EXPECT_EQ(kind_of(t.apd() / "USA.LUP"), Kind::kFifo);
         configuration_untouched(t);
       }},
      {"folder as a member's target", [](T& t) { fs::create_directories(t.fs5() / "SCENERY" / "WEST.BGL"); },
       kUnpackError, 1, platform::EndReason::kExit,
       [](T& t) { EXPECT_EQ(kind_of(t.scenery() / "WEST.BGL"), Kind::kDirectory); }},
      {"FIFO as a copy's destination", [](T& t) { make_fifo(t.fs5() / "holmdrv.cfg"); },
       "Error copying C:\\FLTSIM5\\holmdrv.cfg\n", 1, platform::EndReason::kExit,
       [&](T& t) {
         EXPECT_EQ(kind_of(t.fs5() / "holmdrv.cfg"), Kind::kFifo);
         configuration_untouched(t);
       }},
      {"FIFO as FS5.USA", [](T& t) { make_fifo(t.fs5() / "FS5.USA"); }, "Error reading installation disk\n",
       1, platform::EndReason::kExit,
       [](T& t) {
         EXPECT_EQ(kind_of(t.fs5() / "FS5.USA"), Kind::kFifo);
         // configuration_untouched does not fit here: it wants no FS5.USA at all, and the FIFO is
         // still at that name.
         EXPECT_EQ(read_text(t.fs5() / "FS5.INI"), kOldIni);
       }},
      {"folder at FS5.INI's temporary name", [](T& t) { fs::create_directories(t.fs5() / ".fs5.ini.tmp"); },
       "Error reading installation disk\n", 1, platform::EndReason::kExit,
       [&](T& t) {
         // Links and FIFOs at a temporary name are removed, but a folder might hold something, so
         // it stays and the step fails with the configuration as it was.
         EXPECT_EQ(kind_of(t.fs5() / ".fs5.ini.tmp"), Kind::kDirectory);
         configuration_untouched(t);
       }},
      // Members go into the folder the step names, or nowhere.
      {"a file named SCENERY",
       [](T& t) {
         fs::remove_all(t.fs5() / "SCENERY");
         testing_support::write_file(t.fs5() / "SCENERY", "not a folder");
       },
       "Error creating directory C:\\FLTSIM5\\scenery\n", 1, platform::EndReason::kExit,
       [&](T& t) {
         // The exact set of names shows that no member was dropped into the root of C: after the
         // folder could not be made.
         EXPECT_EQ(names_in(t.box.drive('C')), (Names{"APD", "FLTSIM5"}));
         EXPECT_EQ(read_text(t.fs5() / "SCENERY"), "not a folder");
         configuration_untouched(t);
       }},
      // Unpacked, west.spg must take its final name.
      {"a folder named sd-west.spg", [](T& t) { fs::create_directories(t.scenery() / "sd-west.spg"); },
       kUnpackError, 1, platform::EndReason::kExit,
       [&](T& t) {
         EXPECT_EQ(kind_of(t.scenery() / "sd-west.spg"), Kind::kDirectory);
         // The unpacked member is not lost when its final name is taken: it stays under the name
         // it was stored with.
         EXPECT_EQ(kind_of(t.scenery() / "west.spg"), Kind::kRegular);
         configuration_untouched(t);
       }},
      // A source that is no regular file counts as missing: skipped.
      {"FIFO as a copy's source",
       [](T& t) {
         fs::remove(t.a() / "tavo.exe");
         make_fifo(t.a() / "tavo.exe");
       },
       "", 0, platform::EndReason::kExec,
       [](T& t) {
         // The missing source is passed over without a message, and the run still goes on to add
         // the module to FS5.INI.
         EXPECT_EQ(names_in(t.apd()).count("tavo.exe"), 0u);
         EXPECT_EQ(read_text(dos_file(t.fs5(), "fs5.ini")), kOldIni + kModule);
       }},
      {"FIFO as FS5.INI: read as no configuration at all",
       [](T& t) {
         fs::remove(t.fs5() / "FS5.INI");
         make_fifo(t.fs5() / "FS5.INI");
       },
       "Error reading installation disk\n", 1, platform::EndReason::kExit,
       [](T& t) {
         // Checks the kind and not the text, since reading a FIFO that has no writer could hang
         // the test.
         EXPECT_EQ(kind_of(t.fs5() / "FS5.INI"), Kind::kFifo);
         EXPECT_FALSE(fs::exists(dos_file(t.fs5(), "fs5.usa")));
       }},

      // ---- A signal wins over the failure of the call it interrupts ----
      {"SIGHUP while west.02 opens",
       {},
       "",
       129,
       platform::EndReason::kSignal,
       [&](T& t) { configuration_untouched(t); },
       "",
       signal_at(FileOp::kOpen, "west.02", SIGHUP)},
      {"SIGTERM while a member's file is created",
       {},
       "",
       143,
       platform::EndReason::kSignal,
       [&](T& t) {
         // The signal comes as the second member is created, so the first is there in full and
         // nothing exists yet under the second's name.
         EXPECT_EQ(names_in(t.scenery()), Names{"west.spg"});
         configuration_untouched(t);
       },
       "",
       signal_at(FileOp::kCreate, "WEST.BGL", SIGTERM)},
      {"SIGINT while a copy reads",
       {},
       "",
       130,
       platform::EndReason::kSignal,
       [&](T& t) { configuration_untouched(t); },
       "",
       signal_at(FileOp::kRead, "tavo.exe", SIGINT)},
      // Ended in the middle of the configuration update, the original is
      // back under its own name.
      {"SIGINT while the backup is written",
       {},
       "",
       130,
       platform::EndReason::kSignal,
       [&](T& t) { configuration_untouched(t); },
       "",
       signal_at(FileOp::kWrite, "fs5.usa", SIGINT)},
      {"SIGINT while the backup is put in place",
       {},
       "",
       130,
       platform::EndReason::kSignal,
       [&](T& t) { configuration_untouched(t); },
       "",
       signal_at(FileOp::kRename, "fs5.usa", SIGINT)},
      {"SIGTERM while FS5.INI is written",
       {},
       "",
       143,
       platform::EndReason::kSignal,
       [&](T& t) { configuration_untouched(t); },
       "",
       signal_at(FileOp::kWrite, "fs5.ini", SIGTERM)},

      // ---- Streams that run out ----
      {"member of 4 GiB - 1 bytes with a 3-byte stream",
       [](T& t) { t.put_member0(member_with_sizes("BIG.DAT", 0xFFFFFFFFu, 3)); }, kUnpackError, 1,
       platform::EndReason::kExit,
       [&](T& t) {
         // Neither a partial file nor one grown to the claimed 4,294,967,295 bytes may remain
         // after the stream's 3 bytes run out.
         EXPECT_EQ(names_in(t.scenery()), Names{});
         configuration_untouched(t);
       }},
      {"member whose stream ends half way",
       [](T& t) {
         Bytes whole = pack_member("west.spg", noise(20000, 3));
         packed_file::Header header = packed_file::parse_header(whole.data());
         // Where the stream starts: the fixed header comes first, then the name, whose length the
         // header gives.
         const size_t name_end = packed_file::kHeaderSize + header.name_length;
         header.packed_size /= 2;
         packed_file::write_header(header, whole.data());
         // Cut to the halved packed_size, so header and data agree on the stream's length. A
         // stream of 20001 bytes would become 10000. The unpacked size still promises the whole
         // 20000 bytes, which the stream can no longer deliver.
         whole.resize(name_end + header.packed_size);
         t.put_member0(whole);
       },
       kUnpackError, 1, platform::EndReason::kExit, [](T& t) { EXPECT_EQ(names_in(t.scenery()), Names{}); }},
      // The keyboard is read while the output grows: the 21st look finds
      // Esc long before the 4 MiB of this member are out.
      {"Esc while a member writes much from few bytes",
       [](T& t) { t.put_member0(pack_member("west.spg", Bytes(4u << 20, 0)), 1u << 20); },
       "Installation Aborted\n", 1, platform::EndReason::kExit,
       [](T& t) {
         // After Esc the partial file stays, unlike after a broken stream. The ASSERT is needed
         // because file_size throws when the file is missing.
         ASSERT_TRUE(fs::exists(t.scenery() / "west.spg"));
         // Less than 1 MiB of the 4 MiB on disk means that the key was seen in the first quarter
         // of the output, not after the member was finished.
         EXPECT_LT(fs::file_size(t.scenery() / "west.spg"), 1u << 20);
       },
       kAcceptDefaults + "{Enter}{Wait 20}{Esc}"},

      // ---- FS5.INI ----
      {"FS5.INI that lists the module: neither moved nor written",
       [](T& t) { t.put_config(kOldIni + kModule, kOldIni); }, "", 0, platform::EndReason::kExec,
       [](T& t) {
         EXPECT_EQ(read_text(dos_file(t.fs5(), "fs5.ini")), kOldIni + kModule);
         // The backup from an earlier installation must survive. A new one made now would contain
         // the module's text as well and could no longer restore the original.
         EXPECT_EQ(t.usa_text(), kOldIni);
       }},
  };
  // Stored names that DOS could not create, would fold into another, or
  // that reach outside the folder.
  for (const testing_support::RefusedName& refused : testing_support::refused_names()) {
    Case row = refused_name(refused.stored);
    row.name = std::string("stored name: ") + refused.name;
    cases.push_back(row);
  }
  testing_support::for_each_case(cases, [&](const Case& row) {
    // A fresh sandbox for every row.
    for (char drive : {'A', 'C', 'D'}) {
      // Empties the drive folders but keeps the folders themselves. remove_all deletes a link and
      // not what it points at, so the rows linking to /dev/null or to other folders are cleared
      // without harm.
      for (const auto& entry : fs::directory_iterator(box.drive(drive))) fs::remove_all(entry.path());
    }
    // The fixture's own call before the test body prepared a sandbox that was just emptied, so it
    // is built again here.
    SetUp();
    // The signal rows pass {} as setup, an empty function, and calling one of those throws.
    if (row.setup) row.setup(*this);
    const auto started = std::chrono::steady_clock::now();
    InstallRun r =
        run(row.keys.empty() ? all_keys() : row.keys, {}, [&](platform::ScriptedFrontend& frontend) {
          // The hook needs the frontend of this very run, to set the signal on it, so the injector
          // can only be made once the run hands its frontend over.
          if (row.hook) platform::set_fault_injector(row.hook(frontend, *this));
        });
    // Bounds the time as well as the result: a row that got the right message after a long wait on
    // a FIFO would still fail.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_EQ(r.output, row.output);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.reason, row.reason);
    // The expectations above do not stop the row, so the files are looked at even when the message
    // or status is wrong.
    row.check(*this);
  });
}

TEST_F(HostFiles, FS5IniThatCannotBeReadStaysAsItIs) {
  // Root ignores the permission bits, so the read would succeed and the case could not arise.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
  fs::permissions(fs5() / "FS5.INI", fs::perms::none);
  const auto started = std::chrono::steady_clock::now();
  InstallRun r = run(all_keys());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_EQ(r.output, "Error reading installation disk\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.reason, platform::EndReason::kExit);
  // Still mode 000, so the file was not replaced by a new one with ordinary permissions.
  EXPECT_EQ(fs::status(fs5() / "FS5.INI").permissions(), fs::perms::none);
  // The test has to be able to read the file again before it can compare the text.
  fs::permissions(fs5() / "FS5.INI", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_text(dos_file(fs5(), "fs5.ini")), kOldIni);
  EXPECT_FALSE(fs::exists(dos_file(fs5(), "fs5.usa")));
}

// ---- The screen while a file call waits ----

// What a terminal would show: the visible page as the background redraw
// last drew it.
class Snapshots {
 public:
  // The callback keeps a pointer to this object, so the object must outlive the redraw: call
  // stop() before it is destroyed.
  void start() {
    platform::start_background_redraw([this] {
      std::lock_guard lock(mutex_);
      last_ = platform::page_text(bios::state(), bios::state().active_page);
      // Counts redraws even when the picture stays the same, so a test can tell a redraw that goes
      // on from one that has stalled.
      ++count_;
    });
  }
  void stop() { platform::stop_background_redraw(); }
  // Copies text and count under one lock, so both come from the same redraw.
  std::pair<std::string, int> last() {
    std::lock_guard lock(mutex_);
    return {last_, count_};
  }

 private:
  // Guards last_ and count_, which the redraw writes while the test reads them.
  std::mutex mutex_;
  std::string last_;
  int count_ = 0;
};

// Holds one file call back from inside the fault injector and compares what the redraw shows in
// the meantime with the text buffer as it was when the call began.
TEST_F(HostFiles, TheScreenFollowsTheTextBufferWhileAFileCallWaits) {
  struct Case {
    const char* name;
    FileOp op;
    std::string path;                // the call that is held back
    // Counted over the calls that match both the operation and the path; other calls do not add to
    // it.
    int nth;                         // its n-th time
    std::vector<std::string> shown;  // texts on the screen while it waits
  };
  const Case cases[] = {
      {"a slow read of tavo.exe's copy",
       FileOp::kRead,
       "tavo.exe",
       1,
       {"Installing Scenery", "Copying: tavo.exe"}},
      // The second read of west.01's data area (after its header, and the
      // header and table again): the bar drawn before it.
      {"a slow disk read", FileOp::kRead, "west.01", 6, {"Installing disk 01", "Press ESC to quit"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Snapshots snapshots;
    std::string program_page;
    std::string terminal_page;
    // Stays -1 if the chosen call never comes, and then the check for more than 0 fails instead of
    // passing unnoticed.
    int redraws_while_waiting = -1;
    int bar_cells = -1;  // what the bar must show during a disk read
    // Shared by pointer, so that copies of the injector count together.
    auto count = std::make_shared<int>(0);
    InstallRun r = run(all_keys(), {}, [&](platform::ScriptedFrontend&) {
      snapshots.start();
      platform::set_fault_injector([&, count](FileOp op, const std::string& path) {
        // The count goes up just when operation and path match, thanks to the order of the
        // conditions. With nth 6, five matching reads pass without delay and the sixth is held.
        // The injector returns false throughout, so no call fails.
        if (op != row.op || path.find(row.path) == std::string::npos || ++*count != row.nth) return false;
        program_page = platform::page_text(bios::state(), bios::state().active_page);
        // With no data size there is nothing to divide by, and bar_cells keeps its -1. Otherwise
        // the bar has 16 cells, rounded down: position 30000 of 120000 gives 480000 / 120000 = 4.
        // The product is taken in 64 bits so that a large position cannot wrap.
        if (disk_set.data_size != 0)
          bar_cells = static_cast<int>(uint64_t{disk_set.position} * 16 / disk_set.data_size);
        // last() gives the lock back before the sleep; holding it would block the very redraw that
        // is being measured.
        const int before = snapshots.last().second;
        std::this_thread::sleep_for(300ms);  // the read is held back
        auto [page, after] = snapshots.last();
        terminal_page = page;
        redraws_while_waiting = after - before;
        return false;
      });
    });
    // Must come before the end of this pass, when the snapshots object that the redraw writes to
    // is destroyed.
    snapshots.stop();
    EXPECT_EQ(r.output, "");
    // A slow call is not a failed one: the installation still completes and starts the follow-on
    // program.
    EXPECT_TRUE(r.exec.has_value());
    EXPECT_GT(redraws_while_waiting, 0);
    // Within 300 ms the terminal shows everything drawn before the call.
    EXPECT_EQ(terminal_page, program_page);
    for (const std::string& text : row.shown) {
      EXPECT_NE(terminal_page.find(text), std::string::npos) << text << " not in\n" << terminal_page;
    }
    if (row.op == FileOp::kRead && row.path == "west.01") {
      // Every cell of the bar for the data read before this read.
      int blocks = 0;
      // Counts the full-block characters on the page. Searching on from at + 1 lands inside the
      // three-byte UTF-8 sequence, where no new match can begin, so a block is not counted twice.
      for (size_t at = terminal_page.find("\u2588"); at != std::string::npos;
           at = terminal_page.find("\u2588", at + 1))
        ++blocks;
      // Rules out the -1 of a bar that was never worked out, and a 0 that an empty bar would
      // match.
      EXPECT_GT(bar_cells, 0);
      EXPECT_EQ(blocks, bar_cells) << terminal_page;
    }
  }
}

// ---- tavo's files and the printer ----

TEST(TavoHostFiles, FilesThatAreNoRegularFilesCountAsMissing) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder, tavo_testing::TavoRun& run)> setup;
    std::string keys;
    int status;
    std::string output;
  };
  // The file has to be removed first, since mkfifo fails on a name in use. The returned function
  // copies the name, because the row runs later.
  auto replace_by_fifo = [](const std::string& name) {
    return [name](const fs::path& folder, tavo_testing::TavoRun&) {
      fs::remove(folder / name);
      make_fifo(folder / name);
    };
  };
  const Case cases[] = {
      {"FIFO as USA.LUP", replace_by_fifo("USA.LUP"), "{Left}{Enter}", 0,
       "ERROR: Could not open file USA.LUP\n"},
      {"USA.LUP a link to /dev/zero",
       [](const fs::path& folder, tavo_testing::TavoRun&) {
         // /dev/zero opens without trouble and never reaches an end, so a program that simply read
         // the file through would not finish.
         fs::remove(folder / "USA.LUP");
         fs::create_symlink("/dev/zero", folder / "USA.LUP");
       },
       "{Left}{Enter}", 0, "ERROR: Could not open file USA.LUP\n"},
      {"FIFO as EAST.APD", replace_by_fifo("EAST.APD"), "ak{Enter}", 0,
       "ERROR: Could not open file EAST.APD\n"},
      {"FIFO as WEST.APD", replace_by_fifo("WEST.APD"), "den{Enter}", 0,
       "ERROR: Could not open file WEST.APD\n"},
      // No reader: the printer cannot be opened, at once.
      {"printer a FIFO without a reader",
       [](const fs::path&, tavo_testing::TavoRun& run) {
         // Opening a FIFO for writing normally waits for a reader; opened without blocking it
         // fails at once, which is the outcome this row expects.
         fs::remove(run.sandbox.printer_file());
         make_fifo(run.sandbox.printer_file());
       },
       "den{Right}{Enter}", 1, "\nError opening printer prn\n"},
  };
  testing_support::for_each_case(cases, [&](const Case& row) {
    tavo_testing::TavoRun run;
    // The airport files are written before the setup, which then replaces one of them; the other
    // way round the FIFO or link would be written to.
    run.write_airports(tavo_testing::sample_airports());
    row.setup(run.folder(), run);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run.run(row.keys), row.status);
    // Catches a run that gives the right message, but only after waiting on the FIFO or device.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(run.output(), row.output);
  });
}

TEST(TavoHostFiles, APrinterFifoWithAReaderGetsTheReport) {
  tavo_testing::TavoRun run;
  run.write_airports(tavo_testing::sample_airports());
  const fs::path fifo = run.sandbox.printer_file();
  make_fifo(fifo);
  // The reader is there before the printer opens; the report fits in the
  // FIFO's buffer, so it is read afterwards.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // Opening for reading with O_NONBLOCK returns at once although no writer is there yet.
  ASSERT_GE(reader, 0);
  EXPECT_EQ(run.run("den{Right}{Enter}{Right}{Enter}"), 0);
  std::string received;
  char bytes[4096];
  // Stops at 0, when the writer has closed and the FIFO is empty, and also at an error. Being
  // non-blocking, it cannot hang if a writer were still open.
  for (ssize_t n; (n = ::read(reader, bytes, sizeof bytes)) > 0;)
    received.append(bytes, static_cast<size_t>(n));
  ::close(reader);
  EXPECT_EQ(run.output(), "");
  // One label from the report is enough to show that it went into the FIFO; the layout is not
  // checked here.
  EXPECT_NE(received.find("Airport..........: "), std::string::npos) << received;
}

}  // namespace
