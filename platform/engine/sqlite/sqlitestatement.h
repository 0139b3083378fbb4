#pragma once

#include <engine/value.h>

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// Turns a failed SQLite call into the engine's error: the engine's text for the failure,
// then SQLite's own detail and the context lines.
[[noreturn]] void throwSqliteError(sqlite3* db, int rc, const std::vector<std::string>& context);

// A prepared statement. Values are always bound, never spliced into the SQL.
// After a read is finished the statement is reset, so no read transaction stays open.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const std::string& sql, std::vector<std::string> context);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    const std::string& sql() const { return m_sql; }
    void bind(int position, const Value& value);
    // Advances to the next row; false when there is none. Throws EngineError, the statement reset.
    bool step();
    // Runs a statement without results, or takes the first column of its first row (blank when
    // there is none); either way the statement is reset afterwards.
    void run();
    Value scalar();
    Value column(int index) const;
    int columnCount() const;
    void reset();
    // The virtual machine steps the statement took since the last call: the work its runs did,
    // rows stepped over included.
    std::uint64_t takeSteps();

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    std::string m_sql;
    std::vector<std::string> m_context;
};

// Runs SQL without results; throws EngineError on failure.
void execute(sqlite3* db, const char* sql, const std::vector<std::string>& context);

}  // namespace engine
