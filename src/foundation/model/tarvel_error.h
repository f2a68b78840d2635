#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The one error of the system: a sentence for the user, or a non-success reply
// of the workspace service with its status. Its description is the text alone.
class TarvelError : public std::exception {
public:
    enum class Kind { Message, Http };

    static TarvelError message(const QString &text) { return TarvelError(Kind::Message, 0, text); }
    static TarvelError http(int status, const QString &text) { return TarvelError(Kind::Http, status, text); }

    Kind kind() const { return m_kind; }
    bool isHttp() const { return m_kind == Kind::Http; }
    // The HTTP status of an http error; 0 for a message.
    int status() const { return m_status; }
    QString errorDescription() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    TarvelError(Kind kind, int status, const QString &text)
        : m_kind(kind), m_status(status), m_text(text), m_utf8(text.toUtf8()) {}
    Kind m_kind;
    int m_status;
    QString m_text;
    QByteArray m_utf8;
};

// An abandoned request or operation: it carries no message, so callers can tell
// it apart from a failure and show nothing.
class CancelledError : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// The user-facing sentence of any exception caught at a screen or workspace edge.
QString errorText(const std::exception &error);
