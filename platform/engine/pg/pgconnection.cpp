/*
 * Drives one libpq connection: connecting, sending statements and COPY streams, waiting for
 * answers, and connecting again. sendPrepare and sendPrepared only send; takeResult gathers the
 * answers while waitWhileBusy consults the lock waiter. fail turns a lost connection into
 * ConnectionLost, and where a commit may have been under way failInDoubt makes that CommitInDoubt
 * and keeps the session in m_lost. reconnectAndFence later ends those sessions, which settles what
 * became of their writes. m_inTransaction, m_reconnecting and m_reconnected carry the connection's
 * state between calls and decide whether it may be made again.
 */
#include "pgconnection.h"

#include "libpq.h"
#include "pgfailures.h"

#include <engine/engineerror.h>
#include <engine/lockwait.h>
#include <engine/sql/lostsavetext.h>

#include <poll.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

namespace engine {

namespace {

constexpr int kBinaryFormat = 1;
// How long the server may take to end a lost session before its writes count as in doubt still.
constexpr std::chrono::seconds kSessionEndWait{10};

// This session, named by its process and its start (in microseconds), which no other shares.
const char* const kSessionSql = "SELECT pg_backend_pid()::int8, (extract(epoch FROM backend_start) * 1000000)::int8"
                                " FROM pg_stat_activity WHERE pid = pg_backend_pid()";
// Completes the SELECTs of endSession. The process alone would not do: its number can be given to
// a later session, which would then be ended in its place.
const char* const kSessionCondition = " FROM pg_stat_activity WHERE pid = $1"
                                      " AND (extract(epoch FROM backend_start) * 1000000)::int8 = $2";

using ResultHandle = PgResultHandle;

std::vector<Oid> oidsOf(const std::vector<PgType>& types)
{
    std::vector<Oid> oids;
    for (PgType type : types) {
        oids.push_back(oidOf(type));
    }
    return oids;
}

// An error or a hang-up also counts as readable, so the caller goes on to read and libpq finds the
// connection closed. A wait of zero only looks; an interrupted poll reads as silence.
bool socketReadable(int socket, std::chrono::milliseconds wait)
{
    pollfd descriptor{socket, POLLIN, 0};
    return ::poll(&descriptor, 1, static_cast<int>(wait.count())) > 0;
}

}  // namespace

PgConnection::PgConnection(const std::string& address, std::vector<std::string> context, std::vector<std::string> setUp)
    : SqlConnection(std::move(context)),
      m_setUp(std::move(setUp))
{
    // The address may set its own timeout; the text is UTF-8 whatever the server or the address
    // say.
    const char* const keywords[] = {"connect_timeout", "dbname", "client_encoding", "fallback_application_name",
                                    nullptr};
    // The order matters. The final 1 below makes libpq expand dbname into the settings it holds,
    // and a later keyword overrides an earlier one: the address can replace the timeout of 10
    // seconds before it, but not the encoding after it.
    const char* const values[] = {"10", address.c_str(), "UTF8", "sklad", nullptr};
    m_connection = libpq().PQconnectdbParams(keywords, values, 1);
    if (libpq().PQstatus(m_connection) != CONNECTION_OK) {
        const std::vector<std::string> lines =
            withDetail(libpq().PQerrorMessage(m_connection), SqlConnection::context());
        // A constructor that throws gets no destructor call, so the connection is released here,
        // after its message has been copied into `lines`.
        libpq().PQfinish(m_connection);
        throw sql::ConnectionLost(EngineError(kServerLost, "Cannot connect to the server", lines));
    }
    // Notices ("drop cascades to ...") are meant for a console; failures arrive as errors.
    libpq().PQsetNoticeProcessor(
        m_connection, [](void*, const char*) {}, nullptr);
    afterConnecting();
}

PgConnection::~PgConnection()
{
    libpq().PQfinish(m_connection);
}

// Leaves the result to its owner, whose handle frees it as the exception unwinds. Null is allowed,
// for failures libpq reports on the connection alone.
void PgConnection::fail(const pg_result* result)
{
    const EngineError error = errorOf(result);
    if (error.code() == kServerLost) {
        throw sql::ConnectionLost(error);
    }
    throw error;
}

EngineError PgConnection::errorOf(const pg_result* result)
{
    std::string state;
    const char* detail = nullptr;
    if (result != nullptr && libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE) != nullptr) {
        state = libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE);
        detail = libpq().PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    } else {
        detail = libpq().PQerrorMessage(m_connection);
    }
    PgFailure failure = failureOf(state);
    // What happened to the connection outranks the server's code. Next comes a cancel requested
    // for the lock waiter: that failure reads as a locked record, and the exchange clears the flag
    // so that a later failure is not taken for it.
    if (libpq().PQstatus(m_connection) != CONNECTION_OK) {
        failure = {kServerLost, "Connection to the server was lost"};
    } else if (std::exchange(m_cancelRequested, false)) {
        failure = {kTableLocked, kRecordLockedText};
    }
    return EngineError(failure.code, failure.text, withDetail(detail, context()));
}

