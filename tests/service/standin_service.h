#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

// The stand-in workspace service: HTTPS on 127.0.0.1 with a self-signed
// certificate, state in memory seeded from a JSON fixture, serving on threads
// of its own so that tests on the main thread can talk to it. Tests read the
// requests it received, script its next replies and open sessions directly.
namespace standin {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The first value of a header (names compare without case), or none.
std::optional<QByteArray> headerValue(const HeaderList &headers, const QByteArray &name);

// One request as the service received it.
struct LoggedRequest {
    QByteArray method;
    QByteArray target; // path and query, as sent
    HeaderList headers; // in the order they arrived
    QByteArray body;
    // The parts of a multipart form body (which leaves body empty): name,
    // file name, content type and content of each, by name.
    struct Part {
        QByteArray name;
        QByteArray filename;
        QByteArray contentType;
        QByteArray content;
    };
    QList<Part> parts;

    // The first value of a header (names compare without case); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QList<QByteArray> headerNames() const;
    QByteArray path() const; // the target without its query
    QUrlQuery query() const;
};

// Holds the requests of the scripts that carry it until the test opens it, so
// a test keeps a request "in flight" for exactly as long as it needs. Shared
// between the test and the service threads; the service opens every gate it
// holds when it stops.
class ReleaseGate {
public:
    // Releases every request waiting at the gate and lets every later one through.
    void open();
    bool isOpen() const;
    // The requests held at the gate now.
    int waiting() const;
    // Called on a service thread: returns once the gate is open.
    void pass();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    int m_waiting = 0;
};

// A reply body of `size` bytes that the service writes in pieces, as fast as
// the client takes them, counting what it got into the connection. Shared
// between the test and the service thread.
struct StreamedBody {
    explicit StreamedBody(qint64 size, bool announced = false) : size(size), announced(announced) {}
    const qint64 size;
    // With a Content-Length; else chunked, its length told by nobody.
    const bool announced;
    std::atomic<qint64> written = 0; // into the connection so far
    std::atomic<bool> ended = false; // written whole, or the connection gave up
};

// A reply scripted for the next request(s) to a path, in place of or on top of
// the service's own.
struct ScriptedReply {
    static constexpr int always = -1;

    int status = 0; // 0: the service's own reply, with the headers below
    QByteArray body; // with a status
    QByteArray contentType; // with a status; no Content-Type when empty
    HeaderList headers; // added to the reply, e.g. Set-Cookie or Location
    // Waited at before replying or dropping: the request is in flight until
    // the test opens the gate.
    std::shared_ptr<ReleaseGate> gate;
    // Close the connection without a reply. Qt resends a request whose
    // connection dropped, so a drop meant to fail a request applies always.
    bool drop = false;
    // The service handles the request first (its change is kept), then the
    // gate, drop or status above replace its reply: a change applied whose
    // answer is lost.
    bool afterService = false;
    int times = 1; // requests it applies to, or always
    // With a status: the body written piece by piece, in place of `body`.
    std::shared_ptr<StreamedBody> stream;
};

struct Options {
    QString dataFile; // empty: the sample data
    quint16 port = 0; // 0: any free port
    bool verbose = false; // print each request and its status to stderr
    // Tasks of a big company added to the sample company. None: as many as
    // the kept data was made with, or none.
    std::optional<int> scale;
    // Where the service keeps its data between runs, as a real service
    // would; empty: nowhere, each service starts from its data file. The
    // service starts from what the file holds, and after each request that
    // changed anything it writes the file again before its answer leaves,
    // so that a change it confirmed outlives a kill. A file that cannot be
    // read is set aside (said on stderr) and the service starts from its
    // data file. Throws std::runtime_error when another service has the
    // file, or when the kept data was made with another scale than `scale`.
    QString keptFile;
    bool fresh = false; // with keptFile: start from the data file, replacing what the file held
};

class Service {
public:
    // Listening on 127.0.0.1 when constructed. Throws std::runtime_error when
    // the data cannot be read or the port cannot be bound.
    explicit Service(Options options = {});
    ~Service();
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    quint16 port() const;
    QString origin() const; // "https://127.0.0.1:<port>"
    QString certificatePath() const; // the PEM of the service's certificate

    QList<LoggedRequest> requests() const;
    // The requests being handled now (received and not yet answered).
    int requestsInFlight() const;
    void clearRequests();

    // path: without query, e.g. "/api/sync"; "*" matches every path. Scripts
    // for a path apply in the order they were added.
    void scriptReply(const QString &path, ScriptedReply reply);
    void clearScripts();

    // Opens a company session as a sign-in would and returns the value of the
    // "pellard_session" cookie. companyID empty: the member's first company.
    // Throws std::runtime_error for an unknown member or company.
    QString openSession(const QString &email, const QString &companyID = {});
    bool sessionIsOpen(const QString &token) const;
    // The current sync revision of a company's data.
    QString revision(const QString &companyID) const;
    // The records of one module of a company's data.
    QJsonArray records(const QString &companyID, const QString &module) const;
    // Changes a record as another member's save would (the revision moves on).
    void upsertRecord(const QString &companyID, const QString &module, const QJsonObject &record);
    // Puts the data back as the service started with it (its data file and
    // scale): every change, session and idempotent reply since is dropped.
    void resetData();

    // The sample data in the source tree.
    static QString sampleDataPath();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace standin
