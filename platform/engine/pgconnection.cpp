/*
 * Runs the engine's SQL on one libpq connection and turns failures into EngineError. A statement
 * goes from run through ensureConnected and prepare, its values are encoded in binary, and the
 * answer comes back as a PgResult that decodes each value when asked. Prepared names belong to a
 * server session, so a new session clears them and replays the statements given to setUp. An open
 * transaction rules out reconnecting, as its work would be gone. Watching for changes goes through
 * notified, which revives a lost connection step by step instead of waiting.
 */
#include "pgconnection.h"

#include "engineerror.h"
#include "libpq.h"
#include "sqltext.h"

#include <poll.h>

#include <cstring>
#include <memory>
#include <utility>

namespace engine {

namespace {

// Type OIDs of the server's built-in types (they never change).
constexpr Oid kBoolOid = 16;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;

constexpr int kBinaryFormat = 1;

Oid oidOf(PgType type)
{
    switch (type) {
    case PgType::Int8:
        return kInt8Oid;
    case PgType::Int4:
        return kInt4Oid;
    case PgType::Float8:
        return kFloat8Oid;
    case PgType::Text:
        return kTextOid;
    case PgType::Bool:
        return kBoolOid;
    }
    return kTextOid;
}

// Network byte order, as the binary format has it.
template <class Integer>
void appendBigEndian(std::string& bytes, Integer value)
{
    // Starts at the top byte: a 32-bit 8 is appended as 00 00 00 08, and -1 as four bytes FF.
    for (int shift = static_cast<int>(sizeof(Integer) * 8) - 8; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((static_cast<std::uint64_t>(value) >> shift) & 0xFFu);
    }
}

template <class Integer>
Integer readBigEndian(const char* bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(Integer); ++i) {
        // Without the cast to unsigned char, a byte of 80 or more could widen to a negative number
        // and spoil the higher bytes.
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return static_cast<Integer>(value);
}

std::uint64_t bitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double doubleOf(std::uint64_t bits)
{
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

[[noreturn]] void throwWrongType(PgType type)
{
    throw EngineError(kStorage, "Value does not match its column's type",
                      {"Type: " + std::to_string(static_cast<int>(oidOf(type)))});
}

// Whole doubles pass as integers, so 2.0 gives 2. A fraction, a text or any other kind of value
// throws rather than being rounded.
std::int64_t integerFor(const Value& value, PgType type)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return *integer;
    }
    const auto* real = std::get_if<double>(&value);
    if (real == nullptr || *real != static_cast<double>(static_cast<std::int64_t>(*real))) {
        throwWrongType(type);
    }
    return static_cast<std::int64_t>(*real);
}

// The value in the binary format of `type`; false for a blank value (SQL NULL).
bool encode(PgType type, const Value& value, std::string& bytes)
{
    // Blank is settled before the type is looked at, so a blank value fits every type.
    if (isBlank(value)) {
        return false;
    }
    switch (type) {
    case PgType::Int8:
        appendBigEndian(bytes, integerFor(value, type));
        break;
    case PgType::Int4:
        appendBigEndian(bytes, static_cast<std::int32_t>(integerFor(value, type)));
        break;
    case PgType::Bool:
        bytes += static_cast<char>(integerFor(value, type) != 0 ? 1 : 0);
        break;
    case PgType::Float8: {
        const auto* real = std::get_if<double>(&value);
        const auto* integer = std::get_if<std::int64_t>(&value);
        // Either kind of number will do for a Float8; an integer is widened to double.
        if (real == nullptr && integer == nullptr) {
            throwWrongType(type);
        }
        appendBigEndian(bytes, bitsOf(real != nullptr ? *real : static_cast<double>(*integer)));
        break;
    }
    case PgType::Text: {
        const auto* text = std::get_if<std::string>(&value);
        if (text == nullptr) {
            throwWrongType(type);
        }
        bytes += *text;
        break;
    }
    }
    return true;
}

// `type` is what the server reports for the column, so it may be one that PgType lacks, such as
// int2, oid or float4. Only the default case uses `length`; the others read their fixed width.
Value decode(Oid type, const char* bytes, int length)
{
    switch (type) {
    case kBoolOid:
        return std::int64_t{bytes[0] != 0 ? 1 : 0};
    case kInt2Oid:
        return std::int64_t{readBigEndian<std::int16_t>(bytes)};
    case kInt4Oid:
        return std::int64_t{readBigEndian<std::int32_t>(bytes)};
    // Decoded as unsigned, so large OIDs do not turn negative.
    case kOidOid:
        return std::int64_t{readBigEndian<std::uint32_t>(bytes)};
    case kInt8Oid:
        return readBigEndian<std::int64_t>(bytes);
    case kFloat4Oid: {
        float value = 0;
        const std::uint32_t bits = readBigEndian<std::uint32_t>(bytes);
        std::memcpy(&value, &bits, sizeof value);
        return static_cast<double>(value);
    }
    case kFloat8Oid:
        return doubleOf(readBigEndian<std::uint64_t>(bytes));
    default:  // text, varchar, name, bytea: the bytes themselves
        return std::string(bytes, static_cast<std::size_t>(length));
    }
}

// libpq's message on one line: it ends in a newline and may hold tabbed hint lines.
std::string oneLine(const char* message)
{
    std::string line;
    // The loop does not run for a null message, which gives an empty line. "a\n\tb\n" becomes "a
    // b": the newline adds the space, the tab finds it there already, and the last space is
    // trimmed below.
    for (const char* p = message; p != nullptr && *p != '\0'; ++p) {
        const bool space = *p == '\n' || *p == '\t' || *p == ' ';
        if (!space) {
            line += *p;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

struct Failure {
    int code;
    const char* text;
};

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Tells failures apart by SQLSTATE, whose first two characters are the class. "40P01" (a deadlock)
// and "55P03" (a lock not available) both count as a locked table. An empty state ends at
// kServerError, which fail replaces when the connection itself is down.
Failure failureOf(const std::string& state)
{
    if (startsWith(state, "08") || startsWith(state, "57P")) {
        return {kServerLost, "Connection to the server was lost"};
    }
    if (startsWith(state, "23") || state == "22001") {
        return {kKeyViolation, "Key violation"};
    }
    if (state == "42P01") {
        return {kTableNotFound, "Table does not exist"};
    }
    if (state == "42501" || startsWith(state, "28")) {
        return {kAccessDenied, "Permission denied"};
    }
    if (state == "53100") {
        return {kDiskFull, "The disk is full"};
    }
    if (state == "40P01" || state == "55P03") {
        return {kTableLocked, "Table is locked by another program"};
    }
    if (state == "25006") {
        return {kTableReadOnly, "Table is read only"};
    }
    return {kServerError, "The server refused the request"};
}

struct ResultDeleter {
    void operator()(PGresult* result) const { libpq().PQclear(result); }
};
using ResultHandle = std::unique_ptr<PGresult, ResultDeleter>;

// A null result counts as failed, since libpq reports a fatal error as its status. fail then takes
// the message from the connection.
bool succeeded(const PGresult* result)
{
    const ExecStatusType status = libpq().PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

bool socketReadable(int socket)
{
    // A timeout of 0 makes poll return at once, so asking never delays the caller.
    pollfd descriptor{socket, POLLIN, 0};
    return ::poll(&descriptor, 1, 0) > 0;
}

}  // namespace

PgResult::PgResult(pg_result* result) : m_result(result)
{}

PgResult::~PgResult()
{
    libpq().PQclear(m_result);
}

// Leaves null behind, so the result is freed once, by its new owner.
PgResult::PgResult(PgResult&& other) noexcept : m_result(other.m_result)
{
    other.m_result = nullptr;
}

int PgResult::rows() const
{
    return libpq().PQntuples(m_result);
}

Value PgResult::value(int row, int column) const
{
    // Without this, a NULL number would be decoded from the empty string libpq hands out for it.
    if (libpq().PQgetisnull(m_result, row, column) != 0) {
        return {};
    }
    const Libpq& pq = libpq();
    return decode(pq.PQftype(m_result, column), pq.PQgetvalue(m_result, row, column),
                  pq.PQgetlength(m_result, row, column));
}

Value PgResult::scalar() const
{
    return rows() > 0 && libpq().PQnfields(m_result) > 0 ? value(0, 0) : Value();
}

std::int64_t PgResult::changed() const
{
    // The count arrives as text, "3" after an INSERT of three rows, and is empty for commands
    // without one, hence the 0.
    const char* count = libpq().PQcmdTuples(m_result);
    return count != nullptr && *count != '\0' ? std::stoll(count) : 0;
}

PgConnection::PgConnection(const std::string& uri, std::vector<std::string> context) : m_context(std::move(context))
{
    // The URI may set its own timeout; the text is UTF-8 whatever the server or the URI say.
    const char* const keywords[] = {"connect_timeout", "dbname", "client_encoding", "fallback_application_name",
                                    nullptr};
    // The order decides who wins, since the last 1 below has libpq expand `dbname` in place and a
    // later setting replaces an earlier one. The timeout stands before the URI and can be
    // overridden by it; the encoding stands after and cannot. The fallback name applies when the
    // URI names no application.
    const char* const values[] = {"10", uri.c_str(), "UTF8", "sklad", nullptr};
    m_connection = libpq().PQconnectdbParams(keywords, values, 1);
    if (libpq().PQstatus(m_connection) != CONNECTION_OK) {
        std::vector<std::string> lines = m_context;
        // The message belongs to the connection, so it is copied before PQfinish frees it. That
        // call is needed here because the destructor does not run when a constructor throws.
        lines.insert(lines.begin(), "Detail: " + oneLine(libpq().PQerrorMessage(m_connection)));
        libpq().PQfinish(m_connection);
        throw EngineError(kServerLost, "Cannot connect to the server", lines);
    }
    // Notices ("drop cascades to ...") are meant for a console; failures arrive as errors.
    libpq().PQsetNoticeProcessor(
        m_connection, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection()
{
    libpq().PQfinish(m_connection);
}

// Always throws. `result` is the failed answer, or null when there is none and the connection's
// own message has to serve. The texts are copied into strings first, so the caller's handle may
// free the result while the exception unwinds.
void PgConnection::fail(const pg_result* result)
{
    std::string state;
    std::string detail;
    if (result != nullptr && libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE) != nullptr) {
        state = libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE);
        detail = oneLine(libpq().PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
    } else {
        detail = oneLine(libpq().PQerrorMessage(m_connection));
    }
    Failure failure = failureOf(state);
    // A broken connection outweighs the SQLSTATE: a statement cut off without any state would
    // otherwise be reported as refused by the server.
    if (libpq().PQstatus(m_connection) != CONNECTION_OK) {
        failure = {kServerLost, "Connection to the server was lost"};
    }
    std::vector<std::string> lines = m_context;
    if (!detail.empty()) {
        lines.insert(lines.begin(), "Detail: " + detail);
    }
    throw EngineError(failure.code, failure.text, lines);
}

void PgConnection::ensureConnected()
{
    // A closed connection shows as end of input once what the server sent before closing it
    // (its farewell message) has been read.
    for (int reads = 0;
         reads < 8 && libpq().PQstatus(m_connection) == CONNECTION_OK && socketReadable(libpq().PQsocket(m_connection));
         ++reads) {
        // Reading is what makes libpq notice the end of input and mark the connection bad. The
        // loop stops after 8 reads, so a server that keeps sending cannot hold it.
        libpq().PQconsumeInput(m_connection);
    }
    if (libpq().PQstatus(m_connection) != CONNECTION_OK) {
        // A new session would know nothing of the transaction, and its remaining statements would
        // take effect without the earlier ones. The flag stays set, so later calls fail too until
        // commit or rollback clears it.
        if (m_inTransaction) {
            fail(nullptr);
        }
        reconnect();
    }
}

// Waits for the outcome, unlike reconnectStep, and gives up any reset which that one had begun.
void PgConnection::reconnect()
{
    m_inTransaction = false;
    m_reconnecting = false;
    libpq().PQreset(m_connection);
    if (libpq().PQstatus(m_connection) != CONNECTION_OK) {
        std::vector<std::string> lines = m_context;
        lines.insert(lines.begin(), "Detail: " + oneLine(libpq().PQerrorMessage(m_connection)));
        throw EngineError(kServerLost, "Cannot connect to the server", lines);
    }
    afterReconnecting();
}

void PgConnection::afterReconnecting()
{
    // The old names died with their session. The counter behind them is not reset, so new names go
    // on from the last number.
    m_prepared.clear();
    // Makes the next call of notified report a change, since announcements sent while the
    // connection was down never arrive.
    m_reconnected = true;
    for (const std::string& sql : m_setUp) {
        // Uses execute, which does not check the connection first, so a failure here cannot start
        // another reconnect from within this one.
        execute(sql);
    }
}

// libpq's non-blocking reset: started on one call, advanced on each later one, so that a server
// that does not answer never holds the caller up.
bool PgConnection::reconnectStep()
{
    // As in ensureConnected, a transaction must end before its connection may be replaced.
    if (m_inTransaction) {
        return false;
    }
    if (!m_reconnecting) {
        // If the reset cannot even start, the flag stays false and the next call tries again.
        m_reconnecting = libpq().PQresetStart(m_connection) == 1;
        return false;
    }
    const PostgresPollingStatusType status = libpq().PQresetPoll(m_connection);
    if (status == PGRES_POLLING_FAILED) {
        m_reconnecting = false;
        return false;
    }
    // Still under way: the caller gets control back, and a later call polls again.
    if (status != PGRES_POLLING_OK) {
        return false;
    }
    m_reconnecting = false;
    try {
        afterReconnecting();
    } catch (const EngineError&) {
        return false;
    }
    return true;
}

// The SQL text alone is the key, so the types given at its first use hold for the rest of the
// session. The name is remembered only after the server has accepted the statement; a failed one
// is prepared anew next time.
const std::string& PgConnection::prepare(const std::string& sql, const std::vector<PgType>& types)
{
    const auto found = m_prepared.find(sql);
    if (found != m_prepared.end()) {
        return found->second;
    }
    const std::string name = "sklad_" + std::to_string(++m_statementsPrepared);
    std::vector<Oid> oids;
    for (PgType type : types) {
        oids.push_back(oidOf(type));
    }
    const ResultHandle result(
        libpq().PQprepare(m_connection, name.c_str(), sql.c_str(), static_cast<int>(oids.size()), oids.data()));
    if (!succeeded(result.get())) {
        fail(result.get());
    }
    return m_prepared.emplace(sql, name).first->second;
}

std::string PgConnection::preparedName(const std::string& sql) const
{
    const auto found = m_prepared.find(sql);
    return found != m_prepared.end() ? found->second : std::string();
}

PgResult PgConnection::run(const std::string& sql, const std::vector<PgType>& types, const std::vector<Value>& values)
{
    // Must come before prepare: a reconnect empties m_prepared, and a name fetched earlier would
    // be unknown to the new session.
    ensureConnected();
    const std::string& name = prepare(sql, types);
    // Sized up front and never grown, so the pointers taken into these strings stay valid until
    // the statement is sent.
    std::vector<std::string> encoded(values.size());
    std::vector<const char*> pointers(values.size(), nullptr);
    std::vector<int> lengths(values.size(), 0);
    const std::vector<int> formats(values.size(), kBinaryFormat);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A blank value keeps its null pointer, which libpq sends as NULL. An empty text has a
        // real pointer and length 0, so the two stay distinct. Fewer types than values makes `at`
        // throw before anything is executed.
        if (encode(types.at(i), values[i], encoded[i])) {
            pointers[i] = encoded[i].data();
            lengths[i] = static_cast<int>(encoded[i].size());
        }
    }
    ResultHandle result(libpq().PQexecPrepared(m_connection, name.c_str(), static_cast<int>(values.size()),
                                               pointers.data(), lengths.data(), formats.data(), kBinaryFormat));
    if (!succeeded(result.get())) {
        fail(result.get());
    }
    return PgResult(result.release());
}

// Sends the text as it is, without checking the connection or preparing anything. begin checks
// first itself; commit must not, as a new session would have no transaction to commit.
void PgConnection::execute(const std::string& sql)
{
    const ResultHandle result(libpq().PQexec(m_connection, sql.c_str()));
    if (!succeeded(result.get())) {
        fail(result.get());
    }
}

void PgConnection::begin()
{
    ensureConnected();
    execute("BEGIN");
    // Set only after BEGIN succeeded, so a failed begin does not block reconnecting.
    m_inTransaction = true;
}

void PgConnection::commit()
{
    // Cleared before the command, so that the next call may reconnect even if COMMIT fails.
    m_inTransaction = false;
    execute("COMMIT");
}

void PgConnection::rollback()
{
    m_inTransaction = false;
    // On a lost connection there is nothing to send: the server drops an open transaction when its
    // session ends. The answer to ROLLBACK is freed unread, so a refusal does not throw.
    if (libpq().PQstatus(m_connection) == CONNECTION_OK) {
        libpq().PQclear(libpq().PQexec(m_connection, "ROLLBACK"));
    }
}

// The binary COPY format: a signature and two empty header fields, then each row as its field
// count and every field as its length (-1 for NULL) and bytes, then -1 for the end.
void PgConnection::copyIn(const std::string& sql, const std::vector<PgType>& types,
                          const std::function<bool(std::vector<Value>&)>& next)
{
    const ResultHandle start(libpq().PQexec(m_connection, sql.c_str()));
    if (libpq().PQresultStatus(start.get()) != PGRES_COPY_IN) {
        fail(start.get());
    }
    // 256 KiB. The size is checked after a whole row, so a chunk can exceed it by up to that row.
    constexpr std::size_t kChunk = 1 << 18;
    std::string buffer("PGCOPY\n\xff\r\n\0", 11);
    appendBigEndian(buffer, std::int32_t{0});
    appendBigEndian(buffer, std::int32_t{0});
    const auto send = [&] {
        if (libpq().PQputCopyData(m_connection, buffer.data(), static_cast<int>(buffer.size())) != 1) {
            fail(nullptr);
        }
        buffer.clear();
    };
    try {
        std::string field;
        // `next` gets the same vector each time, still holding the previous row, and returns false
        // when there are no more.
        for (std::vector<Value> row; next(row);) {
            appendBigEndian(buffer, static_cast<std::int16_t>(types.size()));
            for (std::size_t i = 0; i < types.size(); ++i) {
                field.clear();
                // Missing trailing values go out as NULL, so each row has as many fields as
                // `types`.
                const bool present = encode(types[i], i < row.size() ? row[i] : Value(), field);
                appendBigEndian(buffer,
                                static_cast<std::int32_t>(present ? static_cast<std::int32_t>(field.size()) : -1));
                buffer += field;
            }
            if (buffer.size() >= kChunk) {
                send();
            }
        }
        appendBigEndian(buffer, std::int16_t{-1});
        send();
    } catch (...) {
        // Ends the COPY with an error, so the server discards the rows. The results must then be
        // read to the end, or the connection would stay busy and refuse the next statement. The
        // first exception is the one that goes on to the caller.
        libpq().PQputCopyEnd(m_connection, "stopped by the client");
        while (PGresult* result = libpq().PQgetResult(m_connection)) {
            libpq().PQclear(result);
        }
        throw;
    }
    if (libpq().PQputCopyEnd(m_connection, nullptr) != 1) {
        fail(nullptr);
    }
    // The server may reject rows only now, for instance for a duplicate key. The first failure is
    // kept while the remaining results are read, and thrown once the connection is free again.
    ResultHandle failed;
    while (PGresult* result = libpq().PQgetResult(m_connection)) {
        if (!failed && !succeeded(result)) {
            failed.reset(result);
        } else {
            libpq().PQclear(result);
        }
    }
    if (failed) {
        fail(failed.get());
    }
}

void PgConnection::setUp(const std::string& sql)
{
    // Run before it is recorded, so a statement the server refuses is not replayed after a
    // reconnect.
    execute(sql);
    m_setUp.push_back(sql);
}

// Tells whether another session announced `payload` on `channel` since the last call. It does not
// wait for news: it takes in what has arrived, or moves a reconnect one step on and returns false
// until that is done.
bool PgConnection::notified(const std::string& channel, const std::string& payload)
{
    const bool up =
        !m_reconnecting && libpq().PQstatus(m_connection) == CONNECTION_OK && libpq().PQconsumeInput(m_connection) != 0;
    if (!up && !reconnectStep()) {
        return false;
    }
    // Reads and clears the flag, so one reconnect, whether made here or by ensureConnected, counts
    // as a change once.
    bool announced = std::exchange(m_reconnected, false);
    // Asked on each call, because a new session has another process. Announcements from this
    // connection's own changes are skipped by comparing it.
    const int ownProcess = libpq().PQbackendPID(m_connection);
    while (PGnotify* notification = libpq().PQnotifies(m_connection)) {
        // The loop goes on after a match, so the queue is emptied and each notification freed;
        // several matches count as one change.
        announced = announced
                    || (notification->be_pid != ownProcess && channel == notification->relname
                        && payload == notification->extra);
        libpq().PQfreemem(notification);
    }
    return announced;
}

}  // namespace engine