void PgConnection::ensureConnected()
{
    // A closed connection shows as end of input once what the server sent before closing it
    // (its farewell message) has been read.
    for (int reads = 0; reads < 8 && libpq().PQstatus(m_connection) == CONNECTION_OK
                        && socketReadable(libpq().PQsocket(m_connection), std::chrono::milliseconds(0));
         ++reads) {
        // Reading is what makes libpq notice the close and change the status, which ends the loop.
        // An idle open connection leaves at the first look, and the limit of 8 keeps a busy one
        // from holding the caller.
        libpq().PQconsumeInput(m_connection);
    }
    if (libpq().PQstatus(m_connection) != CONNECTION_OK) {
        // The transaction's earlier statements went with the session. On a new one the rest would
        // run and commit without them, so the caller gets the failure instead.
        if (m_inTransaction) {
            fail(nullptr);
        }
        reconnect();
    }
}

void PgConnection::reconnect()
{
    m_inTransaction = false;
    m_reconnecting = false;
    // Blocks until the server answers or the attempt fails, and replaces any non-blocking reset
    // begun by reconnectStep, whose flag was cleared above.
    libpq().PQreset(m_connection);
    if (libpq().PQstatus(m_connection) != CONNECTION_OK) {
        throw sql::ConnectionLost(EngineError(kServerLost, "Cannot connect to the server",
                                              withDetail(libpq().PQerrorMessage(m_connection), context())));
    }
    m_reconnected = true;
    afterConnecting();
}

// The session's settings, and its name, in one round trip.
void PgConnection::afterConnecting()
{
    // Prepared statements belong to a session, so the names kept from the last one mean nothing to
    // the new one.
    m_prepared.clear();
    std::string script;
    for (const std::string& sql : m_setUp) {
        script += sql + "; ";
    }
    countRoundTrip();
    // PQexec returns the result of the last command, or of the first that failed. A good answer is
    // therefore the single row of kSessionSql, whatever the set-up statements returned.
    const ResultHandle session(libpq().PQexec(m_connection, (script + kSessionSql).c_str()));
    if (!succeeded(session.get()) || libpq().PQntuples(session.get()) != 1) {
        fail(session.get());
    }
    // PQexec answers in text, hence the parsing; statements sent by sendPrepared get binary
    // results.
    m_session = {std::stoll(libpq().PQgetvalue(session.get(), 0, 0)),
                 std::stoll(libpq().PQgetvalue(session.get(), 0, 1))};
}

// libpq's non-blocking reset: started on one call, advanced on each later one, so that a server
// that does not answer never holds the caller up.
bool PgConnection::reconnectStep()
{
    if (m_inTransaction) {
        return false;
    }
    if (!m_reconnecting) {
        // If the reset cannot even be started, the flag stays false and the next call starts
        // afresh.
        m_reconnecting = libpq().PQresetStart(m_connection) == 1;
        return false;
    }
    const PostgresPollingStatusType status = libpq().PQresetPoll(m_connection);
    if (status == PGRES_POLLING_FAILED) {
        m_reconnecting = false;
        return false;
    }
    if (status != PGRES_POLLING_OK) {
        return false;
    }
    m_reconnecting = false;
    m_reconnected = true;
    try {
        afterConnecting();
    } catch (const EngineError&) {
        return false;
    }
    return true;
}

