/*
 * Builds a disk set out of the sample corpus and runs the real installer over it with scripted
 * keys. make_install_set gives each extracted member its data, packs it and spreads the result
 * over disks. InstallBox lays those disks out on a sandboxed drive A with a small FS5 folder on C,
 * and run starts install_main there. The key script depends on the number of disks, so the
 * constructor puts it together and run replays it.
 */
#include "tests/benchmarks/install_set.h"

#include <optional>

#include "archive/pack.h"
#include "installer/install.h"
#include "platform/machine.h"
#include "platform/scripted_frontend.h"

using namespace installer;

namespace bench {

namespace {

std::vector<int> extracted_indexes() {
  std::vector<int> order = {0, 20, 21};
  for (int i = 22; i <= 42; ++i) order.push_back(i);
  return order;
}

}  // namespace

InstallSet make_install_set(size_t raw_bytes, uint32_t disk_bytes) {
  InstallSet set;
  const std::vector<int> order = extracted_indexes();
  std::vector<CorpusFile> files = corpus_files(raw_bytes);
  std::vector<std::optional<std::vector<uint8_t>>> table(43);
  for (size_t k = 0; k < order.size(); ++k) {
    PackedFile p;
    // Corpus files fill the first members and 100-byte texts the rest. There are 24 members, so
    // files beyond the 24th would be left out; 3,600,000 bytes make 12 files, which leaves 12
    // small members.
    if (k < files.size()) {
      p.name = k == 0 ? "west.spg" : files[k].name;
      p.data = std::move(files[k].data);
    } else {
      p.name = "SMALL" + std::to_string(k) + ".DAT";
      p.data = text_data(100, static_cast<uint32_t>(k));
    }
    p.stream = lzhuf_encode(p.data);
    p.member = pack_member(p.name, p.data);
    set.raw_bytes += p.data.size();
    set.packed_bytes += p.member.size();
    // Copied here because p is moved away on the next line. Slots 1 to 19 are never set and stay
    // nullopt.
    table[static_cast<size_t>(order[k])] = p.member;
    set.members.push_back(std::move(p));
  }
  set.image = build_disk_set(table, disk_bytes);
  return set;
}

InstallBox::InstallBox(const InstallSet& set) {
  using testing_support::write_file;
  write_disk_set(box_.drive('A'), set.image);
  write_file(box_.drive('A') / "holmdrv.fso", std::string(3000, 'h'));
  write_file(box_.drive('A') / "holmdrv.cfg", "[holmdrv]\r\nport=1\r\n");
  write_file(box_.drive('A') / "tresmap.exe", std::string(1024, 't'));
  write_file(box_.drive('A') / "tavo.exe", std::string(2048, 'v'));
  const auto fs5 = box_.drive('C') / "FLTSIM5";
  write_file(fs5 / "FS5.EXE", "MZ fs5");
  write_file(fs5 / "FS5.INI", "[FS5]\r\nSOUND=ON\r\n");
  std::filesystem::create_directories(fs5 / "SCENERY");
  // The two destinations as they stand, Accept; then Enter at each disk
  // prompt, the polls while unpacking finding no key.
  keys_ = "{Enter}{Enter}{Enter}";
  for (size_t d = 0; d < set.image.disks.size(); ++d) keys_ += "{Wait 100000000}{Enter}";
}

int InstallBox::run() {
  platform::ScriptedFrontend& keyboard = box_.boot(keys_);
  size_t polls = 0;
  keyboard.on_keyboard = [&polls](const bios::VideoState&, size_t) { ++polls; };
  platform::set_exec_handler([](const platform::ExecRequest&) { return true; });
  std::string word = "install";
  char* argv[] = {word.data(), nullptr};
  const int status = install_main(1, argv);
  polls_ = polls;
  return status;
}

}  // namespace bench
