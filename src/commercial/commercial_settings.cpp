/*
 * Runs the commercial settings form: it edits a copy of the profile held in the shared model's
 * state, sends it back as one change, and handles the logo, the payment connection and the fee
 * export. setModel fills the copy through loadProfile, the setters change it, and saveProfile
 * sends it with the version last taken from the state. Requests are coroutines that go through the
 * model; those that use the controller after a wait watch it with a QPointer. Logo refusals stay
 * in the controller's own error, while refused day counts and failed exports go to the model's.
 */
#include "commercial/commercial_settings.h"

#include "commercial/commercial_model.h"
#include "commercial/commercial_record.h"
#include "foundation/model/export_files.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/transport/api_client.h"
#include "ui/connections.h"
#include "workspace/workspace.h"
#include "foundation/storage/private_files.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>

namespace {

// Counts the bytes of the file itself; as base64 in the profile, 300000 bytes become 400000
// characters.
constexpr qint64 largestLogoBytes = 300000;

const QString logoKey = QStringLiteral("logo");
const QString registeredKey = QStringLiteral("gst_registered");
const QString confirmedKey = QStringLiteral("gst_confirmed");

// Only the JSON value true is on; the text "true" or the number 1 reads as off.
bool isOn(const Record &fields, const QString &key)
{
    const JSONValue value = fields.value(key);
    return value.isBool() && value.toBool();
}

} // namespace

bool isProviderSetupAddress(const QString &text, const QString &domain)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !text.startsWith(QLatin1String("https:")) || url.scheme() != QLatin1String("https"))
        return false;
    const QString host = url.host().toLower();
    const QString suffix = QLatin1Char('.') + domain.toLower();
    return !host.isEmpty() && host.size() > suffix.size() && host.endsWith(suffix);
}

// Blank text means the fallback, whereas unreadable text gives none, so the caller can tell the
// two apart: "" gives the fallback, " 14 " gives 14, and "-1", "1.5" or "2 weeks" give none.
std::optional<double> readDayCount(const QString &text, double fallback)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    // The length is limited before the loop because the digits are accumulated in an int; leading
    // zeros count towards it.
    if (trimmed.size() > maximumDayCountDigits)
        return std::nullopt;
    int days = 0;
    // Only ASCII digits pass, since the arithmetic below subtracts the code of '0'; QChar::isDigit
    // would let through digits of other scripts.
    for (const QChar digit : trimmed) {
        if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
            return std::nullopt;
        days = days * 10 + (digit.unicode() - '0');
    }
    return days;
}

