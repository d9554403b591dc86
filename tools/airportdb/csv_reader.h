#pragma once
// A small reader of comma-separated files as OurAirports publishes them:
// fields optionally in double quotes, a quoted field may hold commas, line
// ends and doubled quotes; lines end with LF or CR LF. A line may hold up
// to 1 MiB: the published files' longest is well under 1 KiB, and a file
// with no line ends at all is no such file.
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace airportdb {

class CsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr size_t kMaxCsvLineBytes = size_t{1} << 20;

class CsvReader {
 public:
  explicit CsvReader(std::istream& in) : in_(in) {}

  // The next record's fields; nullopt at the end of the input. Throws
  // CsvError for a quoted field that the input ends inside, or for
  // characters between a closing quote and the next separator, and for a
  // line longer than kMaxCsvLineBytes.
  std::optional<std::vector<std::string>> next_record();

  // The line on which the last record returned began (1 for the first).
  long line() const { return record_line_; }

 private:
  std::istream& in_;
  long line_ = 1;
  long record_line_ = 0;
  size_t line_bytes_ = 0;  // of the line being read
};

// The columns of a file with a header line, found by name.
class CsvTable {
 public:
  // Reads the header line. Throws CsvError if the input is empty or a
  // required column is missing.
  CsvTable(std::istream& in, const std::vector<std::string>& required_columns);

  // The next record; nullopt at the end. Records shorter than the header
  // read as empty in the missing columns.
  bool next();
  const std::string& field(const std::string& column) const;
  bool has_column(const std::string& column) const { return columns_.count(column) != 0; }
  long line() const { return reader_.line(); }

  // The header names of a CSV file, or an empty list if it has none.
  static std::vector<std::string> header_of(std::istream& in);

 private:
  CsvReader reader_;
  std::unordered_map<std::string, size_t> columns_;
  std::vector<std::string> record_;
};

}  // namespace airportdb
