#pragma once

#include "sqlconnection.h"
#include "sqljournal.h"

#include <engine/namesearch.h>
#include <engine/storedtable.h>
#include <engine/tabledef.h>
#include <engine/value.h>

#include <optional>
#include <string>
#include <vector>

namespace engine::sql {

// What a server kind does that changes how the SQL table goes about a read or a save.
struct DialectTraits {
    // A position in an index is passed in one comparison of (key, number) pairs, which the
    // server seeks as one; otherwise in two reads (the rows of the key beyond the number, then
    // the rows beyond the key), each one seek.
    bool seeksKeyAndNumber = false;
    // A number had for a new row is this writer's alone (a sequence hands each out once);
    // otherwise it is only the next free one, and another writer may store a row under it first.
    bool numbersAreOwned = false;
};

// What a movement's statements change (StoredTable::move): names as SQL, and the moved column's
// name as journal lines give it.
struct MovementTarget {
    std::string number;
    std::string column;
    std::string field;
};

// How one server kind spells what the SQL table asks of it: where its parameters go, how an
// index's key is compared and ordered, how a new row number is had, what its column types are.
// Everything else of a table's SQL is the same for every server (sqlstatements.h). Made for one
// table, whose name in SQL it is given.
class SqlDialect {
public:
    SqlDialect(std::string table, DialectTraits traits) : m_table(std::move(table)), m_traits(traits) {}
    virtual ~SqlDialect() = default;

    const std::string& table() const { return m_table; }
    bool seeksKeyAndNumber() const { return m_traits.seeksKeyAndNumber; }
    bool numbersAreOwned() const { return m_traits.numbersAreOwned; }
    // The text of parameter `slot` (from 1).
    virtual std::string parameter(int slot) const = 0;
    // "a = b" for two values that may both be blank (SQL NULL).
    virtual std::string sameValue(const std::string& column, const std::string& parameter) const = 0;

    // The expression an index orders its rows by (its first field as the index compares it), the
    // key a read's conditions compare; the same for ORDER BY, unless orderTerm says otherwise.
    virtual std::string keyTerm(const IndexDef& index, const ColumnDef& key) const = 0;
    virtual std::string orderTerm(const IndexDef& index, const ColumnDef& key) const { return keyTerm(index, key); }
    // A key parameter as the comparisons with keyTerm take it.
    virtual std::string keyArgument(const IndexDef& index, const ColumnDef& key, int slot) const = 0;
    // A key value in the form keyArgument compares it.
    virtual Value keyValue(const IndexDef& index, const ColumnDef& key, const Value& value) const = 0;

    // A number for a new row: it is known before the row is stored, so that a lost reply is
    // settled by looking for it.
    virtual Statement newNumber() const = 0;
    // The insert of a row under a number had from newNumber, as sent, from its "INSERT INTO
    // table (columns)" part and its values' parameters, the number's first. It stores nothing
    // (changes no row) when the number was given to another row meanwhile.
    virtual std::string numberedInsert(const std::string& into, const std::vector<std::string>& values) const = 0;
    // The secondary indexes, each as its name and the SQL that makes it (as SQL text), for a
    // large load to build them afresh; and whatever makes numbers kept by a load count as given.
    virtual Statement secondaryIndexes() const = 0;
    virtual std::string dropIndex(const std::string& name) const = 0;
    virtual std::vector<std::string> beforeIndexBuild() const { return {}; }
    // What else a large load sets aside and makes again from the rows, as it does the secondary
    // indexes: what the rows keep in step through triggers (a name index), which costs far more
    // row by row than made at once. The SQL that drops it, and the SQL that makes it again.
    virtual std::vector<std::string> dropKeptByTriggers(const TableDefinition&) const { return {}; }
    virtual std::vector<std::string> makeKeptByTriggers(const TableDefinition&) const { return {}; }
    virtual std::vector<std::string> afterNumbersKept(const ColumnDef& number) const = 0;
    // What a load that stored rows is followed by, once committed and outside any transaction.
    virtual std::vector<std::string> afterLoad() const { return {}; }

    // A column's declaration in CREATE TABLE.
    virtual std::string columnSql(const ColumnDef& column) const = 0;