CommercialSettingsController::CommercialSettingsController(QObject *parent)
    : QObject(parent)
    , m_opener([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
}

CommercialSettingsController::~CommercialSettingsController()
{
    removeExport();
}

// Also accepts null, which leaves the form with empty fields and an empty version. The old model's
// connections are dropped before the new ones are stored, so that its signals no longer reach this
// form.
void CommercialSettingsController::setModel(CommercialModel *model)
{
    if (m_model == model)
        return;
    dropConnections(m_modelConnections);
    m_model = model;
    if (model) {
        // These only pass signals on and none of them refills the fields, so a reload of the state
        // doesn't overwrite what the user has typed.
        m_modelConnections = {
            connect(model, &CommercialModel::stateChanged, this, &CommercialSettingsController::stateChanged),
            connect(model, &CommercialModel::stateChanged, this, &CommercialSettingsController::permissionChanged),
            connect(model, &CommercialModel::busyChanged, this, &CommercialSettingsController::permissionChanged),
            connect(model, &CommercialModel::workspaceChanged, this, &CommercialSettingsController::permissionChanged),
        };
        if (Workspace *workspace = model->workspace()) {
            m_modelConnections.append(
                connect(workspace, &Workspace::onlineChanged, this, &CommercialSettingsController::permissionChanged));
            m_modelConnections.append(
                connect(workspace, &Workspace::userChanged, this, &CommercialSettingsController::permissionChanged));
        }
    }
    emit modelChanged();
    emit stateChanged();
    emit permissionChanged();
    loadProfile();
}

CommercialSettingsTexts CommercialSettingsController::fieldTexts() const
{
    return textsOf<CommercialSettingsTexts>(m_fields);
}

bool CommercialSettingsController::gstRegistered() const
{
    return isOn(m_fields, registeredKey);
}

bool CommercialSettingsController::gstConfirmed() const
{
    return isOn(m_fields, confirmedKey);
}

bool CommercialSettingsController::hasLogo() const
{
    return !fieldText(m_fields, logoKey).isEmpty();
}

void CommercialSettingsController::setAccepted(bool accepted)
{
    if (m_accepted == accepted)
        return;
    m_accepted = accepted;
    emit acceptedChanged();
}

bool CommercialSettingsController::managesPayments() const
{
    return m_model && m_model->permittedCompany().has_value();
}

// managesPayments comes first because it also rules out a null model, which the later terms
// dereference. The result depends on the model's state, its busy flag and the workspace, hence the
// several sources of permissionChanged in setModel.
bool CommercialSettingsController::canEdit() const
{
    return managesPayments() && m_model->canWrite() && m_model->workspace()->online() && !m_model->busy();
}

QString CommercialSettingsController::connectionStatus() const
{
    const QString status = m_model ? json::text(json::lookup(json::lookup(m_model->state(), QStringLiteral("connection")),
                                                             QStringLiteral("status")))
                                   : QString();
    return status.isEmpty() ? QStringLiteral("Not connected") : status;
}

QStringList CommercialSettingsController::requirements() const
{
    QStringList result;
    if (!m_model)
        return result;
    const JSONValue list = json::lookup(json::lookup(m_model->state(), QStringLiteral("connection")),
                                        QStringLiteral("requirements"));
    for (const QJsonValue &element : list.toArray())
        result.append(json::text(element));
    return result;
}

void CommercialSettingsController::setFields(const Record &fields)
{
    if (m_fields == fields)
        return;
    m_fields = fields;
    emit fieldsChanged();
}

void CommercialSettingsController::setVersion(const QString &version)
{
    if (m_version == version)
        return;
    m_version = version;
    emit versionChanged();
}

void CommercialSettingsController::setExportURL(const QUrl &url)
{
    if (m_exportURL == url)
        return;
    m_exportURL = url;
    emit exportChanged();
}

// Replaces the whole form, unsaved edits included. Fields and version are taken from the same
// state, so that the version sent with a save belongs to the profile that was edited.
void CommercialSettingsController::loadProfile()
{
    const JSONValue state = m_model ? m_model->state() : JSONValue();
    const JSONValue profile = json::lookup(state, QStringLiteral("profile"));
    setFields(profile.isObject() ? profile.toObject() : Record());
    setVersion(json::text(json::lookup(state, QStringLiteral("profile_version"))));
    setLogoError({});
}

void CommercialSettingsController::setLogoError(const QString &error)
{
    if (m_logoError == error)
        return;
    m_logoError = error;
    emit logoErrorChanged();
}

// Edits a copy and hands it to setFields, which compares it with the current fields; changing
// m_fields in place would hide the difference and fieldsChanged would not be sent.
void CommercialSettingsController::setFieldText(const QString &key, const QString &text)
{
    Record fields = m_fields;
    fields.insert(key, text);
    setFields(fields);
}

void CommercialSettingsController::setGSTRegistered(bool on)
{
    Record fields = m_fields;
    fields.insert(registeredKey, on);
    // A confirmation holds only for the registration it was given for, so setting the registration
    // clears it and the user has to confirm again.
    fields.insert(confirmedKey, false);
    setFields(fields);
}

void CommercialSettingsController::setGSTConfirmed(bool on)
{
    Record fields = m_fields;
    fields.insert(confirmedKey, on);
    setFields(fields);
}

// Keeps the key with an empty text rather than taking it out, so the next save sends the logo as
// empty instead of leaving it unmentioned.
void CommercialSettingsController::removeLogo()
{
    setLogoError({});
    setFieldText(logoKey, QString());
}

void CommercialSettingsController::reportChooserFailure(const QString &description)
{
    setLogoError(description);
}

// A refused file leaves the current logo in place and sets only the logo error. The new logo goes
// into the form's fields as a data URL and reaches the server with the next saveProfile.
void CommercialSettingsController::importLogo(const QUrl &file)
{
    if (!m_model)
        return;
    // An address that is not a local file gives an empty path and so ends in the refusal for a
    // missing file.
    const QString path = file.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists()) {
        setLogoError(QStringLiteral("The file couldn’t be opened because it doesn’t exist."));
        return;
    }
    // Checked before reading, so an oversized file is refused by its metadata; exactly 300000
    // bytes still pass.
    if (info.size() > largestLogoBytes) {
        setLogoError(QStringLiteral("Choose a logo under 300 KB."));
        return;
    }
    QByteArray bytes;
    try {
        bytes = readChosenFile(path, largestLogoBytes);
    } catch (const std::exception &failure) {
        setLogoError(errorText(failure));
        return;
    }
    // The size is checked again on what was read: the file may have grown.
    if (bytes.size() > largestLogoBytes) {
        setLogoError(QStringLiteral("Choose a logo under 300 KB."));
        return;
    }
    setLogoError({});
    // The type follows the suffix alone, in either case: "Logo.PNG" gives png and every other
    // suffix gives jpeg.
    const QString type = info.suffix().toLower() == QLatin1String("png") ? QStringLiteral("png") : QStringLiteral("jpeg");
    setFieldText(logoKey, QStringLiteral("data:image/") + type + QStringLiteral(";base64,")
                              + QString::fromLatin1(bytes.toBase64()));
}