// Waits until the next result is in, keeping the lock waiter informed (within a LockWaitScope of
// the caller's).
void PgConnection::waitWhileBusy()
{
    const Libpq& pq = libpq();
    for (int attempt = 0; pq.PQisBusy(m_connection) != 0;) {
        // Only a step without any data counts as waiting and reaches the lock waiter. Once a
        // cancel is sent the waiter is not asked again, but the loop goes on until the server
        // answers; if sending it failed, the waiter is asked again after the next silent step.
        if (socketReadable(pq.PQsocket(m_connection), kLockWaitStep)) {
            if (pq.PQconsumeInput(m_connection) == 0) {
                // A failed read leaves the loop so that PQgetResult can report the failure.
                break;
            }
        } else if (!m_cancelRequested && hasLockWaiter() && !keepWaitingForLock(attempt++, LockHeld::Record)) {
            m_cancelRequested = requestCancel();
        }
    }
}

// Waits for the statement's result; the last of its results that failed, else its first.
pg_result* PgConnection::awaitResult()
{
    const LockWaitScope lockWait;
    return takeResult();
}

pg_result* PgConnection::takeResult()
{
    const Libpq& pq = libpq();
    waitWhileBusy();
    ResultHandle kept;
    // libpq accepts no new command until PQgetResult has returned null, so every result is taken
    // even after a failure. For success, failure, success the failure is kept. The caller owns
    // what is returned, which is null if there was no result.
    while (PGresult* result = pq.PQgetResult(m_connection)) {
        if (!kept || !succeeded(result)) {
            kept.reset(result);
        } else {
            pq.PQclear(result);
        }
    }
    return kept.release();
}

bool PgConnection::requestCancel()
{
    PGcancel* cancel = libpq().PQgetCancel(m_connection);
    if (cancel == nullptr) {
        return false;
    }
    char error[256] = {};
    // True says only that the request went out. The statement may still finish first, so its
    // result must be awaited as usual.
    const bool sent = libpq().PQcancel(cancel, error, sizeof error) == 1;
    libpq().PQfreeCancel(cancel);
    return sent;
}

void PgConnection::sendPrepare(const std::string& name, const std::string& sql, const std::vector<PgType>& types)
{
    const std::vector<Oid> oids = oidsOf(types);
    if (libpq().PQsendPrepare(m_connection, name.c_str(), sql.c_str(), static_cast<int>(oids.size()), oids.data())
        != 1) {
        fail(nullptr);
    }
}

void PgConnection::sendPrepared(const std::string& name, const std::vector<PgType>& types,
                                const std::vector<Value>& values)
{
    // Sized once and never grown: `pointers` refers into these strings, and moving a short string
    // would move its bytes. Where encodeValue returns false the pointer stays null, which libpq
    // sends as SQL NULL.
    std::vector<std::string> encoded(values.size());
    std::vector<const char*> pointers(values.size(), nullptr);
    std::vector<int> lengths(values.size(), 0);
    const std::vector<int> formats(values.size(), kBinaryFormat);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (encodeValue(types.at(i), values[i], encoded[i])) {
            pointers[i] = encoded[i].data();
            lengths[i] = static_cast<int>(encoded[i].size());
        }
    }
    if (libpq().PQsendQueryPrepared(m_connection, name.c_str(), static_cast<int>(values.size()), pointers.data(),
                                    lengths.data(), formats.data(), kBinaryFormat)
        != 1) {
        fail(nullptr);
    }
}

// The server runs several commands sent this way as one transaction, unless they contain
// transaction commands themselves, and stops at the first failure. Nothing here reconnects;
// begin() sees to that before it calls this.
void PgConnection::runScript(const std::string& sql)
{
    countRoundTrip();
    const ResultHandle result(libpq().PQexec(m_connection, sql.c_str()));
    if (!succeeded(result.get())) {
        fail(result.get());
    }
}

// A read is prepared on its first use in the same round trip as it runs.
std::vector<sql::SqlRow> PgConnection::query(const sql::Statement& statement, const std::vector<Value>& arguments)
{
    return std::move(queryEach({{statement, arguments}}).front());
}

