/*
 * Wraps a real SQL connection so that a test can lose the link at a chosen call. The counted
 * methods hand their work as a lambda to counted(), which numbers the call and then throws before
 * it, throws after it, or returns its result. The methods forwarded inline in the header bypass
 * the counter and go through even while a lasting loss is on. openThroughFailingConnection() puts
 * the wrapper under a table and hands the test a pointer for arming it.
 */
#include "failingconnection.h"

#include "testsupport.h"

#include <engine/session.h>
#include <engine/sql/sqldriver.h>
#include <engine/sql/sqltable.h>

namespace testsupport {

namespace {

using engine::sql::CommitInDoubt;
using engine::sql::ConnectionLost;

}  // namespace

// The base is initialised before m_connection, so context() is read while the parameter still owns
// the connection.
FailingConnection::FailingConnection(std::unique_ptr<engine::sql::SqlConnection> connection)
    : SqlConnection(connection->context()),
      m_connection(std::move(connection))
{}

void FailingConnection::failAtCall(int call, Loss loss, bool lasting)
{
    m_calls = 0;
    m_failingCall = call;
    m_loss = loss;
    m_lasting = lasting;
}

template <class Call>
auto FailingConnection::counted(Call call, bool writes)
{
    // The failing call is counted too: after failAtCall(2, ...) the counter gives 1, which passes,
    // then 2, which fails.
    const bool fails = ++m_calls == m_failingCall;
    const ConnectionLost lost(engine::EngineError(engine::kServerLost, kFaultText, context()));
    // With call 2, Loss::After and lasting, call 2 goes through and loses its reply, while calls 3
    // and later stop here. The test for above 0 keeps 0 meaning no failure, since every count
    // exceeds it.
    if ((fails && m_loss == Loss::Before) || (m_lasting && m_failingCall > 0 && m_calls > m_failingCall)) {
        throw lost;
    }
    // An exception of the real connection leaves from here and takes the place of the injected
    // one.
    auto result = call();
    // The write has already gone through, so the caller gets CommitInDoubt around the loss and not
    // a plain ConnectionLost.
    if (fails && writes) {
        throw CommitInDoubt(lost);
    }
    if (fails) {
        throw lost;
    }
    return result;
}

std::vector<engine::sql::SqlRow> FailingConnection::query(const engine::sql::Statement& statement,
                                                          const std::vector<engine::Value>& arguments)
{
    return counted([&] { return m_connection->query(statement, arguments); }, false);
}

std::vector<std::vector<engine::sql::SqlRow>>
FailingConnection::queryEach(const std::vector<engine::sql::BoundStatement>& statements)
{
    return counted([&] { return m_connection->queryEach(statements); }, false);
}

engine::sql::WriteResult FailingConnection::writeThenQuery(const engine::sql::BoundStatement& statement,
                                                           const std::vector<engine::sql::BoundStatement>& reads,
                                                           engine::sql::ReadsAfterWrite& after)
{
    return counted([&] { return m_connection->writeThenQuery(statement, reads, after); }, true);
}

std::vector<engine::sql::WriteResult>
FailingConnection::write(const std::vector<engine::sql::BoundStatement>& statements)
{
    return counted([&] { return m_connection->write(statements); }, true);
}

void FailingConnection::execute(const std::string& sql)
{
    // The comma expression yields 0 because counted() keeps the result in a variable, which a void
    // call could not fill.
    counted([&] { return (m_connection->execute(sql), 0); }, false);
}

void FailingConnection::load(const engine::sql::RowLoad& target,
                             const std::function<bool(std::vector<engine::Value>&)>& next)
{
    counted([&] { return (m_connection->load(target, next), 0); }, false);
}

void FailingConnection::begin()
{
    counted([&] { return (m_connection->begin(), 0); }, false);
}

void FailingConnection::commit()
{
    counted([&] { return (m_connection->commit(), 0); }, true);
}

bool FailingConnection::changedElsewhere()
{
    return counted([&] { return m_connection->changedElsewhere(); }, false);
}

void FailingConnection::reconnectAndFence()
{
    counted([&] { return (m_connection->reconnectAndFence(), 0); }, false);
}

// The opener keeps a reference to the caller's pointer variable, which must outlive it; each open
// overwrites that pointer. The stored table owns the connection, so the pointer is valid only as
// long as that table.
void openThroughFailingConnection(dataset::Table& table, const engine::Location& location,
                                  FailingConnection*& connection)
{
    table.setOpener([location, &connection](const std::string&, const std::string& tableName,
                                            const engine::OpenCheck& check) -> std::unique_ptr<engine::StoredTable> {
        // The cast to a reference throws std::bad_cast when the location belongs to a driver that
        // is not an SQL one.
        auto& driver = dynamic_cast<engine::sql::SqlDriver&>(testSession().driverFor(location));
        engine::sql::SqlDriver::Connected opened = driver.connect(location, tableName);
        auto failing = std::make_unique<FailingConnection>(std::move(opened.connection));
        connection = failing.get();
        auto stored = std::make_unique<engine::sql::SqlTable>(std::move(failing), std::move(opened.dialect),
                                                              std::move(opened.definition), opened.readOnly,
                                                              opened.hasJournal, std::move(opened.rights));
        check(*stored);
        return stored;
    });
}

}  // namespace testsupport
