#pragma once

#include <dataset/table.h>
#include <engine/location.h>
#include <engine/sql/sqlconnection.h>

#include <memory>

namespace testsupport {

// A connection of the SQL table that fails on purpose: every call is counted (statements sent
// together as one), and the call numbered `failingCall` fails the way a broken link or disk would,
// either before it reaches the storage or after it went through (its reply lost: for a write,
// after the commit). The other calls go through to the real connection.
class FailingConnection : public engine::sql::SqlConnection {
public:
    static constexpr const char* kFaultText = "Injected loss";

    enum class Loss {
        Before,  // the call never reaches the storage
        After,   // the call goes through, its reply is lost
    };

    explicit FailingConnection(std::unique_ptr<engine::sql::SqlConnection> connection);

    // From now on count the calls afresh; the call numbered `call` (from 1) fails, 0 for none.
    // `lasting`: every later call fails too, before it reaches the storage, as while the
    // connection stays away.
    void failAtCall(int call, Loss loss, bool lasting);
    int calls() const { return m_calls; }

    std::vector<engine::sql::SqlRow> query(const engine::sql::Statement& statement,
                                           const std::vector<engine::Value>& arguments) override;
    bool queriesTogether() const override { return m_connection->queriesTogether(); }
    std::vector<std::vector<engine::sql::SqlRow>>
    queryEach(const std::vector<engine::sql::BoundStatement>& statements) override;
    std::vector<engine::sql::WriteResult> write(const std::vector<engine::sql::BoundStatement>& statements) override;
    engine::sql::WriteResult writeThenQuery(const engine::sql::BoundStatement& statement,
                                            const std::vector<engine::sql::BoundStatement>& reads,
                                            engine::sql::ReadsAfterWrite& after) override;
    void execute(const std::string& sql) override;
    void load(const engine::sql::RowLoad& target,
              const std::function<bool(std::vector<engine::Value>&)>& next) override;
    void begin() override;
    void commit() override;
    void rollback() override { m_connection->rollback(); }
    bool changedElsewhere() override;
    void reconnectAndFence() override;
    engine::LostSave failedSave(const engine::sql::ConnectionLost& failure, engine::sql::SaveDoubt doubt) const override
    {
        return m_connection->failedSave(failure, doubt);
    }

private:
    // Runs `call` unless this is the failing call; a write whose reply is lost fails in doubt.
    template <class Call>
    auto counted(Call call, bool writes);

    std::unique_ptr<engine::sql::SqlConnection> m_connection;
    int m_calls = 0;
    int m_failingCall = 0;
    Loss m_loss = Loss::Before;
    bool m_lasting = false;
};

// Makes `table` open its stored tables at `location` (an SQL driver's) through a FailingConnection,
// which `connection` then points at.
void openThroughFailingConnection(dataset::Table& table, const engine::Location& location,
                                  FailingConnection*& connection);

}  // namespace testsupport
