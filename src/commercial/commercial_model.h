#pragma once

#include "workspace/workspace_screen.h"
#include "foundation/model/json.h"
#include "foundation/schema/mutation_ticket.h"
#include "ui/screen_controller.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

Q_MOC_INCLUDE("workspace/workspace.h")

class Workspace;

// The tint of every commercial screen; the dark style takes the theme's
// lighter accent, which reads on the dark canvas as the tint cannot.
inline const QColor commercialTint = QColor::fromRgbF(0.64f, 0.26f, 0.15f);
QColor commercialTintIn(bool dark);

// The roles that may see and change commercial data: exactly these two.
bool isCommercialRole(const QString &role);

// The envelope of a change: {"action", "data"}, plus the record's "id" and
// "updated_at" (as "expected_updated_at"), each exactly as the record holds
// it and left out when it has none.
Record commercialActionBody(const QString &action, const Record &data, const std::optional<Record> &document);

// The three lines of a customer decision: "decision · name · method", then
// "created_at", then "note", each by the text rule, empty parts kept.
QString commercialHistoryText(const Record &entry);

// The commercial state of the signed-in company (GET "/api/commercial") and
// the one change in flight (POST "/api/commercial"). One model per register,
// shared by every commercial screen opened from it; confined to the main
// thread. Only members with the role "admin" or "manager" load or apply
// anything: every reply is checked against the company and role the
// workspace holds when it arrives, and dropped (with the state cleared) when
// either changed.
//
// The base's `busy` covers the change in flight and its `error` holds the
// last failure or refusal (the screens report theirs through reportError);
// `notice` holds the text of the last confirmed change. Both are cleared when
// the next change starts.
class CommercialModel : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJsonValue state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY stateChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    explicit CommercialModel(QObject *parent = nullptr);
    ~CommercialModel() override;

    const JSONValue &state() const { return m_state; }
    // The state's "can_write" is the JSON value true.
    bool canWrite() const;
    // The tint in the given style (pass Theme.dark, so a binding follows it).
    Q_INVOKABLE QColor tintIn(bool dark) const { return commercialTintIn(dark); }
    // "Saved." or "Email queued. Check delivery history." after a confirmed
    // change; empty from the start of the next one.
    QString notice() const { return m_notice; }
    // A screen's own refusal or failure, shown in the error slot.
    void reportError(const QString &error) { setError(error); }
    // The company whose data the state belongs to; none before the first load.
    const std::optional<QString> &companyID() const { return m_companyID; }
    // The "Idempotency-Key" the model gives a change not yet confirmed: it
    // stays while the same body is sent again and is renewed for a different
    // body and after every confirmed change or company change.
    QString requestKey() const { return m_ticket.key; }

    QList<Record> rows(const QString &key) const;
    QList<Record> documents() const { return rows(QStringLiteral("documents")); }
    QList<Record> customers() const { return rows(QStringLiteral("customers")); }
    std::optional<Record> document(const QString &id) const;

    // Fetches the state. Never throws: refusals and failures go to error.
    QCoro::Task<void> load();
    // Sends one change and reloads after its success. The decoded reply, or
    // none when nothing was sent (busy, offline, cached, a body JSON cannot
    // carry) or the change failed; the reason is then in error. `key` is the
    // one a form's own ticket gave the change; without one the model's
    // ticket gives it.
    QCoro::Task<std::optional<JSONValue>> perform(Record body, QString key = {});

    // For QML: starts load.
    Q_INVOKABLE void reload();

    // GET "/api/commercial?<query>" for the member's company: the body, or
    // none when it failed (the reason in error), was cancelled, the model
    // went away, or it arrived after a company switch or for a member who no
    // longer manages commercial data (dropped without a word).
    QCoro::Task<std::optional<QByteArray>> fetchExport(QString query);

    // The signed-in member's company, when the member may see commercial data.
    std::optional<QString> permittedCompany() const;
    // The signed-in member's company id, none when signed out.
    std::optional<QString> currentCompany() const;

signals:
    void stateChanged();
    void noticeChanged();
    // A load finished (applied, refused or failed).
    void loaded();

private:
    void setState(const JSONValue &state);
    void setNotice(const QString &notice);

    JSONValue m_state = QJsonObject();
    QString m_notice;
    std::optional<QString> m_companyID;
    // Kept here rather than the base's ticket: it is replaced after every
    // confirmed change and every company change (see requestKey).
    MutationTicket m_ticket;
};

struct RequestHeaders;
// The headers of a commercial request: "X-Company-ID" when a company is
// given; a change adds its content type and "Idempotency-Key".
RequestHeaders companyHeaders(const std::optional<QString> &company);
RequestHeaders changeHeaders(const std::optional<QString> &company, const QString &key);
