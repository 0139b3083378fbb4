/*
 * Gives tests direct SQL access to a SQLite file, past the engine's tables. Errors in opening,
 * running or preparing are recorded as non-fatal test failures, so the code goes on after them.
 */
#include "rawfile.h"

#include <engine/sqlite/sqlitecollation.h>
#include <engine/sqlite/sqlitewordstarts.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace testsupport {

RawFile::RawFile(const std::string& path)
{
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    // SQLite keeps collations and functions per connection, so SQL that uses the engine's own
    // needs them registered here too.
    engine::registerCollation(m_db);
    engine::registerWordStarts(m_db);
}

RawFile::~RawFile()
{
    sqlite3_close_v2(m_db);
}

void RawFile::run(const std::string& sql)
{
    EXPECT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(m_db) << ": " << sql;
}

std::vector<std::string> RawFile::rows(const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
    std::vector<std::string> rows;
    // The statement stays null when preparing fails, and the result is then empty.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = sqlite3_column_text(statement, i);
            // NULL reads as empty text: the values 1, NULL and a give "1||a".
            row += (i == 0 ? "" : "|") + std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

}  // namespace testsupport
