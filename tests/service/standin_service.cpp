#include "standin_service.h"

#include "area.h"
#include "certificate.h"
#include "kept_file.h"
#include "store.h"
#include "tls_server.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#ifndef TARVEL_STANDIN_SAMPLE_DATA
#error "TARVEL_STANDIN_SAMPLE_DATA must name the sample data file"
#endif

namespace standin {

namespace {

// Trimming removes the '\r' that the split leaves behind. Only the first colon separates, so
// "Host: a:443" keeps the value "a:443". Blank lines and lines starting with a colon are skipped,
// and repeated headers stay separate entries in the order received.
HeaderList headersOf(const QByteArray &head)
{
    HeaderList headers;
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // line 0 is the request line
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return headers;
}

// The result is still percent-encoded: the log keeps it that way, while handle() decodes it for
// the routes and scripts.
QByteArray targetPath(const QByteArray &target)
{
    const qsizetype question = target.indexOf('?');
    return question < 0 ? target : target.left(question);
}

void writeReply(const Reply &reply, httplib::Response &response)
{
    response.status = reply.status;
    for (const auto &[name, value] : reply.headers)
        response.set_header(name.toStdString(), value.toStdString());
    // set_content() also sets the Content-Type header, so a reply without a type has its body
    // assigned directly.
    if (!reply.contentType.isEmpty())
        response.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    else
        response.body = reply.body.toStdString();
}

// Writes the stream's bytes as the connection takes them, 64 KiB at a time.
void writeStream(const std::shared_ptr<StreamedBody> &stream, const QByteArray &contentType,
                 httplib::Response &response)
{
    // httplib calls this again and again after the handler has returned, so the lambda holds a
    // share of the stream to keep it alive. Progress is counted in `written`, not taken from the
    // offset: 150000 bytes go out as 65536, 65536 and 18928. Returning false ends the transfer
    // when the connection takes no more.
    const auto provide = [stream](size_t, httplib::DataSink &sink) {
        static const std::string piece(64 * 1024, 'x');
        const qint64 left = stream->size - stream->written;
        if (left <= 0) {
            sink.done();
            return true;
        }
        const size_t step = size_t(std::min<qint64>(left, qint64(piece.size())));
        if (!sink.write(piece.data(), step))
            return false;
        stream->written += qint64(step);
        return true;
    };
    // Runs when httplib releases the response, whether the body was sent whole or cut short, so
    // `ended` does not mean complete.
    const auto end = [stream](bool) { stream->ended = true; };
    // An announced size is sent as Content-Length; otherwise the body goes out chunked and the
    // client learns its end only from done().
    if (stream->announced) {
        response.set_content_provider(size_t(stream->size), contentType.toStdString(),
                                      [provide](size_t offset, size_t, httplib::DataSink &sink) {
                                          return provide(offset, sink);
                                      },
                                      end);
    } else {
        response.set_chunked_content_provider(contentType.toStdString(), provide, end);
    }
}

} // namespace

// Names match in any case and the first match wins. An absent header gives nullopt, which keeps it
// apart from one sent with an empty value.
std::optional<QByteArray> headerValue(const HeaderList &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// Absent and empty headers both give an empty result here; hasHeader() tells them apart.
QByteArray LoggedRequest::header(const QByteArray &name) const
{
    return headerValue(headers, name).value_or(QByteArray());
}

bool LoggedRequest::hasHeader(const QByteArray &name) const
{
    return headerValue(headers, name).has_value();
}

QList<QByteArray> LoggedRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &entry : headers)
        names.append(entry.first);
    return names;
}

QByteArray LoggedRequest::path() const
{
    return targetPath(target);
}

QUrlQuery LoggedRequest::query() const
{
    const qsizetype question = target.indexOf('?');
    return question < 0 ? QUrlQuery() : QUrlQuery(QString::fromUtf8(target.mid(question + 1)));
}

// The kept data: {"format": keptFormat, "scale": tasks, "store": {...}, "areas": {...}}.
constexpr int keptFormat = 1;

