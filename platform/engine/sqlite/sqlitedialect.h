#pragma once

#include <engine/sql/sqldialect.h>

#include <string>
#include <vector>

namespace engine {

// How the SQL table speaks to a table file: "?N" parameters, IS for values that may be blank,
// the case-insensitive collation on the right of a comparison and in ORDER BY (so that SQLite
// seeks the index rather than scanning it), a position passed in two seeks, new numbers after
// the highest ever given (AUTOINCREMENT's counter), stored only while no other program took it.
class SqliteDialect : public sql::SqlDialect {
public:
    // `author`: who the journal lines this connection writes name (the login and host).
    // `wordStarts`: the file has the word-start index (layout 6 on).
    explicit SqliteDialect(std::string author = {}, bool wordStarts = true);

    std::string parameter(int slot) const override;
    std::string sameValue(const std::string& column, const std::string& parameter) const override;
    std::string keyTerm(const IndexDef& index, const ColumnDef& key) const override;
    std::string orderTerm(const IndexDef& index, const ColumnDef& key) const override;
    std::string keyArgument(const IndexDef& index, const ColumnDef& key, int slot) const override;
    Value keyValue(const IndexDef& index, const ColumnDef& key, const Value& value) const override;
    sql::Statement newNumber() const override;
    std::string numberedInsert(const std::string& into, const std::vector<std::string>& values) const override;
    sql::Statement secondaryIndexes() const override;
    std::string dropIndex(const std::string& name) const override;
    // The name index, its view and its triggers.
    std::vector<std::string> dropKeptByTriggers(const TableDefinition& definition) const override;
    std::vector<std::string> makeKeptByTriggers(const TableDefinition& definition) const override;
    std::vector<std::string> afterNumbersKept(const ColumnDef& number) const override;
    std::string columnSql(const ColumnDef& column) const override;
    // From the tables of the name index; a row tested by the engine's own function.
    std::string matchingNumbers(const NameSearch& search, const std::string& name, const std::string& number,
                                const std::string& parameter) const override;
    std::string nameCondition(const NameSearch& search, const std::string& name,
                              const std::string& parameter) const override;
    Value searchArgument(const NameSearch& search, bool forCondition) const override;
    std::optional<OrderedMatches> wordStartsInOrder(const IndexDef& index, const ColumnDef& key,
                                                    const std::string& number,
                                                    const std::string& parameter) const override;
    // The journal's lines name who wrote them as the connection was told; their time is the file's
    // own default, "now" in UTC.
    std::string journalTable() const override;
    std::string journalTime() const override;
    std::string journalSince(int slot) const override;
    std::vector<sql::BoundStatement> journalled(sql::BoundStatement write,
                                                const std::vector<JournalEntry>& lines) const override;
    std::int64_t rowsWritten(const std::vector<sql::WriteResult>& results) const override;
    std::vector<sql::BoundStatement> movement(const sql::MovementTarget& target, const char* kind,
                                              const Movement& movement, const JournalEntry* note) const override;
    sql::BoundStatement journalInsert(const std::vector<JournalEntry>& lines) const override;
    // 64 MB for the transaction (1.6x the same plain updates at 100,000 products, against 2.5x with
    // SQLite's default of 2 MB), then SQLite's default again.
    std::vector<std::string> beforeLargeWrite() const override { return {"PRAGMA cache_size = -65536"}; }
    std::vector<std::string> afterLargeWrite() const override { return {"PRAGMA cache_size = -2000"}; }
    std::string countsTable() const override;
    std::string countLinesTable() const override;
    sql::BoundStatement newCount(const std::string& title) const override;

private:
    sql::BoundStatement journalInsertWhere(const std::vector<JournalEntry>& lines, const std::string& condition) const;

    std::string m_author;
    bool m_wordStarts;
};

}  // namespace engine
