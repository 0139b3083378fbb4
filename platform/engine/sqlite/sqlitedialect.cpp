/*
 * Writes the SQLite form of the SQL that the shared table code asks its dialect for. Terms for
 * keys, order and arguments are small pieces of text set into larger statements, and must agree on
 * collation and parameter slots. Name searches go either to the table of word starts or to a
 * full-text index, as one flag set at construction decides. Changes to rows come back as lists of
 * bound statements to run in order within one transaction, because the journal's inserts rely on
 * changes() of the statement before them.
 */
#include "sqlitedialect.h"

#include "sqlitecollation.h"
#include "sqlitejournaltext.h"
#include "sqlitelayout.h"
#include "sqlitenameindex.h"
#include "sqlitewordstarts.h"

#include <engine/sql/sqltext.h>

namespace engine {

namespace {

std::string collationOf(const IndexDef& index)
{
    // Starts with a space so that it can be appended to a term, as in "?1 COLLATE RUNOCASE".
    // SQLite uses an index for a comparison or an order only when the collations agree.
    return index.caseInsensitive ? std::string(" COLLATE ") + kCaseInsensitiveCollation : std::string();
}

}  // namespace

// The flag picks the table, the argument's form and the ordered search together, so it must hold
// for the file as long as the dialect is used.
SqliteDialect::SqliteDialect(std::string author, bool wordStarts)
    : SqlDialect(sqlIdentifier(kRowsTable), {}),
      m_author(std::move(author)),
      m_wordStarts(wordStarts)
{}

std::string SqliteDialect::parameter(int slot) const
{
    // Numbered parameters let one argument appear several times in a statement, as ?1 and ?2 do in
    // movement.
    return "?" + std::to_string(slot);
}

std::string SqliteDialect::sameValue(const std::string& column, const std::string& parameter) const
{
    // IS also matches NULL with NULL, where = would give NULL and find no row.
    return column + " IS " + parameter;
}

std::string SqliteDialect::keyTerm(const IndexDef&, const ColumnDef& key) const
{
    return sqlIdentifier(key.name);
}

std::string SqliteDialect::orderTerm(const IndexDef& index, const ColumnDef& key) const
{
    return keyTerm(index, key) + collationOf(index);
}

std::string SqliteDialect::keyArgument(const IndexDef& index, const ColumnDef&, int slot) const
{
    // keyTerm leaves the column bare, so a comparison takes its collation from this side.
    return parameter(slot) + collationOf(index);
}

Value SqliteDialect::keyValue(const IndexDef&, const ColumnDef&, const Value& value) const
{
    return value;
}

namespace {

// The highest number ever given to a row: AUTOINCREMENT gives the next row the one after it.
std::string lastNumberGiven()
{
    // sqlite_sequence has no row for a table until its first insert, so the number is then 0 and
    // newNumber gives 1. Deleting rows does not lower it: after row 41 is deleted, the next number
    // is still 42.
    return "coalesce((SELECT seq FROM sqlite_sequence WHERE name = " + sqlLiteral(kRowsTable) + "), 0)";
}

}  // namespace

sql::Statement SqliteDialect::newNumber() const
{
    return {"SELECT " + lastNumberGiven() + " + 1", {}};
}

std::string SqliteDialect::numberedInsert(const std::string& into, const std::vector<std::string>& values) const
{
    // The first value must be the row's number. With 41 as the last number given, 42 goes in,
    // while 41 inserts no row and raises no error.
    return into + " SELECT " + sqlList(values) + " WHERE " + values.front() + " > " + lastNumberGiven();
}

std::string SqliteDialect::matchingNumbers(const NameSearch& search, const std::string&, const std::string& number,
                                           const std::string& parameter) const
{
    // The word starts are plain rows found by equality; the full-text tables need MATCH and give
    // the row's number as their rowid.
    if (search.wordStart && m_wordStarts) {
        return "SELECT " + number + " FROM " + sqlIdentifier(kWordStarts) + " WHERE start = " + parameter;
    }
    const std::string fts = sqlIdentifier(search.wordStart ? kNameWords : kNameTrigrams);
    return "SELECT rowid FROM " + fts + " WHERE " + fts + " MATCH " + parameter;
}

std::string SqliteDialect::nameCondition(const NameSearch& search, const std::string& name,
                                         const std::string& parameter) const
{
    return std::string(nameMatchFunctionOf(search.wordStart)) + "(" + name + ", " + parameter + ")";
}

Value SqliteDialect::searchArgument(const NameSearch& search, bool forCondition) const
{
    // Must follow the choice in matchingNumbers: the condition's function and the word starts
    // compare with the folded text, while MATCH takes a query in full-text syntax.
    return forCondition || (search.wordStart && m_wordStarts) ? search.folded : ftsQueryOf(search);
}

// The entries of the start in the ordering's index, each row looked up by its number.
std::optional<sql::SqlDialect::OrderedMatches> SqliteDialect::wordStartsInOrder(const IndexDef& index,
                                                                                const ColumnDef& key,
                                                                                const std::string& number,
                                                                                const std::string& parameter) const
{
    // Without the table of word starts there is nothing to walk in order, and the caller gets
    // none.
    if (!m_wordStarts) {
        return std::nullopt;
    }
    const std::string entry = "s." + number;
    std::string order = entry;
    // The primary index orders by the number alone. Any other orders by its key with the index's
    // collation, then by the number, so that rows with equal keys keep a fixed order.
    if (!index.primary) {
        order = "s." + keyTerm(index, key) + collationOf(index) + ", " + entry;
    }
    return OrderedMatches{sqlIdentifier(kWordStarts) + " AS s ON " + entry + " = " + table() + "." + number,
                          "s.start = " + parameter, order};
}

sql::Statement SqliteDialect::secondaryIndexes() const
{
    // Indexes that SQLite makes itself for UNIQUE or PRIMARY KEY have no sql text and can't be
    // dropped, so they are left out.
    return {"SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = " + sqlLiteral(kRowsTable)
                + " AND sql IS NOT NULL",
            {}};
}

std::string SqliteDialect::dropIndex(const std::string& name) const
{
    return "DROP INDEX " + sqlIdentifier(name);
}

std::vector<std::string> SqliteDialect::dropKeptByTriggers(const TableDefinition& definition) const
{
    return {dropNameIndexSql(definition)};
}

std::vector<std::string> SqliteDialect::makeKeptByTriggers(const TableDefinition& definition) const
{
    return {createNameIndexSql(definition)};
}

// AUTOINCREMENT's counter moves past the highest number stored by itself.
std::vector<std::string> SqliteDialect::afterNumbersKept(const ColumnDef&) const
{
    return {};
}

std::string SqliteDialect::columnSql(const ColumnDef& column) const
{
    // The qualifier is needed: without it the method would call itself without end.
    return engine::columnSql(column);
}

std::string SqliteDialect::journalTable() const
{
    return sqlIdentifier(kJournalTable);
}

std::string SqliteDialect::journalTime() const
{
    return "at";
}

std::string SqliteDialect::journalSince(int slot) const
{
    return "at >= " + parameter(slot);
}

// The lines go in, in the same transaction, only when the write changed a row: changes() tells
// of the statement before.
std::vector<sql::BoundStatement> SqliteDialect::journalled(sql::BoundStatement write,
                                                           const std::vector<JournalEntry>& lines) const
{
    return {std::move(write), journalInsertWhere(lines, " WHERE changes() > 0")};
}

std::int64_t SqliteDialect::rowsWritten(const std::vector<sql::WriteResult>& results) const
{
    // The first statement tells whether the row was there. For journalled that is the write
    // itself; for movement with a note it is the journal line, which inserts 1 for a row found and
    // 0 for none.
    return results.front().changed;
}

// The lines first, from the row as it stands within the write's transaction, which holds the
// file's write lock: the change after them then sees the same value.
std::vector<sql::BoundStatement> SqliteDialect::movement(const sql::MovementTarget& target, const char* kind,
                                                         const Movement& movement, const JournalEntry* note) const
{
    // An empty amount counts as 0: NULL with a change of 5 becomes 5. The journal line below uses
    // the same expression and the same slot ?2, so it records the value the UPDATE will store.
    const std::string moved = "coalesce(" + target.column + ", 0) + ?2";
    sql::BoundStatement change{{"UPDATE " + table() + " SET " + target.column + " = " + moved + " WHERE "
                                    + target.number + " = ?1 RETURNING 1",
                                {sql::SqlType::Integer, sql::SqlType::Real}},
                               {movement.number, movement.change}};
    if (note == nullptr) {
        return {std::move(change)};
    }
    const std::string text = kJournalTextFunction;
    sql::BoundStatement seen{
        {"INSERT INTO " + journalTable() + " (" + sql::kJournalLineFields + ", who) SELECT ?1, ?3, ?4, " + text + "("
             + target.column + "), " + text + "(" + moved + "), ?5 FROM " + table() + " WHERE " + target.number
             + " = ?1",
         {sql::SqlType::Integer, sql::SqlType::Real, sql::SqlType::Text, sql::SqlType::Text, sql::SqlType::Text}},
        {movement.number, movement.change, std::string(kind), target.field, m_author}};
    // The note depends on the line before it: if the row is missing, that line inserts nothing,
    // changes() is 0, the note stays out and the UPDATE finds no row either.
    return {std::move(seen), journalInsertWhere({*note}, " WHERE changes() > 0"), std::move(change)};
}

sql::BoundStatement SqliteDialect::journalInsert(const std::vector<JournalEntry>& lines) const
{
    return journalInsertWhere(lines, {});
}

sql::BoundStatement SqliteDialect::journalInsertWhere(const std::vector<JournalEntry>& lines,
                                                      const std::string& condition) const
{
    sql::BoundStatement insert;
    // All lines go in with one INSERT, so that the condition's changes() still speaks of the write
    // before; with one insert for each line, the second would see the first.
    const std::string values = sql::journalValues(*this, lines, insert.statement, insert.arguments);
    insert.statement.parameters.push_back(sql::SqlType::Text);
    insert.arguments.push_back(m_author);
    // The author was added last, so the argument count is its slot: after 8 arguments for the
    // lines it is ?9. SELECT * gives the lines' fields, and who follows them.
    insert.statement.sql = "INSERT INTO " + journalTable() + " (" + sql::kJournalLineFields + ", who) SELECT *, "
                           + parameter(static_cast<int>(insert.arguments.size())) + " FROM (" + values + ")"
                           + condition;
    return insert;
}

std::string SqliteDialect::countsTable() const
{
    return sqlIdentifier(kCountsTable);
}

std::string SqliteDialect::countLinesTable() const
{
    return sqlIdentifier(kCountLinesTable);
}

sql::BoundStatement SqliteDialect::newCount(const std::string& title) const
{
    // The id and the time are left to the table to fill, and RETURNING hands them back without a
    // second query.
    return {{"INSERT INTO " + countsTable() + " (title, who) VALUES (?1, ?2) RETURNING id, title, who, at",
             {sql::SqlType::Text, sql::SqlType::Text}},
            {title, m_author}};
}

}  // namespace engine