    // The find by part of a name (namesearch.h), answered from the server's name index: a query
    // of the numbers of the rows whose column `name` matches, from the index alone; and the same
    // test as a condition on one row, for a read that walks an ordering's index. Both take the
    // argument of searchArgument in `parameter`.
    virtual std::string matchingNumbers(const NameSearch& search, const std::string& name, const std::string& number,
                                        const std::string& parameter) const = 0;
    virtual std::string nameCondition(const NameSearch& search, const std::string& name,
                                      const std::string& parameter) const = 0;
    // `forCondition`: for nameCondition rather than matchingNumbers.
    virtual Value searchArgument(const NameSearch& search, bool forCondition) const = 0;
    // Where the server keeps the word starts by each ordering's key: the first rows of a
    // word-start search in the order of `index` are a seek of that index. What the rows' table
    // is joined to (with its ON clause), the condition on it taking searchArgument(search, true) in `parameter`, and
    // the order; none where the server keeps no such index.
    struct OrderedMatches {
        std::string joined;
        std::string condition;
        std::string order;
    };
    virtual std::optional<OrderedMatches> wordStartsInOrder(const IndexDef&, const ColumnDef& /*key*/,
                                                            const std::string& /*number*/,
                                                            const std::string& /*parameter*/) const
    {
        return std::nullopt;
    }
    // A query run right before a find's, in its transaction: what the server needs set for it.
    virtual std::optional<std::string> beforeFind() const { return std::nullopt; }

    // The journal (journal.h): its table in SQL, and the SQL of a line's time as JournalEntry::at
    // gives it. Who wrote a line is filled in by the connection or by the server.
    virtual std::string journalTable() const = 0;
    virtual std::string journalTime() const = 0;
    // The condition on lines written at or after the time in parameter `slot` (UTC, as
    // JournalEntry::at gives it, or a date alone).
    virtual std::string journalSince(int slot) const = 0;
    // A write and the journal lines it adds, as the statements of one transaction; the lines go
    // in only when the write changed a row.
    virtual std::vector<BoundStatement> journalled(BoundStatement write,
                                                   const std::vector<JournalEntry>& lines) const = 0;
    // How many rows the write changed, from what the statements of journalled did.
    virtual std::int64_t rowsWritten(const std::vector<WriteResult>& results) const = 0;
    // The statements of one movement, as one transaction: `target`'s column of the row
    // `movement.number` changed by `movement.change` (a blank counting as 0) and, where `note` is
    // given (the table has a journal), the lines of `kind`: the column's value before and after
    // as the statement saw them, as journalText gives them, then `note`. The last statement gives
    // back one row when it moved the row, none when there is no such row.
    virtual std::vector<BoundStatement> movement(const MovementTarget& target, const char* kind,
                                                 const Movement& movement, const JournalEntry* note) const = 0;
    // The movements of several distinct rows as one statement, where the server takes them so:
    // each row moved as movement() moves one, with the same lines where `journalled` (the note of
    // each as movementNote makes it); it gives back one row holding how many rows it moved, and
    // moves none when a row is gone. None where the server has no such statement, or the rows
    // are not distinct: then each movement is its own within a transaction.
    virtual std::optional<BoundStatement> movements(const MovementTarget& /*target*/, const Movements& /*movements*/,
                                                    bool /*journalled*/) const
    {
        return std::nullopt;
    }
    // The tables of the stock counts (stockcount.h): the counts (id, title, who, at, state),
    // with who and at as the journal's, and their lines (count_id, record, counted, seen).
    virtual std::string countsTable() const = 0;
    virtual std::string countLinesTable() const = 0;
    // The insert of a new count titled by `title`: it gives back the count's id, title, who and
    // time (as journalTime gives it).
    virtual BoundStatement newCount(const std::string& title) const = 0;
    // What a transaction that writes many rows (a stock count applied) is preceded and followed by,
    // outside it: a file's cache raised so that its pages are not written to the log twice over
    // as the transaction goes on, and set back afterwards. None where the server keeps its own.
    virtual std::vector<std::string> beforeLargeWrite() const { return {}; }
    virtual std::vector<std::string> afterLargeWrite() const { return {}; }
    // Journal lines added within a transaction begun (a load's, a pruning's).
    virtual BoundStatement journalInsert(const std::vector<JournalEntry>& lines) const = 0;
    // What a pruning runs first in its transaction, so that no save commits lines while it runs:
    // the lines it counts are the lines it deletes, and a line a save was writing meanwhile is
    // either taken or written after the pruning's own. None where a transaction keeps other
    // writers out already.
    virtual std::vector<std::string> beforePrune() const { return {}; }

private:
    std::string m_table;
    DialectTraits m_traits;
};

// The type a column's values are bound as.
SqlType sqlTypeOf(const ColumnDef& column);

// CREATE TABLE for the columns, each declared as the dialect declares it.
std::string createTableSql(const SqlDialect& dialect, const std::vector<ColumnDef>& columns);

}  // namespace engine::sql
