#pragma once

#include <engine/sql/sqldialect.h>

#include <string>

namespace engine {

// How the SQL table speaks to a table on a PostgreSQL server: "$N" parameters, IS NOT DISTINCT
// FROM for values that may be blank, a case-insensitive key as sklad_fold of the text compared
// byte by byte (pgschema.h), a position passed as one (key, number) comparison, new numbers from
// the number column's sequence.
class PgDialect : public sql::SqlDialect {
public:
    // `wordStarts`: the table has its word starts; one made by an earlier build has them once
    // check --repair made them, and until then finds its word starts as that build did.
    PgDialect(const std::string& tableName, const std::string& numberColumn, bool wordStarts = true);

    // From the number column's sequence.
    sql::Statement newNumber() const override;
    std::string numberedInsert(const std::string& into, const std::vector<std::string>& values) const override;
    std::vector<std::string> afterNumbersKept(const ColumnDef& number) const override;
    // A text key folded (sklad_fold) and compared byte by byte.
    std::string keyTerm(const IndexDef& index, const ColumnDef& key) const override;
    std::string keyArgument(const IndexDef& index, const ColumnDef& key, int slot) const override;
    Value keyValue(const IndexDef& index, const ColumnDef& key, const Value& value) const override;
    std::string parameter(int slot) const override;
    std::string sameValue(const std::string& column, const std::string& parameter) const override;
    std::string columnSql(const ColumnDef& column) const override;
    // From the name index's GIN indexes (pgnameindex.h); a row tested by the same condition, so
    // that the server may plan either way.
    std::string matchingNumbers(const NameSearch& search, const std::string& name, const std::string& number,
                                const std::string& parameter) const override;
    std::string nameCondition(const NameSearch& search, const std::string& name,
                              const std::string& parameter) const override;
    Value searchArgument(const NameSearch& search, bool forCondition) const override;
    // The word starts' table, each row looked up by its number.
    std::optional<OrderedMatches> wordStartsInOrder(const IndexDef& index, const ColumnDef& key,
                                                    const std::string& number,
                                                    const std::string& parameter) const override;
    // A table's session rules out every way but an index walk (pgdriver.cpp); a find may take the
    // name indexes' matches (a bitmap) and sort them, planned for the text searched.
    std::optional<std::string> beforeFind() const override;
    std::string journalTable() const override;
    std::string journalTime() const override;
    std::string journalSince(int slot) const override;
    std::vector<sql::BoundStatement> journalled(sql::BoundStatement write,
                                                const std::vector<JournalEntry>& lines) const override;
    std::int64_t rowsWritten(const std::vector<sql::WriteResult>& results) const override;
    std::vector<sql::BoundStatement> movement(const sql::MovementTarget& target, const char* kind,
                                              const Movement& movement, const JournalEntry* note) const override;
    std::optional<sql::BoundStatement> movements(const sql::MovementTarget& target, const Movements& movements,
                                                 bool journalled) const override;
    sql::BoundStatement journalInsert(const std::vector<JournalEntry>& lines) const override;
    std::string countsTable() const override;
    std::string countLinesTable() const override;
    sql::BoundStatement newCount(const std::string& title) const override;
    std::vector<std::string> beforePrune() const override;
    // The table's and its word starts', which a large load builds afresh alike.
    sql::Statement secondaryIndexes() const override;
    std::string dropIndex(const std::string& name) const override;
    std::vector<std::string> beforeIndexBuild() const override;
    // Marks the new rows' pages all visible: reads then come from the covering indexes alone.
    std::vector<std::string> afterLoad() const override;

private:
    std::string m_journal;  // the journal's table, as SQL
    std::string m_counts;   // the stock counts' tables, as SQL
    std::string m_countLines;
    std::string m_wordStarts;  // the word starts' table, as SQL
    bool m_hasWordStarts;
    std::string m_sequence;  // the number column's sequence, as SQL
};

}  // namespace engine
