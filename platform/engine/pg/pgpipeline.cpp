// Statements sent together in libpq's pipeline mode: one flush, one wait for their answers.
#include "pgconnection.h"

#include "libpq.h"

#include <engine/lockwait.h>

namespace engine {

// The statements go out in one pipeline, one flush, each prepared in it on its first use, and
// their answers come back in one round trip. The server runs them in turn; when one fails, it
// skips the rest.
std::vector<std::vector<sql::SqlRow>> PgConnection::queryEach(const std::vector<sql::BoundStatement>& statements)
{
    return rowsOf(exchange(sentOf(statements)));
}

PgResult PgConnection::run(const std::string& sql, const std::vector<PgType>& types, const std::vector<Value>& values)
{
    return std::move(exchange({{sql, types, values}}).results.front());
}

std::vector<PgResult> PgConnection::runEach(const std::vector<Sent>& statements)
{
    return std::move(exchange(statements).results);
}

sql::WriteResult PgConnection::writeOne(const sql::BoundStatement& statement)
{
    const PgResult result = std::move(exchange({sentOf(statement)}).results.front());
    return {result.changed(), result.all()};
}

// One pipeline, one round trip: the answers of every statement, or the first failure thrown.
PgConnection::PipelineAnswers PgConnection::exchange(const std::vector<Sent>& statements)
{
    ensureConnected();
    enterPipeline();
    const PipelinePart part = sendPart(statements);
    countRoundTrip();
    const LockWaitScope lockWait;
    PipelineAnswers answers = collect(part);
    leavePipeline(answers);
    if (answers.failure) {
        fail(answers.failure.get());
    }
    m_cancelRequested = false;
    return answers;
}

PgConnection::Sent PgConnection::sentOf(const sql::BoundStatement& statement)
{
    return {statement.statement.sql, typesOf(statement.statement), statement.arguments};
}

std::vector<PgConnection::Sent> PgConnection::sentOf(const std::vector<sql::BoundStatement>& statements)
{
    std::vector<Sent> sent;
    for (const sql::BoundStatement& each : statements) {
        sent.push_back(sentOf(each));
    }
    return sent;
}

// The write is the first part of the pipeline, committed at its end; the reads are the second.
// A connection lost before the write's answer came leaves its outcome unknown.
sql::WriteResult PgConnection::writeThenQuery(const sql::BoundStatement& statement,
                                              const std::vector<sql::BoundStatement>& reads,
                                              sql::ReadsAfterWrite& after)
{
    ensureConnected();
    enterPipeline();
    PipelineAnswers written;
    try {
        const PipelinePart write = sendPart({sentOf(statement)});
        const PipelinePart read = sendPart(sentOf(reads));
        countRoundTrip();
        const LockWaitScope lockWait;
        written = collect(write);
        after = readsAfter(collect(read));
    } catch (const sql::ConnectionLost& failure) {
        failInDoubt(failure);
    }
    if (!written.complete) {
        failInDoubt(sql::ConnectionLost(errorOf(nullptr)));
    }
    if (written.failure) {
        fail(written.failure.get());
    }
    m_cancelRequested = false;
    return {written.results.front().changed(), written.results.front().all()};
}

// The reads' answers, or why they are missing; never throws, since the write stands.
sql::ReadsAfterWrite PgConnection::readsAfter(const PipelineAnswers& answers)
{
    sql::ReadsAfterWrite after;
    if (answers.complete && libpq().PQexitPipelineMode(m_connection) == 1 && !answers.failure) {
        after.rows = rowsOf(answers);
    } else {
        after.failure = errorOf(answers.failure.get());
    }
    return after;
}

void PgConnection::enterPipeline()
{
    if (libpq().PQenterPipelineMode(m_connection) != 1) {
        fail(nullptr);
    }
    m_cancelRequested = false;
}

// Sends the statements and a sync that ends them: a part of the pipeline that the server runs as
// one transaction, skipping the rest of it after a failure. Tells what each answer will be for.
PgConnection::PipelinePart PgConnection::sendPart(const std::vector<Sent>& statements)
{
    PipelinePart part;
    for (const Sent& each : statements) {
        auto found = m_prepared.find(each.sql);
        if (found == m_prepared.end()) {
            found = m_prepared.emplace(each.sql, "sklad_" + std::to_string(++m_statementsPrepared)).first;
            sendPrepare(found->second, each.sql, each.types);
            part.push_back(each.sql);
        }
        sendPrepared(found->second, each.types, each.arguments);
        part.emplace_back();
    }
    if (libpq().PQpipelineSync(m_connection) != 1) {
        fail(nullptr);
    }
    return part;
}

// The answers of a part of the pipeline, up to its sync; incomplete when the connection was lost
// meanwhile. A statement whose preparing failed is prepared afresh at its next use.
PgConnection::PipelineAnswers PgConnection::collect(const PipelinePart& part)
{
    PipelineAnswers answers;
    for (const std::string& prepared : part) {
        PgResultHandle result(takeResult());
        if (!result) {
            return answers;
        }
        if (!succeeded(result.get())) {
            if (!prepared.empty()) {
                m_prepared.erase(prepared);
            }
            if (!answers.failure) {
                answers.failure = std::move(result);
            }
        } else if (prepared.empty()) {
            answers.results.emplace_back(result.release());
            countReadWork(static_cast<std::uint64_t>(answers.results.back().rows()));
        }
    }
    // The end of a part is one result, with no empty one after it: the next part's come next.
    waitWhileBusy();
    const PgResultHandle end(libpq().PQgetResult(m_connection));
    answers.complete = libpq().PQresultStatus(end.get()) == PGRES_PIPELINE_SYNC;
    return answers;
}

// Leaves the pipeline once every answer is in. A lost connection leaves it behind: the
// connection made again has none.
void PgConnection::leavePipeline(const PipelineAnswers& answers)
{
    if (!answers.complete || libpq().PQexitPipelineMode(m_connection) != 1) {
        fail(answers.failure.get());
    }
}

std::vector<std::vector<sql::SqlRow>> PgConnection::rowsOf(const PipelineAnswers& answers)
{
    std::vector<std::vector<sql::SqlRow>> rows;
    for (const PgResult& result : answers.results) {
        rows.push_back(result.all());
    }
    return rows;
}

}  // namespace engine
