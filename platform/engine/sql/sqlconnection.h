#pragma once

#include <engine/engineerror.h>
#include <engine/value.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine::sql {

// The kind of value a statement's parameter takes; a server binds each as that type.
enum class SqlType { Integer, Real, Text };

// SQL text with the types of its parameters, the first one first.
struct Statement {
    std::string sql;
    std::vector<SqlType> parameters;
};

using SqlRow = std::vector<Value>;

// A statement with the values of its parameters.
struct BoundStatement {
    Statement statement;
    std::vector<Value> arguments;
};

// What a write statement did: how many rows it changed, and the rows it gave back.
struct WriteResult {
    std::int64_t changed = 0;
    std::vector<SqlRow> rows;
};

// A failure of the connection itself (the link to the server, the disk under the file) rather
// than of the statement. Carries the failure's text and context.
class ConnectionLost : public EngineError {
public:
    explicit ConnectionLost(const EngineError& failure) : EngineError(failure) {}
};

// A connection failure after a write was sent: it may or may not have taken effect.
class CommitInDoubt : public ConnectionLost {
public:
    explicit CommitInDoubt(const EngineError& failure) : ConnectionLost(failure) {}
};

// How much of a write that a connection failure stopped may stand in the table.
enum class SaveDoubt {
    None,         // nothing of it: it never reached the table, nor did an earlier try of it
    ThisSave,     // it was being committed: it may have taken effect
    EarlierSave,  // it never reached the table, but the writer's earlier try of it may have
};

// What reads sent after a write gave: the rows of each, or why they failed (the write stands).
struct ReadsAfterWrite {
    std::vector<std::vector<SqlRow>> rows;
    std::optional<EngineError> failure;
};

// Rows streamed into a table: the statement that inserts one row (its parameters the row's
// values), and the table and columns it names, for a server that copies rows faster otherwise.
struct RowLoad {
    Statement insert;
    std::string table;                 // as SQL
    std::vector<std::string> columns;  // as SQL, in the order of the insert's parameters
};

// What one SQL table needs of the connection to its storage: statements with bound values,
// writes each committed as one durable transaction, transactions of several statements for
// large loads, the look for others' changes, and the connection's health. A server kind (a
// file, a database server) supplies one; the SQL table owns it and uses it from one thread.
//
// A call fails with EngineError when the statement was refused (a constraint, a permission;
// the connection is sound, nothing was written), and with ConnectionLost when the connection
// failed: it is then made again before its next use, and a write that was sent already fails
// with CommitInDoubt. While another program holds a lock a call needs, the call waits through
// the engine's lock waiter (lockwait.h); a wait the waiter gives up fails the call.
class SqlConnection {
public:
    // `context`: lines naming the table, for error messages.
    explicit SqlConnection(std::vector<std::string> context) : m_context(std::move(context)) {}
    virtual ~SqlConnection() = default;

    // Runs a statement, prepared once per connection, with `arguments` bound in order; returns
    // the rows it gives.
    virtual std::vector<SqlRow> query(const Statement& statement, const std::vector<Value>& arguments) = 0;
    // Whether queryEach sends its statements together (one round trip to a server).
    virtual bool queriesTogether() const { return false; }
    // Runs several reads as query() does, sent together where the storage allows; the rows of
    // each, in the order given.
    virtual std::vector<std::vector<SqlRow>> queryEach(const std::vector<BoundStatement>& statements)
    {
        std::vector<std::vector<SqlRow>> rows;
        for (const BoundStatement& each : statements) {
            rows.push_back(query(each.statement, each.arguments));
        }
        return rows;
    }
    // Runs the statements as one transaction, durable once it returns; what each did.
    virtual std::vector<WriteResult> write(const std::vector<BoundStatement>& statements) = 0;
    // Runs one write as write() does, then reads that see it, sent together where the storage
    // allows. Fails as write() does; a failure of the reads alone is told in `after`.
    virtual WriteResult writeThenQuery(const BoundStatement& statement, const std::vector<BoundStatement>& reads,
                                       ReadsAfterWrite& after)
    {
        WriteResult result = write({statement}).front();
        try {
            after.rows = queryEach(reads);
        } catch (const EngineError& failure) {
            after.failure = failure;
        }
        return result;
    }
    // Runs a statement within the transaction begun (or one that needs none: a schema's).
    virtual void execute(const std::string& sql) = 0;
    // Inserts every row `next` gives (it fills a row's values and returns false after the last),
    // within the transaction begun.
    virtual void load(const RowLoad& target, const std::function<bool(std::vector<Value>&)>& next) = 0;

    // A transaction of several statements (a large load): begin takes the storage's write lock
    // where it has one; commit makes the changes durable, and fails with CommitInDoubt when the
    // connection fails meanwhile. rollback ends a transaction without its changes, and does
    // nothing (never throws) when there is none or the connection is lost.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    // Whether another connection has committed a change to the table since the last call.
    // Reads no rows; while the connection is down it answers false and takes a step towards
    // connecting again, without waiting.
    virtual bool changedElsewhere() = 0;

    // After a connection failure: connects again, then fences off whatever the earlier
    // connection had sent, so that nothing it sent can change the table any more (a server
    // ends the session that ran it; a file makes what it holds durable and nothing more). Then
    // a look at the table tells the outcome of a write in doubt. Throws EngineError when it
    // cannot be done now.
    virtual void reconnectAndFence() = 0;

    // A connection failure that stopped a write, told the clerk's way (lostsavetext.h), as a
    // save's and as an undo's failure: `doubt` says what may stand. The failure's context lines
    // are kept.
    virtual LostSave failedSave(const ConnectionLost& failure, SaveDoubt doubt) const = 0;

    const std::vector<std::string>& context() const { return m_context; }
    // The work the reads did, in the storage's own unit (SQLite's virtual machine steps, rows
    // for a server that does not say); comparable between reads of one connection only.
    std::uint64_t readWork() const { return m_readWork; }
    // The waits for a server's answer so far (StoredTable::roundTrips).
    std::uint64_t roundTrips() const { return m_roundTrips; }

protected:
    void countReadWork(std::uint64_t work) { m_readWork += work; }
    void countRoundTrip() { ++m_roundTrips; }

private:
    std::vector<std::string> m_context;
    std::uint64_t m_readWork = 0;
    std::uint64_t m_roundTrips = 0;
};

}  // namespace engine::sql
