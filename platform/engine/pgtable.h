#pragma once

#include "pgconnection.h"
#include "storedtable.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

// A goods table on a PostgreSQL server, through a connection of its own. Every read is a keyset
// seek on an index, `(key, number) > (…) ORDER BY key, number LIMIT n`, with the cursor's own
// key values bound; each write is one transaction that checks the row is as the writer read it.
// Changes by other connections arrive as notifications, so noticing them reads no rows.
class PgTable : public StoredTable {
public:
    // Takes a connection to the database holding the table. Throws EngineError when there is
    // no such table or it is not a table of this engine.
    PgTable(std::unique_ptr<PgConnection> connection, const std::string& tableName);

    const std::vector<ColumnDef>& columns() const override { return m_columns; }
    const std::vector<IndexDef>& indexes() const override { return m_indexes; }
    bool isReadOnly() const override { return m_readOnly; }
    std::vector<Row> read(const IndexDef& index, const std::optional<KeyRange>& range, Direction direction,
                          const std::optional<ReadFrom>& from, int limit) override;
    std::int64_t insert(const ColumnValues& values) override;
    void update(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes) override;
    void remove(std::int64_t number, const ColumnValues& expected) override;
    void insertAll(const RowSource& rows, Numbering numbering) override;
    bool changedElsewhere() override;
    std::uint64_t rowsRead() const override { return m_rowsRead; }

    // The connection the table reads and writes through, holding the statements it prepared.
    PgConnection& connection() { return *m_connection; }
    // The SQL of every read statement prepared so far.
    std::vector<std::string> preparedReads() const { return m_reads; }
    // The server's plan of a prepared read (EXPLAIN EXECUTE), for a text key "м", a number 5
    // and a price 10 as its arguments, one line per plan line.
    std::string planOf(const std::string& sql);
    // The SQL of the read from the start or end of `index` (or from a position in it, the
    // position itself included or not), within a range or not: its parameters are the
    // position's key and number, the range's low and high keys and the limit, in that order, as
    // far as the read has them.
    std::string readSql(const IndexDef& index, bool ranged, Direction direction, bool from, bool inclusive) const
    {
        return readStatement(index, ranged, direction, from, inclusive).sql;
    }

private:
    struct Statement {
        std::string sql;
        std::vector<PgType> types;
    };
    Statement readStatement(const IndexDef& index, bool ranged, Direction direction, bool from, bool inclusive) const;
    const ColumnDef& keyColumnOf(const IndexDef& index) const;
    std::string columnName(int column) const;
    ColumnValues writableOf(const ColumnValues& values) const;
    std::string sameRowSql(const ColumnValues& expected, Statement& statement) const;
    void bindColumns(const ColumnValues& values, Statement& statement, std::vector<Value>& bound) const;
    template <class Write, class Reached>
    void writeOnce(Write write, Reached reached);
    [[noreturn]] void throwConflict(std::int64_t number, const char* changedText);
    bool holds(std::int64_t number, const ColumnValues& values);
    std::int64_t highestNumber();
    std::vector<std::string> dropSecondaryIndexes();
    void keepNumbersGiven();
    void checkWritable() const;

    std::unique_ptr<PgConnection> m_connection;
    std::string m_tableName;
    std::string m_table;     // the table's name in SQL
    std::int64_t m_oid = 0;  // the table's OID, what its change notifications carry
    std::vector<ColumnDef> m_columns;
    std::vector<IndexDef> m_indexes;
    int m_numberColumn = -1;
    bool m_readOnly = false;
    std::vector<std::string> m_reads;
    std::uint64_t m_rowsRead = 0;
};

}  // namespace engine
