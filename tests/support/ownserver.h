#pragma once

#include <engine/location.h>

#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A PostgreSQL server of a test's own (scripts/pg-test-cluster.sh), which keeps every commit
// across a crash, for tests that stop, kill or restart it; with a standby, a primary and a
// streaming standby of it, its location naming both. Removed with this object.
class OwnServer {
public:
    enum class Standby { None, Synchronous, Asynchronous };

    explicit OwnServer(Standby standby = Standby::None);
    ~OwnServer();
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    // Whether it started.
    bool isUp() const { return m_started; }
    // Stops it at once, as a crash would; starts it again on the same port.
    bool stop();
    bool restart();
    // Makes the standby the primary.
    bool promote();
    engine::Location location() const;

private:
    bool run(const char* command, const QStringList& options = {});

    QTemporaryDir m_state;
    bool m_started = false;
};

}  // namespace testsupport
