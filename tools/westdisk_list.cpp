// westdisk list: the member table with each member's header, as text or
// JSON.
#include <iomanip>

#include "tools/command_line.h"
#include "tools/westdisk_files.h"
#include "tools/westdisk_set.h"

using tool_options::json_string;

namespace westdisk {

namespace {

// A placeholder keeps only its flag and table position. The head stays empty for a placeholder, an
// entry outside the data or a header that is cut short. When list_members finds two problems in
// one member, this field holds the later one, while Listing::problems gets both.
struct ListedMember {
  bool placeholder = false;
  unsigned disk = 0;
  uint32_t offset = 0;
  std::optional<packed_file::MemberHead> head;
  std::string problem;
};

struct Listing {
  std::vector<ListedMember> members;
  std::vector<std::string> problems;  // of the members, beyond the set's own
  uint64_t packed_total = 0;
  uint64_t unpacked_total = 0;
  size_t placeholders = 0;
};

// An empty member has no stream, so its packed size counts as 0 whatever the header's field holds.
// The totals, the end test and both output formats go through here and so agree.
uint32_t packed_bytes(const packed_file::Header& header) {
  return header.unpacked_size == 0 ? 0 : header.packed_size;
}

// Each member as its table entry and header show it, without decoding.
Listing list_members(const OpenSet& set) {
  // Where each disk's data starts in the one sequence of all data areas,
  // to tell whether a member ends within the disks there are.
  std::vector<uint64_t> disk_start;
  // Data sizes of 1000 and 500 give starts 0 and 1000 and a total of 1500. The sums are 64-bit
  // because the sizes of several disks together can pass 32 bits.
  uint64_t data_total = 0;
  for (uint32_t size : set.layout.data_sizes) {
    disk_start.push_back(data_total);
    data_total += size;
  }
  Listing listing;
  for (size_t i = 0; i < set.layout.members.size(); ++i) {
    const MemberEntry& entry = set.layout.members[i];
    ListedMember& member = listing.members.emplace_back();
    member.placeholder = entry.is_placeholder();
    member.disk = entry.start_disk;
    member.offset = entry.start_offset;
    if (member.placeholder) {
      ++listing.placeholders;
      continue;
    }
    // This test must come first: it proves that start_disk is from 1 to the number of disks, which
    // the index into disk_start below relies on. It also tells a bad entry from a short header,
    // since member_head returns nullopt for both.
    if (!entry_usable(set, i)) {
      member.problem = "outside the data";  // the set's problems say where
      continue;
    }
    member.head = member_head(set, i);
    if (!member.head) {
      member.problem = "header cut short";
      const MemberCheck check = read_member(set, i, nullptr);  // stops at the header
      // With a usable entry, an empty head means that the cursor ran out. read_member then meets
      // the same end and returns with exactly one problem, so front() has something to take and
      // the null sink is not called.
      listing.problems.push_back(check.label + ": " + check.problems.front());
      continue;
    }
    const packed_file::Header& header = member.head->header;
    // The totals come from the headers alone, so a member with a refused name or a missing end
    // still counts in full.
    listing.packed_total += packed_bytes(header);
    listing.unpacked_total += header.unpacked_size;
    // There is no continue here: a member with a refused name is still tested for its end.
    if (member.head->name_check != packed_file::NameCheck::kAllowed) {
      member.problem = std::string("stored name refused: ") + packed_file::describe(member.head->name_check);
      listing.problems.push_back(member_label(i, *member.head) + ": " + member.problem);
    }
    // The member's end in the joined data. With sizes 1000 and 500, a member at offset 100 of disk
    // 2 starts at 1100; if header, name and stream take 450 bytes it ends at 1550, past 1500. One
    // that ends exactly at 1500 fits.
    const uint64_t end = disk_start[entry.start_disk - 1] + entry.start_offset + packed_file::kHeaderSize +
                         header.name_length + packed_bytes(header);
    if (end > data_total) {
      member.problem = "runs past the end of the data";
      listing.problems.push_back(member_label(i, *member.head) + ": " +
                                 past_the_end(set, static_cast<unsigned>(set.disks->disk_count())));
    }
  }
  return listing;
}

// A placeholder's object ends after its flag. A member without a head keeps all its keys, with
// null for sizes and name, so a reader can tell the two apart.
void write_json_member(const ListedMember& m, size_t index, std::ostream& out) {
  out << "{\"index\": " << index << ", \"placeholder\": " << (m.placeholder ? "true" : "false");
  if (!m.placeholder) {
    out << ", \"disk\": " << m.disk << ", \"offset\": " << m.offset;
    if (m.head) {
      const packed_file::Header& header = m.head->header;
      out << ", \"packed\": " << packed_bytes(header) << ", \"unpacked\": " << header.unpacked_size
          << ", \"name\": ";
      // A bad length cannot delimit the stored name, so no view is made with it. Names refused for
      // other reasons are still shown, with the reason under "problem".
      if (m.head->name_check == packed_file::NameCheck::kBadLength) {
        out << "null";
      } else {
        out << json_string(utf8_name(std::string_view(m.head->name, header.name_length)));
      }
    } else {
      out << ", \"packed\": null, \"unpacked\": null, \"name\": null";
    }
    out << ", \"problem\": " << (m.problem.empty() ? "null" : json_string(m.problem));
  }
  out << "}";
}

// The problems are passed separately because they join the set's own with those of the listing,
// which holds only the members'.
void write_json(const Listing& listing, size_t disks, const std::vector<std::string>& problems,
                std::ostream& out) {
  out << "{\"disks\": " << disks << ", \"members\": [";
  for (size_t i = 0; i < listing.members.size(); ++i) {
    out << (i ? ",\n  " : "\n  ");
    write_json_member(listing.members[i], i, out);
  }
  out << (listing.members.empty() ? "]" : "\n]")
      << ",\n \"totals\": {\"members\": " << listing.members.size() - listing.placeholders
      << ", \"placeholders\": " << listing.placeholders << ", \"packed\": " << listing.packed_total
      << ", \"unpacked\": " << listing.unpacked_total << "},\n \"problems\": [";
  for (size_t i = 0; i < problems.size(); ++i) out << (i ? ", " : "") << json_string(problems[i]);
  out << "]}\n";
}

// The widths match the heading in write_text, and the dashes in the fixed strings are spaced to
// fall under the same columns. setw holds for one output only, so each number sets its own.
void write_text_member(const ListedMember& m, size_t index, std::ostream& out) {
  out << std::setw(5) << index << "  ";
  if (m.placeholder) {
    out << "   -        -          -          -  (placeholder)\n";
    return;
  }
  out << std::setw(4) << m.disk << " " << std::setw(8) << m.offset << "  ";
  // Only a member without a head shows its problem in the table; for the others it appears just on
  // the error stream.
  if (!m.head) {
    out << "         -          -  (" << m.problem << ")\n";
    return;
  }
  const packed_file::Header& header = m.head->header;
  out << std::setw(9) << packed_bytes(header) << "  " << std::setw(9) << header.unpacked_size << "  ";
  if (m.head->name_check == packed_file::NameCheck::kBadLength) {
    out << "(name length " << header.name_length << ")\n";
  } else {
    out << utf8_name(std::string_view(m.head->name, header.name_length)) << "\n";
  }
}

void write_text(const Listing& listing, size_t disks, std::ostream& out) {
  out << "index  disk   offset     packed   unpacked  name\n";
  for (size_t i = 0; i < listing.members.size(); ++i) write_text_member(listing.members[i], i, out);
  out << "total: " << plural(listing.members.size() - listing.placeholders, "member", "members") << ", "
      << plural(listing.placeholders, "placeholder", "placeholders") << ", " << plural(disks, "disk", "disks")
      << "; " << listing.packed_total << " bytes packed, " << listing.unpacked_total << " unpacked\n";
}

}  // namespace

// Damage does not stop the listing: whatever could be read is still written, and the result is
// kFailed if the set or a member has a problem. Problems go to err in text and JSON mode alike, so
// out holds nothing but the table or the JSON.
int list(const std::vector<std::string>& args, const Options& defaults, std::ostream& out,
         std::ostream& err) {
  Options options = defaults;
  const auto set = open_set(disk_dir_operand(args, "list", options), err);
  if (!set) return kFailed;
  const Listing listing = list_members(*set);
  report_set_damage(*set, err);
  for (const std::string& problem : listing.problems)
    err << "westdisk: " << set->folder.string() << ": " << problem << "\n";

  std::vector<std::string> problems = set->layout.problems;
  problems.insert(problems.end(), listing.problems.begin(), listing.problems.end());
  if (options.json) {
    write_json(listing, set->disks->disk_count(), problems, out);
  } else {
    write_text(listing, set->disks->disk_count(), out);
  }
  return problems.empty() ? 0 : kFailed;
}

}  // namespace westdisk