// Pool threads use this state until the server has stopped, so it must outlive them: the
// destructor of Service stops the server and joins the thread before the members go.
struct Service::Private {
    explicit Private(const Options &options)
        : options(options), store(Store::load(options.dataFile.isEmpty() ? sampleDataPath() : options.dataFile))
    {
        registerAllAreas(routes);
    }

    Options options;
    // The number of tasks added to the data being served. It may come from the kept file instead
    // of the options, and resetData() seeds with it again.
    int scale = 0;
    QTemporaryDir folder;
    QString certificatePath;
    std::unique_ptr<RecordingServer> server;
    quint16 port = 0;
    std::thread thread;

    std::mutex stateMutex; // the store, one handler at a time
    Store store;
    Routes routes;

    mutable std::mutex logMutex; // the log and the scripts
    QList<LoggedRequest> log;
    QList<QPair<QString, ScriptedReply>> scripts;
    QList<std::shared_ptr<ReleaseGate>> gates; // every gate a request waited at
    std::atomic<int> inFlight{0};

    std::mutex stopMutex;
    bool stopping = false;

    // With a kept file: the file, and what was last written to it.
    std::unique_ptr<KeptFile> kept;
    quint64 keptChanges = 0; // the store's changes() then
    QJsonObject keptStore;
    QJsonObject keptAreas;

    // The data to serve: the kept data, else the data file with its scale.
    void startData();
    // False means the caller should start from the sample data, because there is no kept file or
    // it was moved aside. It throws when the file is usable but its scale is not the one asked
    // for.
    bool restoreKept();
    // The service's own answer to the call, the change kept (under stateMutex).
    Reply dispatch(const Call &call);
    // Writes the kept file when the store or a kept area changed since it
    // was last written; false when that failed (the change stays in memory,
    // and the next request writes it).
    bool keepChanges();
    void handle(const httplib::Request &request, httplib::Response &response);
    std::optional<ScriptedReply> takeScript(const QString &path);
};

void Service::Private::startData()
{
    bool restored = false;
    if (!options.keptFile.isEmpty()) {
        kept = std::make_unique<KeptFile>(options.keptFile);
        // With `fresh` the kept file is not even read, and the save at the end of this method
        // replaces its content.
        restored = !options.fresh && restoreKept();
    }
    if (restored) {
        std::fprintf(stderr, "tarvel-standin: continuing from the data kept in %s\n", qPrintable(kept->path()));
    } else {
        scale = options.scale.value_or(0);
        seedScale(store, scale);
        if (!kept)
            return;
        std::fprintf(stderr, "tarvel-standin: starting from the sample data; its changes are kept in %s\n",
                     qPrintable(kept->path()));
    }
    // The file holds the data served from now on: written now unless it
    // holds it already.
    if (!keepChanges())
        throw std::runtime_error("stand-in: cannot keep its data in " + kept->path().toStdString());
}

bool Service::Private::restoreKept()
{
    // Moving the file aside preserves it: the caller goes on to write the sample data under the
    // original name.
    const auto unusable = [this](const std::exception &reason) {
        const QString aside = kept->setAside();
        std::fprintf(stderr,
                     "tarvel-standin: the data kept in %s cannot be used (%s): it was moved aside to %s, and the "
                     "service starts from its sample data.\n",
                     qPrintable(kept->path()), reason.what(), qPrintable(aside));
        return false;
    };
    std::optional<QJsonObject> saved;
    try {
        saved = kept->read();
        if (saved && saved->value(QLatin1String("format")) != QJsonValue(keptFormat))
            throw std::runtime_error("not data this service keeps");
    } catch (const std::exception &reason) {
        return unusable(reason);
    }
    if (!saved)
        return false;
    const int savedScale = saved->value(QLatin1String("scale")).toInt();
    // Thrown outside the try blocks on purpose of control flow: the file is sound, so it stays in
    // place and start-up fails. A file with 500 tasks is refused when 1000 are asked for, but
    // accepted when no scale is given.
    if (options.scale && *options.scale != savedScale)
        throw std::runtime_error(QStringLiteral("the data kept in %1 holds %2 added tasks, not %3: start it with "
                                                "--fresh to start again from the sample data")
                                     .arg(kept->path())
                                     .arg(savedScale)
                                     .arg(*options.scale)
                                     .toStdString());
    try {
        store.restore(saved->value(QLatin1String("store")).toObject());
    } catch (const std::exception &reason) {
        return unusable(reason);
    }
    routes.restoreAreas(saved->value(QLatin1String("areas")).toObject());
    scale = savedScale;
    // As read: the first keepChanges() compares what the restored state saves with it.
    keptChanges = store.changes() - 1;
    keptStore = saved->value(QLatin1String("store")).toObject();
    keptAreas = saved->value(QLatin1String("areas")).toObject();
    return true;
}