// Once a statement that commits is sent, a lost connection leaves its outcome unknown.
std::vector<sql::WriteResult> PgConnection::write(const std::vector<sql::BoundStatement>& statements)
{
    std::vector<sql::WriteResult> results;
    if (statements.size() == 1) {
        // Outside the try, because a connection found lost before sending leaves nothing in doubt.
        ensureConnected();
        try {
            results.push_back(writeOne(statements.front()));
        } catch (const sql::ConnectionLost& failure) {
            failInDoubt(failure);
        }
        return results;
    }
    begin();
    try {
        for (const sql::BoundStatement& statement : statements) {
            results.push_back(writeOne(statement));
        }
    } catch (...) {
        // COMMIT has not been sent yet, so the server keeps none of these writes and the failure
        // passes on as it came. commit() stays outside the try, as its failure may mean the writes
        // were kept.
        rollback();
        throw;
    }
    commit();
    return results;
}

void PgConnection::failInDoubt(const sql::ConnectionLost& failure)
{
    // Noted now, since connecting again overwrites m_session.
    m_lost.push_back(m_session);
    throw sql::CommitInDoubt(failure);
}

void PgConnection::begin()
{
    ensureConnected();
    runScript("BEGIN");
    // Set only once BEGIN has succeeded; a failed one leaves the connection free to be made again.
    m_inTransaction = true;
}

void PgConnection::commit()
{
    // Cleared before sending, so that a failed COMMIT does not stop ensureConnected from
    // reconnecting later. An error other than a lost connection is the server's definite refusal
    // and passes through without doubt.
    m_inTransaction = false;
    try {
        runScript("COMMIT");
    } catch (const sql::ConnectionLost& failure) {
        failInDoubt(failure);
    }
}

void PgConnection::rollback()
{
    m_inTransaction = false;
    if (libpq().PQstatus(m_connection) == CONNECTION_OK) {
        // The answer is dropped, since this runs while another failure is being handled and must
        // not replace it. Without an open transaction the server merely warns; on a lost
        // connection it rolls back by itself.
        libpq().PQclear(libpq().PQexec(m_connection, "ROLLBACK"));
    }
}

void PgConnection::load(const sql::RowLoad& target, const std::function<bool(std::vector<Value>&)>& next)
{
    std::vector<PgType> types;
    std::string columns;
    for (std::size_t i = 0; i < target.columns.size(); ++i) {
        types.push_back(pgTypeOf(target.insert.parameters.at(i)));
        columns += (i == 0 ? "" : ", ") + target.columns[i];
    }
    const ResultHandle start(libpq().PQexec(
        m_connection, ("COPY " + target.table + " (" + columns + ") FROM STDIN (FORMAT binary)").c_str()));
    if (libpq().PQresultStatus(start.get()) != PGRES_COPY_IN) {
        fail(start.get());
    }
    // 262144 bytes. A buffer is sent once it reaches this, so it can exceed it by part of a row.
    // The header travels with the first chunk, and with no rows header and end go out together.
    constexpr std::size_t kChunk = 1 << 18;
    std::string buffer = copyHeader();
    const auto send = [&] {
        if (libpq().PQputCopyData(m_connection, buffer.data(), static_cast<int>(buffer.size())) != 1) {
            fail(nullptr);
        }
        buffer.clear();
    };
    try {
        for (std::vector<Value> row; next(row);) {
            appendCopyRow(buffer, types, row);
            if (buffer.size() >= kChunk) {
                send();
            }
        }
        appendCopyEnd(buffer);
        send();
    } catch (...) {
        // An error text makes the server fail the COPY and keep none of its rows. Its answer must
        // still be taken, or the connection would stay in the middle of the COPY for the next
        // statement.
        libpq().PQputCopyEnd(m_connection, "stopped by the client");
        libpq().PQclear(awaitResult());
        throw;
    }
    if (libpq().PQputCopyEnd(m_connection, nullptr) != 1) {
        fail(nullptr);
    }
    // Handing over the data proves nothing yet: the server reports a bad or duplicate row only in
    // this result.
    const ResultHandle result(awaitResult());
    if (!result || !succeeded(result.get())) {
        fail(result.get());
    }
}

