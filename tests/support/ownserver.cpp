/*
 * Runs a test's own server through a bash script, passing each command the same temporary
 * directory, where the script's state and the server's address are found. Construction starts the
 * server and destruction removes it.
 */
#include "ownserver.h"

#include <engine/pg/pgdriver.h>

#include <QProcess>

#include <fstream>
#include <string>

namespace testsupport {

namespace {

QStringList startOptions(OwnServer::Standby standby)
{
    switch (standby) {
    case OwnServer::Standby::Synchronous:
        return {QStringLiteral("--standby"), QStringLiteral("sync")};
    case OwnServer::Standby::Asynchronous:
        return {QStringLiteral("--standby"), QStringLiteral("async")};
    case OwnServer::Standby::None:
        break;
    }
    return {QStringLiteral("--durable")};
}

}  // namespace

// run() uses m_state, which must therefore stay declared before m_started.
OwnServer::OwnServer(Standby standby) : m_started(run("start", startOptions(standby)))
{}

OwnServer::~OwnServer()
{
    run("remove");
}

bool OwnServer::stop()
{
    return run("stop");
}

bool OwnServer::restart()
{
    return run("restart");
}

bool OwnServer::promote()
{
    return run("promote");
}

engine::Location OwnServer::location() const
{
    std::ifstream file(m_state.path().toStdString() + "/uri");
    std::string uri;
    // Without a readable file the address stays empty and no error is raised.
    std::getline(file, uri);
    return {engine::PgDriver::kName, uri};
}

bool OwnServer::run(const char* command, const QStringList& options)
{
    const QStringList arguments =
        QStringList{QStringLiteral(PG_TEST_CLUSTER), QString::fromLatin1(command), m_state.path()} + options;
    // Blocks until the script ends; a script that cannot start or crashes gives a negative code,
    // hence false.
    return QProcess::execute(QStringLiteral("bash"), arguments) == 0;
}

}  // namespace testsupport
