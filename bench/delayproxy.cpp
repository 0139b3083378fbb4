// sklad-delayproxy: a TCP proxy on loopback that holds every byte for half a round trip in each
// direction, so that a server on this machine answers as one across a network would. Bytes keep
// their order in each direction and are not throttled: each chunk leaves half a round trip after
// it arrived, however many others are on their way.
//
// Usage: sklad-delayproxy --to 127.0.0.1:PORT --rtt MS [--listen 127.0.0.1]
//                         [--max-connections N] [--lifetime SECONDS]
// It listens on a free port of the listen address (127.0.0.1 unless given), prints that port on
// a line of its own, and forwards every connection to the target. Both addresses must be
// loopback (127.0.0.0/8); anything else is refused. Connections beyond the cap (default 64 at
// once) are closed as soon as they are accepted. It ends when the process that started it ends,
// on SIGTERM, or when its lifetime (default 4 hours, at most a day) is over.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkBytes = 64 * 1024;
// Bytes held in one direction before the proxy stops reading from its sender.
constexpr std::size_t kMaxHeldBytes = 16 * 1024 * 1024;
constexpr long kMaxRttMillis = 10000;
constexpr long kMaxLifetimeSeconds = 24 * 60 * 60;

struct Options {
    sockaddr_in listen{};
    sockaddr_in target{};
    std::chrono::microseconds halfRoundTrip{0};
    long maxConnections = 64;
    long lifetimeSeconds = 4 * 60 * 60;
};

long number(const std::string& text, long low, long high, const char* what)
{
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw std::invalid_argument(std::string(what) + " must be a whole number from " + std::to_string(low) + " to "
                                    + std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

// A loopback IPv4 address, given as digits: no name is looked up.
sockaddr_in loopback(const std::string& host, long port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 || (ntohl(address.sin_addr.s_addr) >> 24) != 127) {
        throw std::invalid_argument("only loopback addresses (127.0.0.0/8) are served, not \"" + host + "\"");
    }
    return address;
}

sockaddr_in hostAndPort(const std::string& text)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        throw std::invalid_argument("the target must be HOST:PORT, not \"" + text + "\"");
    }
    return loopback(text.substr(0, colon), number(text.substr(colon + 1), 1, 65535, "the target's port"));
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    options.listen = loopback("127.0.0.1", 0);
    bool hasTarget = false;
    bool hasRtt = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) {
            throw std::invalid_argument(flag + " needs a value");
        }
        const std::string value = argv[i + 1];
        if (flag == "--to") {
            options.target = hostAndPort(value);
            hasTarget = true;
        } else if (flag == "--rtt") {
            options.halfRoundTrip = std::chrono::microseconds(number(value, 0, kMaxRttMillis, "--rtt") * 500);
            hasRtt = true;
        } else if (flag == "--listen") {
            options.listen = loopback(value, 0);
        } else if (flag == "--max-connections") {
            options.maxConnections = number(value, 1, 1024, flag.c_str());
        } else if (flag == "--lifetime") {
            options.lifetimeSeconds = number(value, 1, kMaxLifetimeSeconds, flag.c_str());
        } else {
            throw std::invalid_argument("unknown option " + flag);
        }
    }
    if (!hasTarget || !hasRtt) {
        throw std::invalid_argument("usage: sklad-delayproxy --to 127.0.0.1:PORT --rtt MS [--listen 127.0.0.1]"
                                    " [--max-connections N] [--lifetime SECONDS]");
    }
    return options;
}

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void noDelay(int socket)
{
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::atomic<long> openConnections{0};

// Both sockets of one forwarded connection, closed when neither direction uses them any more.
struct Connection {
    Connection(int client, int server) : client(client), server(server) { ++openConnections; }
    ~Connection()
    {
        close(client);
        close(server);
        --openConnections;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Ends both directions at once: each one's next read or write fails.
    void breakOff() const
    {
        shutdown(client, SHUT_RDWR);
        shutdown(server, SHUT_RDWR);
    }

    const int client;
    const int server;
};

struct Chunk {
    Clock::time_point due;
    std::string bytes;
};

bool sendAll(int socket, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno != EINTR) {
            return false;
        }
        sent += count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    return true;
}

// One direction of a connection: what `from` sends reaches `to` half a round trip later. When
// `from` ends its side, `to` is told once every held byte has left; on an error both end.
class Direction {
public:
    Direction(std::shared_ptr<Connection> connection, int from, int to, std::chrono::microseconds delay)
        : m_connection(std::move(connection)),
          m_from(from),
          m_to(to),
          m_delay(delay)
    {}

    void run()
    {
        bool healthy = true;
        while (healthy && (!m_ended || !m_held.empty())) {
            healthy = waitAndRead() && sendDue();
        }
        if (healthy) {
            shutdown(m_to, SHUT_WR);
        } else {
            m_connection->breakOff();
        }
    }

private:
    bool sendDue()
    {
        while (!m_held.empty() && m_held.front().due <= Clock::now()) {
            if (!sendAll(m_to, m_held.front().bytes)) {
                return false;
            }
            m_heldBytes -= m_held.front().bytes.size();
            m_held.pop_front();
        }
        return true;
    }

    // Waits for bytes to read or for the next chunk to fall due; reads what came. Called only
    // while there is something to wait for: a sender not ended, or bytes held.
    bool waitAndRead()
    {
        const bool reading = !m_ended && m_heldBytes < kMaxHeldBytes;
        pollfd wait{reading ? m_from : -1, POLLIN, 0};
        timespec timeout{};
        if (!m_held.empty()) {
            const auto left = std::max(Clock::duration::zero(), m_held.front().due - Clock::now());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout = {static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
        }
        if (ppoll(&wait, 1, m_held.empty() ? nullptr : &timeout, nullptr) < 0) {
            return errno == EINTR;
        }
        return wait.revents == 0 || readChunk();
    }

    bool readChunk()
    {
        std::string bytes(kChunkBytes, '\0');
        const ssize_t count = recv(m_from, bytes.data(), bytes.size(), 0);
        if (count < 0) {
            return errno == EINTR;
        }
        if (count == 0) {
            m_ended = true;
            return true;
        }
        bytes.resize(static_cast<std::size_t>(count));
        m_heldBytes += bytes.size();
        m_held.push_back({Clock::now() + m_delay, std::move(bytes)});
        return true;
    }

    std::shared_ptr<Connection> m_connection;
    const int m_from;
    const int m_to;
    const std::chrono::microseconds m_delay;
    std::deque<Chunk> m_held;
    std::size_t m_heldBytes = 0;
    bool m_ended = false;
};

int listenOn(const sockaddr_in& address)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0 || bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || listen(socket, 16) != 0) {
        fail("cannot listen");
    }
    return socket;
}