// True only after a confirmed change. The first unreadable day count stops the save before
// anything is sent.
QCoro::Task<bool> CommercialSettingsController::saveProfile()
{
    if (!m_model)
        co_return false;
    QPointer<CommercialSettingsController> self(this);
    QPointer<CommercialModel> model(m_model);
    // The counts become numbers in this copy only; the form keeps the text as typed, even when the
    // save is refused.
    Record data = m_fields;
    struct DayCount {
        QString key;
        double fallback;
        QString refusal;
    };
    const DayCount counts[] = {
        {QStringLiteral("quote_days"), 30, QStringLiteral("Enter the quote validity as a whole number of days.")},
        {QStringLiteral("invoice_days"), 14, QStringLiteral("Enter the invoice terms as a whole number of days.")},
    };
    for (const DayCount &count : counts) {
        const std::optional<double> days = readDayCount(fieldText(data, count.key), count.fallback);
        if (!days) {
            // Unreadable counts are refused, never replaced by the defaults.
            model->reportError(count.refusal);
            co_return false;
        }
        data.insert(count.key, *days);
    }
    const Record body{{QStringLiteral("action"), QStringLiteral("settings")},
                      {QStringLiteral("data"), data},
                      {QStringLiteral("expected_updated_at"), m_version}};
    const std::optional<JSONValue> reply = co_await model->perform(body);
    // Either object may have been destroyed during the wait, so both are checked before any member
    // is touched.
    if (!self || !model || !reply)
        co_return false;
    // The model reloads after a successful change, so its state supplies the new version; with the
    // old one, the next save would send an outdated "expected_updated_at".
    setVersion(json::text(json::lookup(model->state(), QStringLiteral("profile_version"))));
    co_return true;
}

void CommercialSettingsController::save()
{
    // The pointer is passed as an argument, not captured: arguments are copied into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    [](CommercialSettingsController *settings) -> QCoro::Task<void> { co_await settings->saveProfile(); }(this);
}

// Gives the opened address, or none when the change failed or the reply's "url" doesn't pass
// isProviderSetupAddress; such an address is never handed to the opener.
QCoro::Task<std::optional<QUrl>> CommercialSettingsController::connectTask()
{
    if (!m_model)
        co_return std::nullopt;
    QPointer<CommercialSettingsController> self(this);
    const Record body{{QStringLiteral("action"), QStringLiteral("connect")},
                      {QStringLiteral("data"), Record{{QStringLiteral("accept_fee"), m_accepted}}}};
    const std::optional<JSONValue> reply = co_await m_model->perform(body);
    if (!self || !reply)
        co_return std::nullopt;
    const QString address = json::text(json::lookup(*reply, QStringLiteral("url")));
    if (!isProviderSetupAddress(address))
        co_return std::nullopt;
    const QUrl url(address);
    m_opener(url);
    co_return url;
}

void CommercialSettingsController::connectProvider()
{
    [](CommercialSettingsController *settings) -> QCoro::Task<void> { co_await settings->connectTask(); }(this);
}

// The reply itself is not used: the new connection status arrives through the model's reload and
// its stateChanged.
void CommercialSettingsController::refreshConnection()
{
    if (!m_model)
        return;
    const Record body{{QStringLiteral("action"), QStringLiteral("refresh_connection")}, {QStringLiteral("data"), Record()}};
    [](QPointer<CommercialModel> model, Record body) -> QCoro::Task<void> {
        co_await model->perform(body);
    }(m_model, body);
}

// The new file is written before the old one is removed, so a failed write leaves the previous
// export and its address as they were. The address is set before shareRequested, so receivers
// already find it in place.
QCoro::Task<void> CommercialSettingsController::exportFeesTask()
{
    if (!m_model)
        co_return;
    QPointer<CommercialSettingsController> self(this);
    QPointer<CommercialModel> model(m_model);
    const std::optional<QByteArray> body = co_await model->fetchExport(QStringLiteral("fees=csv"));
    if (!body || !self || !model)
        co_return;
    try {
        const QUrl file = writeExportFile(*body, QStringLiteral("csv"));
        removeExport();
        setExportURL(file);
        emit shareRequested(file);
    } catch (const std::exception &error) {
        model->reportError(errorText(error));
    }
}

void CommercialSettingsController::exportFees()
{
    [](CommercialSettingsController *settings) -> QCoro::Task<void> { co_await settings->exportFeesTask(); }(this);
}

void CommercialSettingsController::removeExport()
{
    if (removeExportFile(m_exportURL))
        emit exportChanged();
}
