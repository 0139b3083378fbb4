#pragma once

#include <engine/tabledef.h>

#include <string>
#include <vector>

struct sqlite3;

namespace engine {

// Marks a SQLite file as a table of this engine (PRAGMA application_id).
inline constexpr int kApplicationId = 0x534B4C44;
// The one SQL table inside a table file.
inline constexpr const char* kRowsTable = "records";

// How a table file lays out its rows and indexes, as the SQL that makes them.
//
// Layout 1 gave each secondary index its fields alone (SQLite adds the row number to every
// index entry). Layout 2 makes it a covering index: its fields, then the row number that breaks
// ties, then every other column, so that a read in the index's order takes its rows from the
// index alone, a page or two for a window of rows, instead of one table page per row wherever the
// rows lie. A unique or expression index keeps its fields alone. Layout 3 adds the journal
// (journal.h): a table of its own with an index by record. Layout 4 adds the name index
// (sqlitenameindex.h). Layout 5 adds the stock counts' tables (stockcount.h). Layout 6, today's,
// has the name index find word starts through an index of them by each ordering's key
// (sqlitewordstarts.h).
inline constexpr int kFormatVersion = 6;
// The layout from which a table file keeps stock counts, and their tables inside it.
inline constexpr int kCountsLayout = 5;
inline constexpr const char* kCountsTable = "counts";
inline constexpr const char* kCountLinesTable = "count_lines";
// The layout from which a table file has a journal.
inline constexpr int kJournalLayout = 3;
// The journal's table inside a table file.
inline constexpr const char* kJournalTable = "journal";
// The journals of the first layout-3 files had a second index, by time. It cost every save a page
// more and served only the administrator's reads by date, which scan without it; it is dropped at
// a file's first writable open. A program that made it reads and writes the file as well without.
inline constexpr const char* kJournalTimeIndex = "journal.at";

std::string columnSql(const ColumnDef& column);
// The SQL that makes the journal's table and its index.
std::string createJournalSql();
// The SQL that makes the stock counts' tables.
std::string createCountsSql();
bool hasJournalTimeIndex(sqlite3* db, const std::vector<std::string>& context);
// Drops the journal's index by time where the file has one; where that cannot be done now (another
// program holds the write lock, the disk is full) the file keeps it.
void dropJournalTimeIndex(sqlite3* db, const std::vector<std::string>& context);
// The table's columns and indexes as the file declares them, whichever its layout. Throws
// EngineError kNotATable when they are not a table of this engine.
TableDefinition readDefinition(sqlite3* db, const std::vector<std::string>& context);
std::string createIndexSql(const IndexDef& index, const std::vector<ColumnDef>& columns);

// The fields an index was declared with, out of its key columns as the file lists them: those
// before the row number when the index carries it, all of them otherwise.
std::vector<std::string> declaredFields(const std::vector<std::string>& keyColumns, const std::string& numberColumn);

// Brings a file of layout `from` to today's in one transaction: makes each secondary index again in
// today's form where it is older than layout 2, adds the journal where it has none, adds
// the name index and the counts' tables where it has none, brings the name index to today's, and
// records the new layout version. Nothing changes when it
// fails.
void upgradeLayout(sqlite3* db, const TableDefinition& definition, int from, const std::vector<std::string>& context);

}  // namespace engine
