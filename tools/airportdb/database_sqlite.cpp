// The reader of the SQLite database, in builds with SQLite (see
// CMakeLists.txt; database_absent.cpp stands in for it otherwise).
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <unordered_map>

#include "tools/airportdb/source_fields.h"
#include "tools/airportdb/sources.h"

namespace airportdb {

namespace {

// sqlite3_close refuses to close a connection that still has unfinalized statements, so a
// Statement must go before its Database. In read_database the statements are declared after db and
// are therefore destroyed first, on a throw as well.
struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// SQLite calls the progress handler every kStepsPerCall steps.
constexpr int kStepsPerCall = 10000;

// One budget covers both queries of read_database: used is not reset between them. It grows in
// whole lots of kStepsPerCall, so a query can overrun the limit by up to about one lot before it
// is noticed.
struct StepBudget {
  uint64_t limit;
  uint64_t used = 0;
  bool exceeded() const { return used > limit; }
};

// With a limit of 25000 the first two calls bring used to 10000 and 20000 and let the query go on;
// the third makes it 30000 and stops it. sqlite3_step then returns an error, which step_all turns
// into a SourceError.
int count_steps(void* budget_pointer) {
  StepBudget& budget = *static_cast<StepBudget*>(budget_pointer);
  budget.used += kStepsPerCall;
  return budget.exceeded() ? 1 : 0;  // non-zero interrupts the query
}

class Reader {
 public:
  Reader(sqlite3* db, const SourceFile& file, StepBudget& budget) : db_(db), file_(file), budget_(budget) {}

  Statement prepare(const char* sql) const {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
      // Copied before the finalize below, since later calls on the connection may replace the
      // message or free its memory.
      std::string message = sqlite3_errmsg(db_);
      sqlite3_finalize(statement);
      throw SourceError(file_.name + ": not the OurAirports database (" + message + ")");
    }
    return Statement(statement);
  }

  // take_row runs while the statement stands on a row, so it must copy what it needs: the next
  // step makes text pointers from sqlite3_column_text invalid.
  void step_all(sqlite3_stmt* statement, const auto& take_row) const {
    for (;;) {
      int result = sqlite3_step(statement);
      if (result == SQLITE_DONE) return;
      if (result != SQLITE_ROW) {
        if (budget_.exceeded()) {
          throw SourceError(
              file_.name + ": its queries ran past " + std::to_string(budget_.limit / 1'000'000) +
              " million steps, far more than the OurAirports database takes; not that database");
        }
        throw SourceError(file_.name + ": " + sqlite3_errmsg(db_));
      }
      take_row();
    }
  }

 private:
  sqlite3* db_;
  const SourceFile& file_;
  StepBudget& budget_;
};

// NULL comes back as an empty string, so columns that the database lacks need no special case in
// the caller.
std::string text_column(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// sqlite3_column_double gives 0.0 for NULL, which would pass for a real position on the equator,
// so NULL is tested first.
std::optional<double> real_column(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(statement, column);
}

long whole_column(sqlite3_stmt* statement, int column) {
  return saturated_long(sqlite3_column_double(statement, column));
}

bool has_column(sqlite3* db, const char* table, const char* column) {
  return sqlite3_table_column_metadata(db, nullptr, table, column, nullptr, nullptr, nullptr, nullptr,
                                       nullptr) == SQLITE_OK;
}

// The file's bytes as a read-only database in memory: the file was read
// once, and a pipe has no path that SQLite could open.
Database open_in_memory(const SourceFile& file) {
  sqlite3* handle = nullptr;
  int opened = sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE, nullptr);
  // Owned before the result is checked, because a failed open can still leave a handle that has to
  // be closed and that holds the message.
  Database db(handle);
  if (opened != SQLITE_OK) throw SourceError(file.name + ": " + sqlite3_errmsg(handle));
  const auto size = static_cast<sqlite3_int64>(file.bytes.size());
  // The buffer has to come from SQLite's allocator: with FREEONCLOSE, SQLite takes it over and
  // frees it, also when sqlite3_deserialize fails, so no path here frees it.
  auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size)));
  if (!copy) throw SourceError(file.name + ": no memory to read it");
  std::memcpy(copy, file.bytes.data(), file.bytes.size());
  if (sqlite3_deserialize(db.get(), "main", copy, size, size,
                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) != SQLITE_OK) {
    throw SourceError(file.name + ": " + sqlite3_errmsg(db.get()));
  }
  return db;
}

}  // namespace

