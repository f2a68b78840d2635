#pragma once

#include "foundation/model/json.h"

#include "commercial/commercial_model.h"
#include "commercial/commercial_texts.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

Q_MOC_INCLUDE("commercial/commercial_model.h")


// The payment provider's addresses. The setup address the service returns is
// opened only when it is an HTTPS address on a subdomain of this domain.
inline const QString paymentProviderDomain = QStringLiteral("stripe.com");
inline const QUrl paymentProviderDashboard = QUrl(QStringLiteral("https://dashboard.stripe.com/"));

// Whether the text is an address the application may open as the provider's
// setup page: it parses, its scheme is written exactly "https", and its host
// (compared without case) ends with "." followed by `domain`. The bare domain,
// look-alike hosts ("evilstripe.com", "stripe.com.example"), other schemes
// and an upper-case scheme are refused.
bool isProviderSetupAddress(const QString &text, const QString &domain = paymentProviderDomain);

// A day count typed in the invoicing settings: the whole text (trimmed of
// white space at either end) as a whole number of days written in ASCII
// digits, at most `maximumDayCountDigits` of them; `fallback` for an empty
// text; none for anything else (a sign, a fraction, an exponent, hexadecimal).
inline constexpr int maximumDayCountDigits = 5;
std::optional<double> readDayCount(const QString &text, double fallback);

// The invoicing settings screen: the working copy of the company's invoicing
// profile, its save, the logo, the payment provider's connection and the fee
// statement. Changes go through the shared CommercialModel.
class CommercialSettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CommercialModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(CommercialSettingsTexts fieldTexts READ fieldTexts NOTIFY fieldsChanged)
    Q_PROPERTY(bool gstRegistered READ gstRegistered NOTIFY fieldsChanged)
    Q_PROPERTY(bool gstConfirmed READ gstConfirmed NOTIFY fieldsChanged)
    Q_PROPERTY(bool hasLogo READ hasLogo NOTIFY fieldsChanged)
    // Why the last logo chosen was refused, shown beside its button; empty
    // once a logo is taken or removed, and when the profile is loaded again.
    Q_PROPERTY(QString logoError READ logoError NOTIFY logoErrorChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(bool accepted READ accepted WRITE setAccepted NOTIFY acceptedChanged)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY permissionChanged)
    Q_PROPERTY(bool managesPayments READ managesPayments NOTIFY permissionChanged)
    Q_PROPERTY(QString connectionStatus READ connectionStatus NOTIFY stateChanged)
    Q_PROPERTY(QStringList requirements READ requirements NOTIFY stateChanged)
    Q_PROPERTY(QUrl exportURL READ exportURL NOTIFY exportChanged)
    Q_PROPERTY(QUrl dashboardURL READ dashboardURL CONSTANT)

public:
    explicit CommercialSettingsController(QObject *parent = nullptr);
    ~CommercialSettingsController() override;

    CommercialModel *model() const { return m_model; }
    void setModel(CommercialModel *model);

    const Record &fields() const { return m_fields; }
    CommercialSettingsTexts fieldTexts() const;
    bool gstRegistered() const;
    bool gstConfirmed() const;
    bool hasLogo() const;
    QString logoError() const { return m_logoError; }
    QString version() const { return m_version; }
    bool accepted() const { return m_accepted; }
    void setAccepted(bool accepted);
    // A member signed in as admin or manager, "can_write" true, online, not busy.
    bool canEdit() const;
    // The signed-in member is an admin or manager.
    bool managesPayments() const;
    QString connectionStatus() const;
    QStringList requirements() const;
    QUrl exportURL() const { return m_exportURL; }
    QUrl dashboardURL() const { return paymentProviderDashboard; }

    // Fills the working copy and the version from the state; unsaved edits go.
    Q_INVOKABLE void loadProfile();
    // Stores the whole text of a text row as a JSON string.
    Q_INVOKABLE void setFieldText(const QString &key, const QString &text);
    // "Business is registered for GST": also turns the confirmation off.
    Q_INVOKABLE void setGSTRegistered(bool on);
    Q_INVOKABLE void setGSTConfirmed(bool on);
    Q_INVOKABLE void removeLogo();
    // Reads a chosen PNG or JPEG into the working copy as a data URL;
    // refuses files over 300,000 bytes (in `logoError`). Nothing is sent.
    Q_INVOKABLE void importLogo(const QUrl &file);
    // The logo chooser reported a failure (in `logoError`).
    Q_INVOKABLE void reportChooserFailure(const QString &description);
    Q_INVOKABLE void save();
    Q_INVOKABLE void connectProvider();
    Q_INVOKABLE void refreshConnection();
    Q_INVOKABLE void exportFees();
    // Deletes the exported fee statement, if any; a failure to delete is ignored.
    Q_INVOKABLE void removeExport();

    QCoro::Task<bool> saveProfile();
    // The setup address opened, or none.
    QCoro::Task<std::optional<QUrl>> connectTask();
    QCoro::Task<void> exportFeesTask();

    // Opens an address in the browser; tests put a recorder in place.
    using Opener = std::function<void(const QUrl &)>;
    void setOpener(Opener opener) { m_opener = std::move(opener); }

signals:
    void modelChanged();
    void fieldsChanged();
    void logoErrorChanged();
    void versionChanged();
    void acceptedChanged();
    void permissionChanged();
    void stateChanged();
    void exportChanged();
    // The fee statement is ready to be offered in the share sheet.
    void shareRequested(const QUrl &file);

private:
    void setFields(const Record &fields);
    void setVersion(const QString &version);
    void setLogoError(const QString &error);
    void setExportURL(const QUrl &url);

    QPointer<CommercialModel> m_model;
    Record m_fields;
    QString m_logoError;
    QString m_version;
    bool m_accepted = false;
    QUrl m_exportURL;
    Opener m_opener;
    QList<QMetaObject::Connection> m_modelConnections;
};
