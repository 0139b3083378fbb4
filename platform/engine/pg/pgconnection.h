#pragma once

#include "pgwire.h"

#include <engine/sql/sqlconnection.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct pg_conn;

namespace engine {

// One connection to a PostgreSQL server, used from one thread: the connection of a table on the
// server, and the driver's for its catalogue work. Statements are prepared on first use; values
// are always bound, never spliced into SQL.
//
// A connection the server has closed is noticed before the next statement is sent, and made
// again then: nothing had been sent on it, so nothing is in doubt. One lost while a statement
// runs fails that statement with kServerLost (a write with CommitInDoubt), and is made again at
// the next use. While the server does not answer, every use fails with kServerLost and libpq's
// words. While a statement waits longer than a moment (most often for a row another session has
// locked), the engine's lock waiter is asked whether to go on; when it says no, the server is
// asked to cancel the statement. Without a waiter, a statement waits as long as the server takes.
// Its read work counts the rows the statements returned.
class PgConnection : public sql::SqlConnection {
public:
    // Connects to `address` (a libpq URI or keyword list) and runs the `setUp` statements (session
    // settings, LISTEN) in the round trip that names the session, as again whenever the
    // connection is made again. Throws EngineError with the server's message.
    PgConnection(const std::string& address, std::vector<std::string> context, std::vector<std::string> setUp = {});
    ~PgConnection() override;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // A statement as it is sent: its SQL, its parameters' types and their values.
    struct Sent {
        const std::string& sql;
        std::vector<PgType> types;
        const std::vector<Value>& arguments;
    };
    // Runs `sql` (prepared once per connection, in the same round trip) with `values` as
    // parameters of `types`.
    PgResult run(const std::string& sql, const std::vector<PgType>& types, const std::vector<Value>& values);
    // Several statements as run() makes them, sent together: one round trip. Throws the first
    // failure; the server skips the statements after it.
    std::vector<PgResult> runEach(const std::vector<Sent>& statements);
    // Runs SQL without parameters; several commands are allowed.
    void runScript(const std::string& sql);
    // From now on changedElsewhere tells of `payload` announced on `channel` by another session.
    void listenFor(const std::string& channel, const std::string& payload);

    // Whether another session announced the payload since the last call, or the connection was
    // made again meanwhile (what was announced then is lost). Reads only what the server has
    // sent already; while the connection is down each call takes one step of making it again.
    bool changedElsewhere() override;
    // Connects again, then ends every session that was lost with a write sent on it and waits
    // until the server has ended it: its transaction has then committed or rolled back.
    void reconnectAndFence() override;
    LostSave failedSave(const sql::ConnectionLost& failure, sql::SaveDoubt doubt) const override;

    // While a transaction is open a lost connection is not made again behind the caller's back.
    void begin() override;
    void commit() override;
    void rollback() override;
    std::vector<sql::SqlRow> query(const sql::Statement& statement, const std::vector<Value>& arguments) override;
    bool queriesTogether() const override { return true; }
    std::vector<std::vector<sql::SqlRow>> queryEach(const std::vector<sql::BoundStatement>& statements) override;
    sql::WriteResult writeThenQuery(const sql::BoundStatement& statement, const std::vector<sql::BoundStatement>& reads,
                                    sql::ReadsAfterWrite& after) override;
    // One statement alone, its own transaction; several in a transaction begun for them.
    std::vector<sql::WriteResult> write(const std::vector<sql::BoundStatement>& statements) override;
    void execute(const std::string& sql) override { runScript(sql); }
    // Streams the rows through COPY ... FROM STDIN in the binary format.
    void load(const sql::RowLoad& target, const std::function<bool(std::vector<Value>&)>& next) override;

    // The server's plan of a prepared statement (EXPLAIN EXECUTE), for a text key "м", a number 5
    // and a price 10 as its arguments, one line per plan line.
    std::string planOf(const std::string& sql);
    // The libpq connection itself, for measuring against.
    pg_conn* handle() const { return m_connection; }
    // The server process serving the connection.
    std::int64_t serverProcess() const { return m_session.process; }

private:
    // A server session: its process and when it started, which together name it.
    struct Session {
        std::int64_t process = 0;
        std::int64_t started = 0;
    };

    [[noreturn]] void fail(const pg_result* result);
    void ensureConnected();
    void reconnect();
    void afterConnecting();
    bool reconnectStep();
    void sendPrepared(const std::string& name, const std::vector<PgType>& types, const std::vector<Value>& values);
    void sendPrepare(const std::string& name, const std::string& sql, const std::vector<PgType>& types);

    static Sent sentOf(const sql::BoundStatement& statement);
    static std::vector<Sent> sentOf(const std::vector<sql::BoundStatement>& statements);
    // What each answer of a part of a pipeline is for: the SQL prepared, or "" for a statement's.
    using PipelinePart = std::vector<std::string>;
    struct PipelineAnswers {
        std::vector<PgResult> results;  // of the statements that succeeded
        PgResultHandle failure;         // the first answer that failed
        bool complete = false;          // every answer and the part's end came
    };
    void enterPipeline();
    PipelineAnswers exchange(const std::vector<Sent>& statements);
    PipelinePart sendPart(const std::vector<Sent>& statements);
    PipelineAnswers collect(const PipelinePart& part);
    void leavePipeline(const PipelineAnswers& answers);
    sql::ReadsAfterWrite readsAfter(const PipelineAnswers& answers);
    static std::vector<std::vector<sql::SqlRow>> rowsOf(const PipelineAnswers& answers);
    EngineError errorOf(const pg_result* result);
    sql::WriteResult writeOne(const sql::BoundStatement& statement);
    void waitWhileBusy();
    pg_result* awaitResult();
    pg_result* takeResult();
    bool requestCancel();
    void endSession(const Session& session);
    [[noreturn]] void failInDoubt(const sql::ConnectionLost& failure);

    pg_conn* m_connection = nullptr;
    std::map<std::string, std::string> m_prepared;  // SQL to statement name
    int m_statementsPrepared = 0;
    std::vector<std::string> m_setUp;
    std::string m_channel;
    std::string m_payload;
    Session m_session;
    std::vector<Session> m_lost;  // sessions lost with a write sent on them, not yet ended
    bool m_reconnected = false;
    bool m_inTransaction = false;
    bool m_reconnecting = false;     // a non-blocking reset under way
    bool m_cancelRequested = false;  // the waiter gave up the statement under way
};

}  // namespace engine
