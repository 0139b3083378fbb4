#pragma once

#include "value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace engine {

// The types values travel in between the engine and the server, in libpq's binary format.
enum class PgType { Int8, Int4, Float8, Text, Bool };

// The rows a statement returned, as engine values.
class PgResult {
public:
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&&) = delete;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rows() const;
    Value value(int row, int column) const;
    // The first column of the first row; blank when there is none.
    Value scalar() const;
    // How many rows a command changed.
    std::int64_t changed() const;

private:
    pg_result* m_result;
};

// One connection to a PostgreSQL server, used from one thread. Statements are prepared on first
// use; values are always bound, never spliced into SQL. It listens for change notifications from
// the start.
//
// A connection the server has closed is noticed before the next statement is sent, and made
// again then: nothing had been sent on it, so nothing is in doubt. One lost while a statement
// runs fails that statement with kServerLost, and is made again at the next use. While the
// server does not answer, every use fails with kServerLost and libpq's words.
class PgConnection {
public:
    // Connects to `uri` (a libpq URI). Throws EngineError with the server's message.
    PgConnection(const std::string& uri, std::vector<std::string> context);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs `sql` (prepared once per connection) with `values` as parameters of `types`.
    PgResult run(const std::string& sql, const std::vector<PgType>& types, const std::vector<Value>& values);
    // Runs SQL without parameters; several commands are allowed.
    void execute(const std::string& sql);

    // A transaction of several statements. While it is open a lost connection is not made again
    // behind the caller's back: the statements fail with kServerLost, and so does commit() when
    // the connection is lost before the server confirms it (the outcome is then unknown).
    void begin();
    void commit();
    // Ends the transaction without its changes; nothing to do when the connection is lost.
    void rollback();
    // Streams rows into `COPY ... FROM STDIN (FORMAT binary)`: `next` fills a row's values, one
    // of `types` each, and returns false after the last.
    void copyIn(const std::string& sql, const std::vector<PgType>& types,
                const std::function<bool(std::vector<Value>&)>& next);

    // Whether another connection announced `payload` on `channel` since the last call, or the
    // connection was made again meanwhile (what was announced then is lost). Reads only what the
    // server has sent already. While the connection is down each call takes one step of making
    // it again, without waiting for the server, and answers false until it is up.
    bool notified(const std::string& channel, const std::string& payload);
    // Runs `sql` (session settings, LISTEN) now and again whenever the connection is made again.
    void setUp(const std::string& sql);

    // Makes the connection again when the server closed it, outside a transaction. Throws
    // kServerLost when it cannot.
    void ensureConnected();
    // Drops the connection and makes it again, as after a statement failed for want of it.
    void reconnect();

    // The name a statement was prepared under, or empty when it was not (yet).
    std::string preparedName(const std::string& sql) const;
    // The libpq connection itself, for measuring against.
    pg_conn* handle() const { return m_connection; }
    const std::vector<std::string>& context() const { return m_context; }

private:
    [[noreturn]] void fail(const pg_result* result);
    void afterReconnecting();
    bool reconnectStep();
    const std::string& prepare(const std::string& sql, const std::vector<PgType>& types);

    std::vector<std::string> m_context;
    pg_conn* m_connection = nullptr;
    std::map<std::string, std::string> m_prepared;  // SQL to statement name
    int m_statementsPrepared = 0;
    std::vector<std::string> m_setUp;
    bool m_reconnected = false;
    bool m_inTransaction = false;
    bool m_reconnecting = false;  // a non-blocking reset under way
};

}  // namespace engine
