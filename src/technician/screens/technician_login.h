#pragma once

#include "technician/screens/technician_screen.h"

// The technician access form: a private invitation link with a new password,
// or a site sign-in link with a work e-mail and password, against the server
// the company workspace is configured for.
class TechnicianLoginController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    // The company workspace's origin text, adopted before each submission.
    Q_PROPERTY(QString companyOrigin MEMBER m_companyOrigin NOTIFY formChanged)
    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY formChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(bool joining READ joining WRITE setJoining NOTIFY formChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY formChanged)
    Q_PROPERTY(QString linkLabel READ linkLabel NOTIFY formChanged)
    Q_PROPERTY(QString passwordLabel READ passwordLabel NOTIFY formChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY formChanged)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY formChanged)

public:
    explicit TechnicianLoginController(QObject *parent = nullptr);

    QString link() const { return m_link; }
    void setLink(const QString &link);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool joining() const { return m_joining; }
    void setJoining(bool joining);

    // Texts are tested as typed: trimming and checks belong to the workspace.
    bool canSubmit() const;
    QString linkLabel() const;
    QString passwordLabel() const;
    QString hint() const;
    QString buttonText() const;

    // The form is shown: a worker link the application received fills the
    // link and chooses the mode.
    Q_INVOKABLE void prefill();
    Q_INVOKABLE void submit() { submitTask(); }
    QCoro::Task<> submitTask();

signals:
    void formChanged();
    // Signed in: the form closes.
    void finished();

private:
    QString m_companyOrigin;
    QString m_link;
    QString m_email;
    QString m_password;
    bool m_joining = false;
};