void PgConnection::listenFor(const std::string& channel, const std::string& payload)
{
    // Sends nothing. The LISTEN itself belongs in the set-up statements, which run again in each
    // new session.
    m_channel = channel;
    m_payload = payload;
}

bool PgConnection::changedElsewhere()
{
    // m_reconnecting is tested first, so that a connection halfway through its reset is left to
    // reconnectStep.
    const bool up =
        !m_reconnecting && libpq().PQstatus(m_connection) == CONNECTION_OK && libpq().PQconsumeInput(m_connection) != 0;
    if (!up && !reconnectStep()) {
        return false;
    }
    // A connection made again counts as one announcement: this call returns true even without a
    // notification, the next only if one came.
    bool announced = std::exchange(m_reconnected, false);
    const int ownProcess = libpq().PQbackendPID(m_connection);
    // Goes on after a match, because each notification must be taken and freed. The server also
    // sends a session its own announcements, which the process number filters out.
    while (PGnotify* notification = libpq().PQnotifies(m_connection)) {
        announced = announced
                    || (notification->be_pid != ownProcess && m_channel == notification->relname
                        && m_payload == notification->extra);
        libpq().PQfreemem(notification);
    }
    return announced;
}

void PgConnection::reconnectAndFence()
{
    reconnect();
    while (!m_lost.empty()) {
        endSession(m_lost.back());
        // Removed only after it has ended: if endSession throws, the session stays listed for the
        // next call.
        m_lost.pop_back();
    }
}

// Asks the server to end a session of this connection's that was lost, if it still runs, and
// waits until it has ended. A session of another server (after a failover) is not there.
void PgConnection::endSession(const Session& session)
{
    const std::vector<PgType> types = {PgType::Int8, PgType::Int8};
    const std::vector<Value> arguments = {session.process, session.started};
    run(std::string("SELECT pg_terminate_backend(pid)") + kSessionCondition, types, arguments);
    const auto deadline = std::chrono::steady_clock::now() + kSessionEndWait;
    // pg_terminate_backend only signals the process, so its end is seen by its row disappearing. A
    // session already gone has no row, and the loop ends at once.
    while (run(std::string("SELECT 1") + kSessionCondition, types, arguments).rows() > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw EngineError(kServerLost, "The server has not ended the lost connection", context());
        }
        std::this_thread::sleep_for(kLockWaitStep);
    }
}

LostSave PgConnection::failedSave(const sql::ConnectionLost& failure, sql::SaveDoubt doubt) const
{
    const auto told = [&](bool undo) {
        std::string failed = "Connection to the server was lost";
        if (doubt == sql::SaveDoubt::ThisSave) {
            failed += undo ? " while undoing" : " while saving";
        }
        return retold(failure, kServerLost, sql::lostSaveText(failed, doubt, undo, "once the server answers"));
    };
    // Both wordings are made now, the first for a failed save, the second for a failed undo.
    return LostSave(told(false), told(true));
}

std::string PgConnection::planOf(const std::string& sql)
{
    const auto prepared = m_prepared.find(sql);
    const std::string name = prepared != m_prepared.end() ? prepared->second : std::string();
    const PgResult types =
        run("SELECT unnest(parameter_types)::text FROM pg_prepared_statements WHERE name = $1", {PgType::Text}, {name});
    std::string arguments;
    for (int i = 0; i < types.rows(); ++i) {
        const std::string type = asText(types.value(i, 0));
        // Parameters of types text, bigint and double precision give "'м', 5, 10", in the order of
        // their numbers.
        arguments += (i == 0 ? "" : ", ") + std::string(type == "text" ? "'м'" : type == "bigint" ? "5" : "10");
    }
    const PgResult plan(libpq().PQexec(m_connection, ("EXPLAIN EXECUTE " + name + "(" + arguments + ")").c_str()));
    std::string lines;
    for (int i = 0; i < plan.rows(); ++i) {
        lines += asText(plan.value(i, 0)) + "\n";
    }
    return lines;
}

}  // namespace engine
