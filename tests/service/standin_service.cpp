#include "standin_service.h"

#include "area.h"
#include "certificate.h"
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
    if (!reply.contentType.isEmpty())
        response.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    else
        response.body = reply.body.toStdString();
}

// Writes the stream's bytes as the connection takes them, 64 KiB at a time.
void writeStream(const std::shared_ptr<StreamedBody> &stream, const QByteArray &contentType,
                 httplib::Response &response)
{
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
    const auto end = [stream](bool) { stream->ended = true; };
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

std::optional<QByteArray> headerValue(const HeaderList &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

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

struct Service::Private {
    explicit Private(const Options &options)
        : options(options), store(Store::load(options.dataFile.isEmpty() ? sampleDataPath() : options.dataFile))
    {
        seedScale(store, options.scale);
        registerAllAreas(routes);
    }

    Options options;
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

    void handle(const httplib::Request &request, httplib::Response &response);
    std::optional<ScriptedReply> takeScript(const QString &path);
};

std::optional<ScriptedReply> Service::Private::takeScript(const QString &path)
{
    std::lock_guard lock(logMutex);
    for (qsizetype i = 0; i < scripts.size(); ++i) {
        auto &[scriptPath, script] = scripts[i];
        if (scriptPath != path && scriptPath != QLatin1String("*"))
            continue;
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
        std::lock_guard lock(logMutex);
        log.append(logged);
    }

    const std::optional<ScriptedReply> script = takeScript(call.path);
    Reply reply;
    const bool handledFirst = script && script->afterService;
    if (handledFirst) {
        std::lock_guard lock(stateMutex);
        reply = routes.dispatch(store, call);
    }
    if (script && script->gate) {
        {
            std::lock_guard lock(stopMutex);
            if (stopping)
                script->gate->open();
            else
                gates.append(script->gate);
        }
        script->gate->pass();
    }
    if (script && script->drop) {
        connection.drop();
        if (options.verbose)
            std::fprintf(stderr, "%s %s -> dropped\n", logged.method.constData(), logged.target.constData());
        return;
    }

    if (script && script->status != 0) {
        reply = {script->status, script->body, script->contentType, {}};
    } else if (!handledFirst) {
        std::lock_guard lock(stateMutex);
        reply = routes.dispatch(store, call);
    }
    if (script)
        reply.headers += script->headers;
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
    d->thread = std::thread([server] { server->listen_after_bind(); });
    // stop() only takes effect once the server runs.
    while (!server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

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

void Service::scriptReply(const QString &path, ScriptedReply reply)
{
    std::lock_guard lock(d->logMutex);
    d->scripts.append({path, std::move(reply)});
}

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

void Service::upsertRecord(const QString &companyID, const QString &module, const QJsonObject &record)
{
    std::lock_guard lock(d->stateMutex);
    d->store.upsertRecord(companyID, module, record);
}

void Service::resetData()
{
    Store fresh = Store::load(d->options.dataFile.isEmpty() ? sampleDataPath() : d->options.dataFile);
    seedScale(fresh, d->options.scale);
    std::lock_guard lock(d->stateMutex);
    d->store = std::move(fresh);
}

QString Service::sampleDataPath()
{
    return QStringLiteral(TARVEL_STANDIN_SAMPLE_DATA);
}

} // namespace standin