Reply Service::Private::dispatch(const Call &call)
{
    // One lock covers both the call and the save, so no other handler can change the store between
    // them and the file matches the state this call left.
    std::lock_guard lock(stateMutex);
    Reply reply = routes.dispatch(store, call);
    if (!keepChanges())
        reply = Reply::error(503, QStringLiteral("The service could not keep this change. Try again."));
    return reply;
}

bool Service::Private::keepChanges()
{
    if (!kept)
        return true;
    // The store is read again only after a call that may have changed it,
    // and written only when it did change: a read of an area's state is
    // such a call too.
    const quint64 changes = store.changes();
    // An unchanged counter lets the last saved object be reused instead of building it again. An
    // empty one forces a rebuild, which is how resetData() gets its new store noticed whatever
    // that store's counter says.
    const QJsonObject stored = changes == keptChanges && !keptStore.isEmpty() ? keptStore : store.saved();
    const QJsonObject areas = routes.savedAreas();
    if (stored != keptStore || areas != keptAreas) {
        try {
            kept->write({{QStringLiteral("format"), keptFormat},
                         {QStringLiteral("scale"), scale},
                         {QStringLiteral("store"), stored},
                         {QStringLiteral("areas"), areas}});
        } catch (const std::exception &failure) {
            std::fprintf(stderr, "tarvel-standin: %s\n", failure.what());
            return false;
        }
    }
    // Reached only when the file holds this state. After a failed write the old values stay, so
    // the next call sees the difference again and retries.
    keptChanges = changes;
    keptStore = stored;
    keptAreas = areas;
    return true;
}

