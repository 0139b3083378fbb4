#include "ownserver.h"

#include <QProcess>

#include <fstream>
#include <string>

namespace testsupport {

OwnServer::OwnServer() : m_started(run("start", {QStringLiteral("--durable")}))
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

engine::Location OwnServer::location() const
{
    std::ifstream file(m_state.path().toStdString() + "/uri");
    std::string uri;
    std::getline(file, uri);
    return {engine::Location::kPostgresql, uri};
}

bool OwnServer::run(const char* command, const QStringList& options)
{
    const QStringList arguments =
        QStringList{QStringLiteral(PG_TEST_CLUSTER), QString::fromLatin1(command), m_state.path()} + options;
    return QProcess::execute(QStringLiteral("bash"), arguments) == 0;
}

}  // namespace testsupport
