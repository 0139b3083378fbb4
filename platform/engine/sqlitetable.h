#pragma once

#include "sqlitelayout.h"
#include "sqlitestatement.h"
#include "storedtable.h"
#include "tablefilelock.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace engine {

struct SqliteCloser {
    void operator()(sqlite3* db) const;
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// An open ".DB" table. Reads go through cached prepared statements, one per index, direction,
// start and range; each is a seek on the index that orders it. Each write is one transaction.
class SqliteTable : public StoredTable {
public:
    // Makes a new connection to the table's file, with the table's settings.
    using Connector = std::function<SqliteHandle()>;

    // Takes a connection whose file was recognised as a table of this engine, the way to
    // connect again after a write failed on the disk, and the file's lock held while open.
    SqliteTable(SqliteHandle db, Connector connect, std::unique_ptr<TableFileLock> lock, bool readOnly,
                std::vector<std::string> context);
    ~SqliteTable() override;

    const std::vector<ColumnDef>& columns() const override { return m_columns; }
    const std::vector<IndexDef>& indexes() const override { return m_indexes; }
    bool isReadOnly() const override { return m_readOnly; }
    std::vector<Row> read(const IndexDef& index, const std::optional<KeyRange>& range, Direction direction,
                          const std::optional<ReadFrom>& from, int limit) override;
    std::int64_t insert(const ColumnValues& values) override;
    void update(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes) override;
    void remove(std::int64_t number, const ColumnValues& expected) override;
    void insertAll(const RowSource& rows, Numbering numbering) override;
    // Compares SQLite's data_version, which moves with every commit of another connection.
    bool changedElsewhere() override;
    std::uint64_t rowsRead() const override { return m_rowsRead; }
    // Counts SQLite's virtual machine steps.
    std::uint64_t readWork() const override { return m_readWork; }

    // The SQL of every statement prepared so far that reads the rows.
    std::vector<std::string> preparedReads() const;
    sqlite3* connection() const { return m_db.get(); }

private:
    SqliteStatement& insertStatement(const ColumnValues& values);
    void readColumns();
    void readIndexes();
    IndexDef readIndex(const std::string& name, const std::string& numberColumn);
    SqliteStatement& statement(const std::string& sql);
    // Where a read starts: at an end of the index; beyond the position's number among the rows of
    // its key; beyond its key (or at it, inclusive).
    enum class Seek { FromEnd, SameKey, BeyondKey };
    // What tells one read statement from another; reads look their statement up by it rather
    // than by its SQL, which would be built again for every read.
    struct ReadShape {
        std::string index;
        bool ranged;
        Direction direction;
        Seek seek;
        bool inclusive;
        bool operator<(const ReadShape& other) const;
    };
    SqliteStatement& readStatement(const IndexDef& index, const ReadShape& shape);
    std::string readSql(const IndexDef& index, const ReadShape& shape) const;
    std::vector<Row> readRows(SqliteStatement& query, const std::optional<KeyRange>& range, const ReadFrom* from,
                              int limit);
    void forgetStatements();
    void bindValues(SqliteStatement& statement, const ColumnValues& values, int first);
    std::string numberColumn() const;
    std::string sameRowSql(const ColumnValues& expected, int first) const;
    [[noreturn]] void throwConflict(std::int64_t number, const char* changedText);
    std::int64_t dataVersion();
    template <class Write, class Reached>
    void inTransaction(Write write, Reached reached);
    bool reconnect();
    [[noreturn]] void throwSaveFailure(int rc) const;
    bool holds(std::int64_t number, const ColumnValues& values);
    std::int64_t lastNumberGiven();
    std::vector<std::string> dropSecondaryIndexes();
    void checkWritable() const;

    std::unique_ptr<TableFileLock> m_lock;
    SqliteHandle m_db;
    Connector m_connect;
    bool m_readOnly;
    std::vector<std::string> m_context;
    std::vector<ColumnDef> m_columns;
    std::vector<IndexDef> m_indexes;
    int m_autoIncColumn = -1;
    std::map<std::string, std::unique_ptr<SqliteStatement>> m_statements;
    std::map<ReadShape, SqliteStatement*> m_readStatements;  // into m_statements
    std::uint64_t m_rowsRead = 0;
    std::uint64_t m_readWork = 0;
    std::int64_t m_dataVersion = 0;
};

}  // namespace engine
