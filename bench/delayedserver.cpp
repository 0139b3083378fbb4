/*
 * Runs the delaying proxy as a child process and rewrites server addresses to lead through it. The
 * constructor cuts host:port out of the URI, spawns the proxy and blocks until it prints its port;
 * from then on through() can swap one address for the other. The round-trip figures come from a
 * new connection each way. The child is ended and reaped by stop(), on destruction or after a
 * failed start.
 */
#include "delayedserver.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

// The "host:port" of a URI "postgresql://[user@]host:port[/database][?parameters]".
std::string hostAndPort(const std::string& uri)
{
    const auto scheme = uri.find("://");
    const auto start = scheme == std::string::npos ? std::string::npos : scheme + 3;
    const auto end = uri.find_first_of("/?", start);
    std::string authority = start == std::string::npos ? std::string() : uri.substr(start, end - start);
    authority = authority.substr(authority.rfind('@') + 1);
    if (authority.find(':') == std::string::npos) {
        throw std::runtime_error("--rtt needs a server reached at host:port, not " + uri);
    }
    return authority;
}

// The first line the process writes on `pipe`, without its end of line; empty if there is none.
std::string firstLine(int pipe)
{
    std::string line;
    char byte = 0;
    while (read(pipe, &byte, 1) == 1 && byte != '\n') {
        line += byte;
    }
    return line;
}

// The median time of an empty statement on a connection to `uri`, in milliseconds.
double bareRoundTripMillis(const std::string& uri)
{
    constexpr int kTimes = 21;
    const std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(uri.c_str()), &PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        throw std::runtime_error("Cannot reach " + uri);
    }
    std::vector<double> millis;
    for (int i = 0; i < kTimes; ++i) {
        const auto start = std::chrono::steady_clock::now();
        PQclear(PQexec(connection.get(), ""));
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Only the middle element has to be in place: of 21 times, index 10 has ten on either side.
    std::nth_element(millis.begin(), millis.begin() + kTimes / 2, millis.end());
    return millis[kTimes / 2];
}

std::string twoDecimals(double value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr);
}

}  // namespace

DelayedServer::DelayedServer(const std::string& serverUri, int rttMillis)
    : m_serverUri(serverUri),
      m_server(hostAndPort(serverUri))
{
    const std::string port = startProxy(rttMillis);
    if (port.empty()) {
        // The destructor does not run when a constructor throws, so a child already spawned must
        // be ended here.
        stop();
        throw std::runtime_error("The delaying proxy did not start");
    }
    m_proxy = m_server.substr(0, m_server.rfind(':') + 1) + port;
}

// Starts the proxy in front of the server; the port it listens on, empty if it did not start.
std::string DelayedServer::startProxy(int rttMillis)
{
    int output[2];
    if (pipe(output) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    const std::string rtt = std::to_string(rttMillis);
    const char* const arguments[] = {SKLAD_DELAY_PROXY, "--to", m_server.c_str(), "--rtt", rtt.c_str(), nullptr};
    const int spawned =
        posix_spawn(&m_pid, SKLAD_DELAY_PROXY, &actions, nullptr, const_cast<char**>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before reading: while it is open, a proxy that
    // exits without printing a line would never give end of file, and firstLine would block.
    close(output[1]);
    const std::string port = spawned == 0 ? firstLine(output[0]) : std::string();
    close(output[0]);
    return port;
}

DelayedServer::~DelayedServer()
{
    stop();
}

void DelayedServer::stop()
{
    // The reset to -1 makes a second call do nothing; kill with -1 would signal every process this
    // user may signal. Waiting reaps the child, so no zombie stays.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

std::string DelayedServer::bareRoundTrips() const
{
    const double direct = bareRoundTripMillis(m_serverUri);
    const double delayed = bareRoundTripMillis(through(m_serverUri));
    return "One bare round trip (an empty statement, median of 21): " + twoDecimals(direct) + " ms directly, "
           + twoDecimals(delayed) + " ms through the proxy.";
}

std::string DelayedServer::through(const std::string& uri) const
{
    const auto at = uri.find(m_server);
    if (at == std::string::npos) {
        throw std::runtime_error("Not an address on the delayed server: " + uri);
    }
    return uri.substr(0, at) + m_proxy + uri.substr(at + m_server.size());
}

}  // namespace bench
