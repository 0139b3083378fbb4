#pragma once

#include "sqldialect.h"

#include <engine/storedtable.h>

#include <string>
#include <vector>

namespace engine::sql {

// Where a keyset read starts: at an end of the index; beyond a position's number among the rows
// of its key; beyond its key (or at it, inclusive); beyond the (key, number) pair.
enum class Seek { FromEnd, SameKey, BeyondKey, KeyAndNumber };

// What tells one read statement from another: reads look their statement up by it rather than
// build its SQL again for every read.
struct ReadShape {
    std::string index;
    bool ranged = false;
    Direction direction = Direction::Forward;
    Seek seek = Seek::FromEnd;
    bool inclusive = false;

    bool operator<(const ReadShape& other) const;
};

// The parameter slots of every read: the position's key and number, the range's low and high
// keys, the limit. A read uses those it needs.
enum ReadSlot { kKeySlot = 1, kNumberSlot, kLowSlot, kHighSlot, kLimitSlot };

// Every statement of one table, built from its columns and its server's dialect. Values are
// always parameters; names are quoted identifiers.
class SqlStatements {
public:
    SqlStatements(const SqlDialect& dialect, const std::vector<ColumnDef>& columns);

    // The rows of the index in its order, from an end or beyond a position, within a range or
    // not, at most as many as the limit: each one seek on the index. A collation goes where the
    // server needs it to seek the index rather than scan it.
    Statement read(const IndexDef& index, const ReadShape& shape) const;
    // The arguments of a read of the index, for the slots its shape uses.
    std::vector<Value> readArguments(const IndexDef& index, const std::optional<KeyRange>& range, const ReadFrom* from,
                                     int limit) const;

    // A new row with the values of `columns`, in that order.
    Statement insert(const std::vector<int>& columns) const;
    // A new row under a number had from the dialect, with the values of `columns`: arguments the
    // number, then the values (sqldialect.h, numberedInsert).
    Statement numberedInsert(const ColumnValues& values) const;
    // Writes `changes` into the row numbered by the parameter after them, provided it still holds
    // `expected` (their values after the number). Arguments: changes, number, expected.
    Statement update(const ColumnValues& changes, const ColumnValues& expected) const;
    // Deletes the row provided it holds `expected`. Arguments: number, expected.
    Statement remove(const ColumnValues& expected) const;
    // The row of a number, every column.
    Statement lookup() const;
    // The rows that pass `condition` (its one text parameter the first), in the index's order, at
    // most as many as the second parameter.
    Statement rowsWhere(const IndexDef& index, const std::string& condition) const;
    // The same, the rows' table joined to `other` (a table and its ON clause) and ordered by
    // `order`.
    Statement rowsJoined(const std::string& other, const std::string& condition, const std::string& order) const;

    const ColumnDef& keyColumnOf(const IndexDef& index) const;
    int numberColumn() const { return m_numberColumn; }
    // A column's name in SQL.
    std::string columnName(int column) const;

private:
    std::string allColumns() const;
    std::string sameRow(const ColumnValues& expected, Statement& statement) const;
    std::string insertInto(const std::vector<int>& columns, Statement& statement,
                           std::vector<std::string>& slots) const;
    int addParameter(Statement& statement, SqlType type) const;

    const SqlDialect& m_dialect;
    const std::vector<ColumnDef>& m_columns;
    int m_numberColumn;
};

// The values of `values` as arguments, in order, after `first`.
std::vector<Value> argumentsOf(const ColumnValues& values, std::vector<Value> first = {});

}  // namespace engine::sql