// Scripts are tried in the order they were queued, and the first one for this path or for "*" is
// taken, so an earlier "*" comes before a later exact path.
std::optional<ScriptedReply> Service::Private::takeScript(const QString &path)
{
    std::lock_guard lock(logMutex);
    for (qsizetype i = 0; i < scripts.size(); ++i) {
        auto &[scriptPath, script] = scripts[i];
        if (scriptPath != path && scriptPath != QLatin1String("*"))
            continue;
        // Copied before the count, because removeAt() would leave `script` referring to a removed
        // entry. With times = 2 the first request leaves 1 and the second reaches 0 and removes
        // it; `always` is not counted down.
        const ScriptedReply taken = script;
        if (script.times != ScriptedReply::always && --script.times <= 0)
            scripts.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

void Service::Private::handle(const httplib::Request &request, httplib::Response &response)
{
    ++inFlight;
    // The guard lowers the count on each way out, including the early return for a dropped
    // connection and an exception.
    const auto handled = qScopeGuard([this] { --inFlight; });
    Connection &connection = RecordingServer::current();
    LoggedRequest logged{QByteArray::fromStdString(request.method), QByteArray::fromStdString(request.target),
                         headersOf(connection.head()), QByteArray::fromStdString(request.body), {}};
    Call call{logged.method, QUrl::fromPercentEncoding(logged.path()), logged.query(), logged.headers,
              logged.body, {}};
    for (const auto &[name, file] : request.files) {
        call.parts.append({QString::fromStdString(file.name), QString::fromStdString(file.filename),
                           QString::fromStdString(file.content_type), QByteArray::fromStdString(file.content)});
        logged.parts.append({QByteArray::fromStdString(file.name), QByteArray::fromStdString(file.filename),
                             QByteArray::fromStdString(file.content_type), QByteArray::fromStdString(file.content)});
    }
    {
        // Logged before any script is applied, so a request that is held at a gate or dropped is
        // already visible in requests().
        std::lock_guard lock(logMutex);
        log.append(logged);
    }

    const std::optional<ScriptedReply> script = takeScript(call.path);
    Reply reply;
    // With afterService the call takes effect first, so its change is made even if the reply is
    // then held, dropped or replaced.
    const bool handledFirst = script && script->afterService;
    if (handledFirst)
        reply = dispatch(call);
    if (script && script->gate) {
        {
            // The destructor sets `stopping` and opens the listed gates under this same mutex. A
            // gate is therefore either listed in time for that or opened here; otherwise a request
            // could wait for good and block the shutdown.
            std::lock_guard lock(stopMutex);
            if (stopping)
                script->gate->open();
            else
                gates.append(script->gate);
        }
        // Waits with no mutex of the service held: the destructor needs stopMutex to open the
        // gate, and other requests need the store meanwhile.
        script->gate->pass();
    }
    if (script && script->drop) {
        connection.drop();
        if (options.verbose)
            std::fprintf(stderr, "%s %s -> dropped\n", logged.method.constData(), logged.target.constData());
        return;
    }

    // Status 0 means the script leaves the answer to the service. That answer was made above with
    // afterService, and is made here, after the gate, without it.
    if (script && script->status != 0) {
        reply = {script->status, script->body, script->contentType, {}};
    } else if (!handledFirst) {
        reply = dispatch(call);
    }
    // Script headers are added to the service's own answer as well as to a scripted one.
    if (script)
        reply.headers += script->headers;
    // Must come before writeReply(), which copies the body and headers into the response.
    compressFileReply(logged.headers, reply);
    writeReply(reply, response);
    if (script && script->status != 0 && script->stream)
        writeStream(script->stream, script->contentType, response);
    if (options.verbose)
        std::fprintf(stderr, "%s %s -> %d\n", logged.method.constData(), logged.target.constData(), reply.status);
}

void ReleaseGate::open()
{
    {
        // The flag is set under the mutex so that a thread about to wait in pass() cannot miss it.
        // Nothing sets it back, so later requests go straight through.
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_opened.notify_all();
}

bool ReleaseGate::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

int ReleaseGate::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void ReleaseGate::pass()
{
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    // wait() gives up the mutex while it sleeps, which lets waiting() and open() run. The
    // condition is checked first and after each wake-up, so an open gate does not block and a
    // spurious wake-up does not let a request through.
    m_opened.wait(lock, [this] { return m_open; });
    --m_waiting;
}

Service::Service(Options options) : d(std::make_unique<Private>(options))
{
    if (!d->folder.isValid())
        throw std::runtime_error("stand-in: no temporary folder");
    const Identity identity = makeLoopbackIdentity();
    d->certificatePath = d->folder.filePath(QStringLiteral("standin-certificate.pem"));
    writeCertificatePem(identity.certificate.get(), d->certificatePath);

    d->server = std::make_unique<RecordingServer>(identity.certificate.get(), identity.key.get());
    if (!d->server->is_valid())
        throw std::runtime_error("stand-in: TLS set-up failed");
    // httplib takes ownership of the pool. A request held at a gate occupies one of its twelve
    // threads until the gate opens.
    d->server->new_task_queue = [] { return new httplib::ThreadPool(12); };
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        d->handle(request, response);
    };
    d->server->Get(".*", handler);
    d->server->Post(".*", handler);
    d->server->Put(".*", handler);
    d->server->Patch(".*", handler);
    d->server->Delete(".*", handler);
    d->server->Options(".*", handler);

    // Port 0 asks for any free port; port() and origin() then report the one chosen.
    if (options.port != 0) {
        if (!d->server->bind_to_port("127.0.0.1", options.port))
            throw std::runtime_error("stand-in: cannot listen on port " + std::to_string(options.port));
        d->port = options.port;
    } else {
        const int port = d->server->bind_to_any_port("127.0.0.1");
        if (port <= 0)
            throw std::runtime_error("stand-in: cannot listen on 127.0.0.1");
        d->port = quint16(port);
    }
    RecordingServer *server = d->server.get();
    // The port is the service's before its data is taken (a kept file is
    // left as it is when another service listens there).
    d->startData();
    // The thread starts last, so an exception from the steps above leaves no running thread behind
    // to join.
    d->thread = std::thread([server] { server->listen_after_bind(); });
    // stop() only takes effect once the server runs.
    while (!server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: the gates open first, because join() returns only after the running handlers
// have finished, and one waiting at a closed gate never would.
Service::~Service()
{
    {
        std::lock_guard lock(d->stopMutex);
        d->stopping = true;
        for (const std::shared_ptr<ReleaseGate> &gate : d->gates)
            gate->open();
    }
    d->server->stop();
    d->thread.join();
}

int Service::requestsInFlight() const
{
    return d->inFlight;
}

quint16 Service::port() const
{
    return d->port;
}

QString Service::origin() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(d->port);
}

QString Service::certificatePath() const
{
    return d->certificatePath;
}

QList<LoggedRequest> Service::requests() const
{
    std::lock_guard lock(d->logMutex);
    return d->log;
}

void Service::clearRequests()
{
    std::lock_guard lock(d->logMutex);
    d->log.clear();
}

// Replies queued for the same path are used in order, so one set to `always` hides those queued
// after it until clearScripts().
void Service::scriptReply(const QString &path, ScriptedReply reply)
{
    std::lock_guard lock(d->logMutex);
    d->scripts.append({path, std::move(reply)});
}

// A request that has already taken its script holds a copy and carries on with it, gate included.
void Service::clearScripts()
{
    std::lock_guard lock(d->logMutex);
    d->scripts.clear();
}

QString Service::openSession(const QString &email, const QString &companyID)
{
    std::lock_guard lock(d->stateMutex);
    const Member *member = d->store.memberByEmail(email);
    if (!member)
        throw std::runtime_error("stand-in: no member " + email.toStdString());
    // An empty company id takes the member's first access.
    for (const Access &access : member->accesses) {
        if (companyID.isEmpty() || access.companyID == companyID)
            return d->store.openSession(*member, access);
    }
    throw std::runtime_error("stand-in: " + email.toStdString() + " has no access to " + companyID.toStdString());
}

bool Service::sessionIsOpen(const QString &token) const
{
    std::lock_guard lock(d->stateMutex);
    return d->store.session(token) != nullptr;
}

QString Service::revision(const QString &companyID) const
{
    std::lock_guard lock(d->stateMutex);
    return d->store.revision(companyID);
}

QJsonArray Service::records(const QString &companyID, const QString &module) const
{
    std::lock_guard lock(d->stateMutex);
    return d->store.companyData(companyID).value(module).toArray();
}

// This does not write the kept file; the change is saved with the next dispatched request.
void Service::upsertRecord(const QString &companyID, const QString &module, const QJsonObject &record)
{
    std::lock_guard lock(d->stateMutex);
    d->store.upsertRecord(companyID, module, record);
}

void Service::resetData()
{
    // Loaded and seeded before the lock is taken, so requests are served meanwhile and a failed
    // load leaves the current data in place.
    Store fresh = Store::load(d->options.dataFile.isEmpty() ? sampleDataPath() : d->options.dataFile);
    seedScale(fresh, d->scale);
    std::lock_guard lock(d->stateMutex);
    d->store = std::move(fresh);
    d->keptStore = {}; // written whole at the next request
}

QString Service::sampleDataPath()
{
    return QStringLiteral(TARVEL_STANDIN_SAMPLE_DATA);
}

} // namespace standin
