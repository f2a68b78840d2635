#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A named pipe at `path` whose writer never ends on its own: it writes until
// the reading side is closed. A reader that reads to the end never returns, so
// a read that stops at a limit is told from one that does not.
class EndlessPipe {
public:
    explicit EndlessPipe(const QString &path) : m_path(path.toLocal8Bit())
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (!m_made)
            return;
        m_writer = std::thread([this] {
            // A write after the reader closed fails with EPIPE in this thread
            // instead of ending the test.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            const int fd = ::open(m_path.constData(), O_WRONLY);
            if (fd < 0)
                return;
            const QByteArray chunk(4096, 'x');
            while (!m_stop && ::write(fd, chunk.constData(), size_t(chunk.size())) > 0)
                ;
            ::close(fd);
        });
    }
    ~EndlessPipe()
    {
        if (!m_made)
            return;
        m_stop = true;
        // Lets a writer still waiting for a reader go on, and see the close.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        m_writer.join();
        ::unlink(m_path.constData());
    }
    EndlessPipe(const EndlessPipe &) = delete;
    EndlessPipe &operator=(const EndlessPipe &) = delete;

    bool made() const { return m_made; }

private:
    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_stop = false;
    std::thread m_writer;
};
