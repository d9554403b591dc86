/*
 * Splits comma-separated text into records one byte at a time and gives access to their fields by
 * column name. CsvReader runs a small state machine over the stream; CsvTable takes the first
 * record as the header, then holds one record at a time. A reference from field therefore lasts
 * only until the following next call.
 */
#include "tools/airportdb/csv_reader.h"

#include <algorithm>

namespace airportdb {

std::optional<std::vector<std::string>> CsvReader::next_record() {
  int c = in_.get();
  if (c == EOF) return std::nullopt;
  // Kept apart from line_, which moves on when a quoted field spans lines, so that errors name the
  // record's first line.
  record_line_ = line_;
  std::vector<std::string> fields(1);
  enum class State { start, plain, quoted, after_quote } state = State::start;
  line_bytes_ = 0;
  for (;; c = in_.get()) {
    // Counted inside quotes too, so the limit applies to each line and not to the whole record.
    if (c == '\n') {
      line_bytes_ = 0;
    } else if (c != EOF && ++line_bytes_ > kMaxCsvLineBytes) {
      throw CsvError("line " + std::to_string(line_) + ": longer than 1 MiB");
    }
    if (state == State::quoted) {
      if (c == EOF) {
        throw CsvError("line " + std::to_string(record_line_) + ": quoted field not closed");
      }
      // Either the closing quote or the first of a doubled pair; the next character decides.
      // "a""b" reads as a"b.
      if (c == '"') {
        state = State::after_quote;
      } else {
        if (c == '\n') ++line_;
        fields.back() += static_cast<char>(c);
      }
      continue;
    }
    if (c == EOF || c == '\n') {
      if (c == '\n') ++line_;
      break;
    }
    // Only a CR right before LF is dropped; a lone one is data.
    if (c == '\r' && in_.peek() == '\n') continue;
    if (c == ',') {
      fields.emplace_back();
      state = State::start;
      continue;
    }
    if (c == '"' && state == State::start) {
      state = State::quoted;
      continue;
    }
    if (c == '"' && state == State::after_quote) {
      fields.back() += '"';  // a doubled quote inside a quoted field
      state = State::quoted;
      continue;
    }
    if (state == State::after_quote) {
      throw CsvError("line " + std::to_string(record_line_) + ": text after a closing quote");
    }
    fields.back() += static_cast<char>(c);
    state = State::plain;
  }
  return fields;
}

CsvTable::CsvTable(std::istream& in, const std::vector<std::string>& required_columns) : reader_(in) {
  auto header = reader_.next_record();
  if (!header) throw CsvError("empty file, no header line");
  // A byte order mark some editors put before the first name.
  if (header->front().starts_with("\xEF\xBB\xBF")) header->front().erase(0, 3);
  // emplace keeps the first of two columns with the same name.
  for (size_t i = 0; i < header->size(); ++i) columns_.emplace((*header)[i], i);
  for (const std::string& column : required_columns) {
    if (!has_column(column)) throw CsvError("no column \"" + column + "\"");
  }
}

bool CsvTable::next() {
  for (;;) {
    auto record = reader_.next_record();
    if (!record) return false;
    // A blank line (one empty field) is no record.
    if (record->size() == 1 && record->front().empty()) continue;
    record_ = std::move(*record);
    // Pads a short record with empty fields, and never cuts a longer one.
    record_.resize(std::max(record_.size(), columns_.size()));
    return true;
  }
}

const std::string& CsvTable::field(const std::string& column) const {
  static const std::string empty;
  auto it = columns_.find(column);
  if (it == columns_.end() || it->second >= record_.size()) return empty;
  return record_[it->second];
}

std::vector<std::string> CsvTable::header_of(std::istream& in) {
  CsvReader reader(in);
  try {
    auto header = reader.next_record();
    if (header) return *header;
  } catch (const CsvError&) {
  }
  return {};
}

}  // namespace airportdb