int portOf(int socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A connection to the target, or -1 when it refuses.
int connectTo(const sockaddr_in& target)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket >= 0 && connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        return socket;
    }
    if (socket >= 0) {
        close(socket);
    }
    return -1;
}

void forward(int client, const Options& options)
{
    const bool underCap = openConnections < options.maxConnections;
    const int server = underCap ? connectTo(options.target) : -1;
    if (server < 0) {
        std::cerr << "sklad-delayproxy: closed a connection: "
                  << (underCap ? "the target refused it" : "already " + std::to_string(openConnections) + " open")
                  << '\n';
        close(client);
        return;
    }
    noDelay(client);
    noDelay(server);
    const auto connection = std::make_shared<Connection>(client, server);
    std::thread([=] { Direction(connection, client, server, options.halfRoundTrip).run(); }).detach();
    std::thread([=] { Direction(connection, server, client, options.halfRoundTrip).run(); }).detach();
}

// Ends the proxy with the process that started it (it may already be gone) and after its lifetime.
void boundLifetime(long lifetimeSeconds)
{
    const pid_t parent = getppid();
    prctl(PR_SET_TIMERSLACK, 1);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) {
        std::exit(0);
    }
    signal(SIGALRM, [](int) { _exit(0); });
    alarm(static_cast<unsigned>(lifetimeSeconds));
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const std::invalid_argument& error) {
        std::cerr << "sklad-delayproxy: " << error.what() << '\n';
        return 2;
    }
    try {
        boundLifetime(options.lifetimeSeconds);
        const int listener = listenOn(options.listen);
        std::cout << portOf(listener) << std::endl;
        while (true) {
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0 && errno != EINTR && errno != ECONNABORTED) {
                fail("cannot accept");
            }
            if (client >= 0) {
                forward(client, options);
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "sklad-delayproxy: " << error.what() << '\n';
        return 1;
    }
}
