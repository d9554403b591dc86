// westdisk check: every member read through, and whether the installer can
// install the set.
#include "tools/westdisk_set.h"

namespace westdisk {

int check(const std::vector<std::string>& args, const Options& defaults, std::ostream& out,
          std::ostream& err) {
  Options options = defaults;
  const auto set = open_set(disk_dir_operand(args, "check", options), err);
  if (!set) return kFailed;

  size_t problems = report_set_damage(*set, err);
  const size_t count = set->layout.members.size();
  size_t members = 0;
  // Each member's name as the installer would find it, nullopt where it
  // would find none.
  std::vector<std::optional<std::string>> names(count);
  Progress progress(err, options, "checking member", count);
  for (size_t i = 0; i < count; ++i) {
    progress.at(i + 1);
    if (set->layout.members[i].is_placeholder()) continue;
    ++members;
    if (!entry_usable(*set, i)) continue;  // the set's damage names it already
    const MemberCheck member = read_member(*set, i, nullptr);
    for (const std::string& problem : member.problems) {
      err << "westdisk: " << set->folder.string() << ": " << member.label << ": " << problem << "\n";
    }
    problems += member.problems.size();
    if (member.problems.empty()) names[i] = usable_name(member.head);
  }

  if (problems == 0) {
    out << "no damage found: " << plural(set->disks->disk_count(), "disk", "disks") << ", "
        << plural(members, "member", "members") << "\n";
  } else {
    out << plural(problems, "problem", "problems") << " found\n";
  }
  out << installer_line(installer_refusal(names)) << "\n";
  return problems == 0 ? 0 : kFailed;
}

}  // namespace westdisk
