#pragma once

#include <sys/types.h>

#include <string>

namespace bench {

// The benchmark's server seen across a network: sklad-delayproxy started on loopback in front of
// it, delaying every round trip by `rttMillis`. The proxy ends with this object (or with the
// benchmark, should that end first). Only a server reached by TCP on loopback can be delayed.
class DelayedServer {
public:
    DelayedServer(const std::string& serverUri, int rttMillis);
    ~DelayedServer();
    DelayedServer(const DelayedServer&) = delete;
    DelayedServer& operator=(const DelayedServer&) = delete;

    // `uri`, an address on the same server, reaching it through the proxy instead.
    std::string through(const std::string& uri) const;
    // What one bare round trip (an empty statement) takes, directly and through the proxy: the
    // delay plus what the proxy and the machine's load add to it.
    std::string bareRoundTrips() const;

private:
    std::string startProxy(int rttMillis);
    void stop();

    std::string m_serverUri;
    std::string m_server;  // "host:port" as the server's URI names it
    std::string m_proxy;   // the same host, the proxy's port
    pid_t m_pid = -1;
};

}  // namespace bench