std::vector<SourceAirport> read_database(const SourceFile& file, uint64_t step_limit) {
  if (!is_database(file)) throw SourceError(file.name + ": not an SQLite database");
  Database db = open_in_memory(file);
  StepBudget budget{step_limit};
  sqlite3_progress_handler(db.get(), kStepsPerCall, count_steps, &budget);
  const Reader reader(db.get(), file, budget);

  std::vector<SourceAirport> airports;
  std::unordered_map<sqlite3_int64, size_t> airport_at;  // airport id -> index
  // The codes and the place are read where the database has them.
  std::string optional_columns;
  for (const char* column : {"icao", "local", "iata", "state", "city"}) {
    optional_columns += ", ";
    // NULL in place of a missing column keeps the result's numbering fixed: without state, column
    // 10 is still the state's and reads as empty, and city stays at 11.
    optional_columns += has_column(db.get(), "airports", column) ? column : "NULL";
  }
  const std::string airport_query = "SELECT id, name, type, country_code, latitude, longitude, elevation_ft" +
                                    optional_columns + " FROM airports WHERE country_code = 'US' ORDER BY id";
  Statement airport_rows = reader.prepare(airport_query.c_str());
  reader.step_all(airport_rows.get(), [&] {
    sqlite3_stmt* row = airport_rows.get();
    SourceAirport airport;
    airport.name = text_column(row, 1);
    airport.type = text_column(row, 2);
    airport.country = text_column(row, 3);
    airport.latitude = sqlite3_column_double(row, 4);
    airport.longitude = sqlite3_column_double(row, 5);
    airport.elevation_ft = whole_column(row, 6);
    airport.icao = text_column(row, 7);
    airport.faa = text_column(row, 8);
    airport.iata = text_column(row, 9);
    airport.state = state_of(text_column(row, 10));
    airport.municipality = text_column(row, 11);
    airport_at.emplace(sqlite3_column_int64(row, 0), airports.size());
    airports.push_back(std::move(airport));
  });

  // A runway's ends are numbered after it: ten times its id, plus 1 for the
  // low end and 2 for the high end. A runway that the database holds
  // without ends comes with no end (runways.csv gives it its designators).
  Statement runway_rows = reader.prepare(
      "SELECT r.airport_id, r.id, r.length_ft, r.width_ft, "
      "e.ident, e.latitude_deg, e.longitude_deg, e.id "
      "FROM runways r LEFT JOIN runway_ends e ON e.runway_id = r.id "
      "JOIN airports a ON a.id = r.airport_id "
      "WHERE a.country_code = 'US' ORDER BY r.airport_id, r.id, e.id");
  // Rows come sorted by airport and runway, so the rows of one runway's ends are neighbours: a new
  // id starts a runway, and runways.back() is the right one for the rows that follow.
  sqlite3_int64 last_runway = -1;
  reader.step_all(runway_rows.get(), [&] {
    sqlite3_stmt* row = runway_rows.get();
    auto found = airport_at.find(sqlite3_column_int64(row, 0));
    if (found == airport_at.end()) return;
    SourceAirport& airport = airports[found->second];
    sqlite3_int64 runway_id = sqlite3_column_int64(row, 1);
    if (runway_id != last_runway) {
      SourceRunway runway;
      runway.id = runway_id;
      runway.length_ft = whole_column(row, 2);
      runway.width_ft = whole_column(row, 3);
      airport.runways.push_back(runway);
      last_runway = runway_id;
    }
    // A runway without ends comes as one row whose end columns are NULL; it has been added above
    // and gets no end.
    if (sqlite3_column_type(row, 4) == SQLITE_NULL) return;
    const sqlite3_int64 end_id = sqlite3_column_int64(row, 7);
    // Runway 1234 has the ends 12341 (12341 / 10 = 1234, last digit 1, low) and 12342 (high). An
    // end numbered otherwise stays kUnknown, and add_missing_ends then goes by its ident.
    const bool numbered = end_id / 10 == runway_id;
    const EndSide side = numbered && end_id % 10 == 1   ? EndSide::kLow
                         : numbered && end_id % 10 == 2 ? EndSide::kHigh
                                                        : EndSide::kUnknown;
    airport.runways.back().ends.push_back(
        {text_column(row, 4), real_column(row, 5), real_column(row, 6), side});
  });
  return airports;
}

}  // namespace airportdb
