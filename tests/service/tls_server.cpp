/*
 * Serves TLS connections with OpenSSL on httplib's worker threads while keeping a raw copy of each
 * request's head. For an accepted socket the server does the handshake, wraps the connection in a
 * stream that copies the bytes it reads into a Connection, and loops over keep-alive requests.
 * Handlers reach that Connection through a pointer local to their thread, and may mark it dropped,
 * which blocks further writes and makes the socket close with a reset.
 */
#include "tls_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace standin {

namespace {

// Points at a local of process_and_close_socket() while its request loop runs, and is null on this
// thread otherwise.
thread_local Connection *currentConnection = nullptr;

// A signal restarts the wait with the full timeout. A hang-up or socket error also counts as
// ready, and the read or write that follows then reports it.
bool pollSocket(socket_t sock, short events, int milliseconds)
{
    pollfd entry{sock, events, 0};
    int result;
    do {
        result = ::poll(&entry, 1, milliseconds);
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

// Leaves `ip` and `port` as they were when the call fails or the address is not IPv4.
void socketAddress(socket_t sock, bool peer, std::string &ip, int &port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int result = peer ? ::getpeername(sock, reinterpret_cast<sockaddr *>(&address), &length)
                            : ::getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length);
    if (result != 0 || address.ss_family != AF_INET)
        return;
    const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(v4->sin_port);
}

// A blocking TLS stream over one accepted socket that records what it reads.
class TlsStream final : public httplib::Stream {
public:
    TlsStream(SSL *ssl, socket_t sock, int timeoutMilliseconds, Connection &connection)
        : m_ssl(ssl), m_sock(sock), m_timeout(timeoutMilliseconds), m_connection(connection) {}

    bool is_readable() const override
    {
        // OpenSSL may hold decrypted bytes while the socket itself is quiet, so polling alone
        // could wait for data that has already arrived.
        return SSL_pending(m_ssl) > 0 || pollSocket(m_sock, POLLIN, m_timeout);
    }
    bool is_writable() const override
    {
        return !m_connection.dropped() && pollSocket(m_sock, POLLOUT, m_timeout);
    }
    ssize_t read(char *ptr, size_t size) override
    {
        if (!is_readable())
            return -1;
        const int count = SSL_read(m_ssl, ptr, int(size));
        if (count <= 0)
            return count == 0 ? 0 : -1;
        m_connection.record(ptr, size_t(count));
        return count;
    }
    ssize_t write(const char *ptr, size_t size) override
    {
        if (m_connection.dropped())
            return -1;
        const int count = SSL_write(m_ssl, ptr, int(size));
        return count > 0 ? count : -1;
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override { socketAddress(m_sock, true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { socketAddress(m_sock, false, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    SSL *m_ssl;
    socket_t m_sock;
    int m_timeout;
    Connection &m_connection;
};

} // namespace

void Connection::beginRequest()
{
    m_head.clear();
    m_headComplete = false;
}

void Connection::record(const char *data, size_t size)
{
    // Body bytes are ignored until beginRequest() clears the flag for the next request.
    if (m_headComplete)
        return;
    m_head.append(data, qsizetype(size));
    // Searches all the bytes gathered so far, so a blank line split over two reads is still found.
    // Cutting there also removes body bytes that came in the same read.
    const qsizetype end = m_head.indexOf("\r\n\r\n");
    if (end >= 0) {
        m_head.truncate(end);
        m_headComplete = true;
    }
}

// Call it on the handler's own thread during a request; outside one the pointer is null.
Connection &RecordingServer::current()
{
    return *currentConnection;
}

// Polls in 20 ms slices so that a closed listening socket ends the wait soon, instead of after the
// whole keep-alive timeout.
bool RecordingServer::waitForRequest(SSL *ssl, socket_t sock) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET) {
        if (SSL_pending(ssl) > 0)
            return true;
        pollfd entry{sock, POLLIN, 0};
        const int result = ::poll(&entry, 1, 20);
        if (result > 0)
            return true;
        if (result < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    }
    return false;
}

bool RecordingServer::process_and_close_socket(socket_t sock)
{
    // A write to a connection the client has closed fails with EPIPE on this
    // thread instead of ending the process.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    // Puts the socket in blocking mode, because SSL_accept, SSL_read and SSL_write are each called
    // once here, with no retry for a socket that is not ready.
    const int flags = ::fcntl(sock, F_GETFL);
    ::fcntl(sock, F_SETFL, flags & ~O_NONBLOCK);
    const int timeout = int(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000);
    // Bounds the blocking handshake and reads, so that stop() never waits on a silent peer.
    timeval limit{read_timeout_sec_, suseconds_t(read_timeout_usec_)};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    SSL *ssl = SSL_new(ssl_context());
    bool served = false;
    bool dropped = false;
    if (ssl && SSL_set_fd(ssl, sock) == 1 && SSL_accept(ssl) == 1) {
        Connection connection;
        currentConnection = &connection;
        TlsStream stream(ssl, sock, timeout, connection);
        // At count 1 the request is the last one allowed, and process_request is told to close the
        // connection after it.
        for (size_t count = keep_alive_max_count_; count > 0 && waitForRequest(ssl, sock); --count) {
            connection.beginRequest();
            bool closed = false;
            served = process_request(stream, count == 1, closed, [ssl](httplib::Request &request) {
                request.ssl = ssl;
            });
            if (connection.dropped() || !served || closed)
                break;
        }
        dropped = connection.dropped();
        // Cleared before `connection` goes out of scope, as the thread may go on to serve another
        // socket.
        currentConnection = nullptr;
        if (!dropped)
            SSL_shutdown(ssl);
    }
    // OpenSSL's error queue belongs to the thread, so leftovers could be taken for errors of the
    // next connection served on it.
    ERR_clear_error();
    SSL_free(ssl);
    if (dropped) {
        // Reset rather than close politely: the client sees the transfer fail.
        linger reset{1, 0};
        ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    } else {
        ::shutdown(sock, SHUT_RDWR);
    }
    ::close(sock);
    return served;
}

} // namespace standin
