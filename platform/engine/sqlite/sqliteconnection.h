#pragma once

#include "sqlitestatement.h"
#include "tablefilelock.h"

#include <engine/sql/sqlconnection.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace engine {

struct SqliteCloser {
    void operator()(sqlite3* db) const;
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// A connection to one table file, for the SQL table: statements prepared once and kept, write
// transactions that take the file's write lock at once (waiting through the busy handler while
// another program holds it) and move the file's state on (fileidentity.h), SQLite's data_version
// for others' changes. A failure of the file or its locks (an input/output error, a full disk)
// may leave the connection confused, so the connection is opened again before its next use.
// Holds the file's shared lock while open. Its read work counts SQLite's virtual machine steps.
class SqliteConnection : public sql::SqlConnection {
public:
    // Makes a new connection to the table's file, with the table's settings.
    using Connector = std::function<SqliteHandle()>;

    SqliteConnection(SqliteHandle db, Connector connect, std::unique_ptr<TableFileLock> lock,
                     std::vector<std::string> context);
    ~SqliteConnection() override;

    std::vector<sql::SqlRow> query(const sql::Statement& statement, const std::vector<Value>& arguments) override;
    // The statements in a transaction that takes the write lock at once. An input/output
    // error fails it with CommitInDoubt: SQLite does not tell whether the commit's sync or
    // something before it failed.
    std::vector<sql::WriteResult> write(const std::vector<sql::BoundStatement>& statements) override;
    void execute(const std::string& sql) override;
    void load(const sql::RowLoad& target, const std::function<bool(std::vector<Value>&)>& next) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    // Compares SQLite's data_version, which moves with every commit of another connection.
    bool changedElsewhere() override;
    // Opens the file again, then commits a write of one page and syncs it: the log then ends
    // with that commit, so that a commit whose sync failed, left in the log beyond what
    // other connections see, can never be recovered after a crash. What the table holds is then
    // durable, and is all it will ever hold of what went before.
    void reconnectAndFence() override;
    LostSave failedSave(const sql::ConnectionLost& failure, sql::SaveDoubt doubt) const override;

    sqlite3* handle() const { return m_db.get(); }

private:
    SqliteStatement& prepared(const std::string& sql);
    std::vector<sql::SqlRow> run(const sql::Statement& statement, const std::vector<Value>& arguments);
    template <class Call>
    auto inDoubtOnDiskFailure(Call call);
    template <class Call>
    auto guarded(Call call);
    void reconnect();
    void advanceState();
    std::int64_t dataVersion();

    std::unique_ptr<TableFileLock> m_lock;
    SqliteHandle m_db;
    Connector m_connect;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> m_statements;
    std::int64_t m_dataVersion = 0;
    bool m_broken = false;  // a failure of the file: opened again before the next use
};

}  // namespace engine
