#pragma once

#include <httplib.h>

#include <QByteArray>

namespace standin {

// The TLS connection whose request the calling thread is handling. It keeps
// the request's head (request line and header lines) exactly as received,
// because httplib::Request holds its headers sorted by name.
class Connection {
public:
    QByteArray head() const { return m_head; }
    // No reply is written: the connection closes as soon as the handler returns.
    void drop() { m_dropped = true; }
    bool dropped() const { return m_dropped; }

    // Called by the server for every request and every byte read.
    void beginRequest();
    void record(const char *data, size_t size);

private:
    QByteArray m_head;
    bool m_headComplete = false;
    bool m_dropped = false;
};

// An httplib SSLServer that serves each connection itself, so that handlers
// can read the request head in order (Connection::current) and drop the
// connection instead of replying.
class RecordingServer : public httplib::SSLServer {
public:
    using httplib::SSLServer::SSLServer;

    // The connection served by the calling handler's thread.
    static Connection &current();

private:
    bool process_and_close_socket(socket_t sock) override;
    bool waitForRequest(SSL *ssl, socket_t sock) const;
};

} // namespace standin
