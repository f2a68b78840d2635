#include "secret_service_keychain.h"

#include "foundation/model/tarvel_error.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

// The one thread on which every QtKeychain job of the process runs. It is
// started on first use and stopped when the application object goes away.
class KeychainThread {
public:
    static KeychainThread &instance()
    {
        // Never destroyed: QtKeychain's executor lives on this thread for the
        // rest of the process.
        static KeychainThread *thread = new KeychainThread;
        return *thread;
    }

    // Runs work on the keychain thread, one call at a time, and waits for it.
    // Returns false, without running it, once the thread has stopped.
    template<typename Work>
    bool run(Work &&work)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_thread.isRunning())
            return false;
        if (QThread::currentThread() == &m_thread)
            work();
        else
            QMetaObject::invokeMethod(m_context, std::forward<Work>(work), Qt::BlockingQueuedConnection);
        return true;
    }

    // Queues work on the keychain thread without waiting for it.
    template<typename Work>
    void post(Work &&work)
    {
        QMetaObject::invokeMethod(m_context, std::forward<Work>(work), Qt::QueuedConnection);
    }

private:
    KeychainThread()
    {
        m_thread.setObjectName(QStringLiteral("keychain"));
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
        m_thread.start();
        qAddPostRoutine([] { instance().stop(); });
    }

    void stop()
    {
        QMutexLocker lock(&m_mutex);
        m_thread.quit();
        m_thread.wait();
    }

    QMutex m_mutex;
    QThread m_thread;
    QObject *m_context = nullptr;
};

struct JobResult {
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

// Starts the job on the keychain thread and waits for its end in a local event
// loop. A job that outlives the timeout is left to finish and delete itself;
// the call reports OtherError.
JobResult runJob(QKeychain::Job *job, const QString &account, std::chrono::milliseconds timeout)
{
    JobResult result;
    QEventLoop loop;
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        result.error = done->error();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
            result.data = read->binaryData();
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    return result;
}

Keychain::ReadResult readItem(const QString &service, const QString &account, std::chrono::milliseconds timeout)
{
    const JobResult result = runJob(new QKeychain::ReadPasswordJob(service), account, timeout);
    switch (result.error) {
    case QKeychain::NoError:
        return {Keychain::ReadStatus::Found, result.data};
    case QKeychain::EntryNotFound:
        return {Keychain::ReadStatus::NotFound, {}};
    default:
        return {Keychain::ReadStatus::Failed, {}};
    }
}

bool writeItem(const QString &service, const QByteArray &data, const QString &account,
               std::chrono::milliseconds timeout)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setBinaryData(data);
    return runJob(job, account, timeout).error == QKeychain::NoError;
}

// What became of a save or an add, decided on the keychain thread.
enum class SaveOutcome { Saved, Exists, Unavailable, NotCreated };

void throwFor(SaveOutcome outcome)
{
    if (outcome == SaveOutcome::Unavailable)
        throw TarvelError::message(secureStorageUnavailableText);
    if (outcome == SaveOutcome::NotCreated)
        throw TarvelError::message(secureSaveFailedText);
}

// Writes the item; whether it existed before tells a failure to reach the
// store from a failure to create the item. With replace false an existing
// item is left as it is.
SaveOutcome saveItem(const QString &service, const QByteArray &data, const QString &account, bool replace,
                     std::chrono::milliseconds timeout)
{
    switch (readItem(service, account, timeout).status) {
    case Keychain::ReadStatus::Failed:
        return SaveOutcome::Unavailable;
    case Keychain::ReadStatus::Found:
        if (!replace)
            return SaveOutcome::Exists;
        return writeItem(service, data, account, timeout) ? SaveOutcome::Saved : SaveOutcome::Unavailable;
    case Keychain::ReadStatus::NotFound:
        break;
    }
    return writeItem(service, data, account, timeout) ? SaveOutcome::Saved : SaveOutcome::NotCreated;
}

// Every store QtKeychain reaches on the desktop answers on the session bus.
// Without one there is nobody to ask: the call fails at once, rather than
// after loading the store's client libraries and trying to start a bus of
// their own, which fails the same way.
bool sessionBusConnected()
{
    return QDBusConnection::sessionBus().isConnected();
}

} // namespace

SecretServiceKeychain::SecretServiceKeychain(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_timeout(timeout)
{
}

Keychain::ReadResult SecretServiceKeychain::read(const QString &account)
{
    ReadResult result{ReadStatus::Failed, {}};
    if (!sessionBusConnected())
        return result;
    KeychainThread::instance().run([&] { result = readItem(m_service, account, m_timeout); });
    return result;
}

void SecretServiceKeychain::save(const QByteArray &data, const QString &account)
{
    SaveOutcome outcome = SaveOutcome::Unavailable;
    if (sessionBusConnected())
        KeychainThread::instance().run([&] { outcome = saveItem(m_service, data, account, true, m_timeout); });
    throwFor(outcome);
}

bool SecretServiceKeychain::add(const QByteArray &data, const QString &account)
{
    // The read and the write run in one call on the keychain thread, so no
    // other call of this process can slip in between them.
    SaveOutcome outcome = SaveOutcome::Unavailable;
    if (sessionBusConnected())
        KeychainThread::instance().run([&] { outcome = saveItem(m_service, data, account, false, m_timeout); });
    throwFor(outcome);
    return outcome == SaveOutcome::Saved;
}

void SecretServiceKeychain::connectAhead()
{
    // The job looks for an account no item has and deletes itself when done.
    // Its end needs no event loop of its own: the thread's loop, or the loop
    // of the next job that waits for its turn behind it, delivers it.
    KeychainThread::instance().post([service = m_service] {
        if (!sessionBusConnected())
            return;
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(QStringLiteral("connect-ahead"));
        job->start();
    });
}

void SecretServiceKeychain::remove(const QString &account)
{
    if (!sessionBusConnected())
        return;
    KeychainThread::instance().run(
        [&] { runJob(new QKeychain::DeletePasswordJob(m_service), account, m_timeout); });
}
