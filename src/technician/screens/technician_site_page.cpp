/*
 * Drives the page of the selected site: its alerts, sign-in checks, training, documents, other
 * safety records, and a PDF preview. A change in the workspace, in busy or in a tick runs
 * updateRows(), which rebuilds all five row models from the site detail, and does so only while
 * that detail belongs to the selected site. Commands go through the base's sendFieldCommand() and
 * need a connection, an idle screen and a matching detail. Opening a file takes its own path, with
 * a guard instead of an action, so that requests may overlap.
 */
#include "technician/screens/technician_site_page.h"

#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "foundation/model/tarvel_error.h"
#include "technician/screens/technician_rules.h"
#include "technician/store/technician_workspace.h"

#include <QPointer>

namespace {

QString text(const Record &record, const char *key) { return json::text(record.value(QLatin1String(key))); }

QList<Record> listIn(const Record &object, const char *key)
{
    return technician::listOf(object.value(QLatin1String(key)));
}

QString openLabel(const QString &fileName) { return QStringLiteral("Open ") + fileName; }

// The categories whose records workers expect a published version of.
const QStringList versionedCategories{QStringLiteral("Induction"),    QStringLiteral("SWMS"),
                                      QStringLiteral("Pre-start"),    QStringLiteral("Toolbox talk"),
                                      QStringLiteral("Safety data sheet"), QStringLiteral("Insurance")};

} // namespace

namespace technician {

QString pendingItemText(const Record &check)
{
    // The inner join uses a colon, the outer one the default separator: kind "Training", name
    // "White card" and reason "Expired" give "Training · White card: Expired".
    return joinShown({text(check, "kind"), joinShown({text(check, "name"), text(check, "reason")}, QStringLiteral(": "))});
}

bool requiresWorkerChecks(const JSONValue &value)
{
    // The flag may arrive as a boolean, a number or a text. True, 1, "1" and "1.0" require the
    // checks; 2, "yes", "true", null and a missing value do not.
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() == 1;
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().toDouble(&ok);
        return ok && number == 1;
    }
    return false;
}

QList<Record> unlinkedSafety(const Record &detail)
{
    // The safety record ids that training, documents or permits already refer to. Those records
    // are shown in their own lists, so leaving them out here keeps them from appearing twice.
    QSet<QString> linked;
    for (const char *list : {"training", "documents", "permits"})
        for (const Record &item : listIn(detail, list))
            linked.insert(text(item, "safety_record_id"));
    QList<Record> records;
    for (const Record &record : listIn(detail, "safety"))
        if (!linked.contains(text(record, "id")))
            records.append(record);
    return records;
}

} // namespace technician

TechnicianSiteController::TechnicianSiteController(QObject *parent)
    : TechnicianScreen(parent)
    , m_alerts(new RowModel({"key", "alertID", "title", "message", "read"}, this))
    , m_checks(new RowModel({"key", "line"}, this))
    , m_training(new RowModel({"key", "itemID", "title", "caption", "details", "reviewDue", "newerVersion", "fileID",
                               "fileName", "openLabel", "confirmed", "statement", "ticked", "confirmLabel",
                               "confirmEnabled"},
                              this))
    , m_documents(new RowModel({"key", "title", "caption", "reviewDue", "details", "fileID", "fileName", "openLabel"},
                               this))
    , m_other(new RowModel({"key", "name", "caption", "unpublished", "details", "files"}, this))
{
    // Each training row stores its own confirmEnabled, which depends on busy, so the rows have to
    // be rebuilt whenever busy changes and not only when the workspace does.
    connect(this, &ScreenController::busyChanged, this, &TechnicianSiteController::updateRows);
}

QString TechnicianSiteController::selectedSite() const
{
    return workspace() ? workspace()->selectedSite() : QString();
}

QString TechnicianSiteController::workspaceError() const
{
    return workspace() ? workspace()->message() : QString();
}

QJsonObject TechnicianSiteController::detail() const
{
    // An empty object stands for "no detail", so callers can look up fields without checking the
    // workspace first.
    if (!workspace() || !workspace()->siteData())
        return {};
    return workspace()->siteData()->toObject();
}

bool TechnicianSiteController::hasDetail() const
{
    const QString site = selectedSite();
    // The loaded detail can belong to a site other than the selected one, so the ids are compared.
    // The empty check comes first, because an empty selection would otherwise equal the empty id
    // of a missing detail.
    return !site.isEmpty() && json::text(json::lookup(detail().value(QStringLiteral("site")), QStringLiteral("id"))) == site;
}

bool TechnicianSiteController::signedIn() const
{
    const QString site = selectedSite();
    if (site.isEmpty() || !workspace())
        return false;
    // Presence comes from the profile's "active" entries, not from the site detail, so it can be
    // told before the detail is there.
    for (const Record &entry : technician::listOf(json::lookup(workspace()->profileValue(), QStringLiteral("active"))))
        if (text(entry, "project_id") == site)
            return true;
    return false;
}

QString TechnicianSiteController::presenceText() const
{
    return signedIn() ? QStringLiteral("You are recorded as on site.")
                      : QStringLiteral("You are not currently signed in at this site.");
}

QString TechnicianSiteController::attendanceLabel() const
{
    return signedIn() ? QStringLiteral("Sign out of site") : QStringLiteral("Sign in to site");
}

bool TechnicianSiteController::commandsEnabled() const
{
    // Being offline disables the commands of this page altogether, even though the workspace is
    // able to queue commands.
    return !busy() && workspace() && workspace()->online();
}

QString TechnicianSiteController::checksNote() const
{
    // The setting changes only this wording; signInOrOut() does not look at the checks.
    return technician::requiresWorkerChecks(detail().value(QStringLiteral("require_worker_checks")))
        ? QStringLiteral("Complete all configured checks before signing in.")
        : QStringLiteral("These are recorded checks and do not automatically prevent sign-in.");
}

void TechnicianSiteController::setConfirmation(const QString &itemID, bool ticked)
{
    // A repeated tick or untick ends here and saves a rebuild of all the rows.
    if (ticked == m_confirmations.contains(itemID))
        return;
    if (ticked)
        m_confirmations.insert(itemID);
    else
        m_confirmations.remove(itemID);
    // The tick is copied into the training row as `ticked` and decides confirmEnabled, so the
    // models must follow the set.
    updateRows();
}

QJsonObject TechnicianSiteController::attendanceRecord() const
{
    // The action is the opposite of the present state: a worker on site sends "out", anyone else
    // "in". It uses the same signedIn() as the button's label, so the two agree.
    return {{QStringLiteral("action"), signedIn() ? QStringLiteral("out") : QStringLiteral("in")},
            {QStringLiteral("project_id"), selectedSite()}};
}

QJsonObject TechnicianSiteController::alertRecord(const QString &alertID) const
{
    return {{QStringLiteral("project_id"), selectedSite()},
            {QStringLiteral("alert_id"), alertID},
            {QStringLiteral("confirmed"), true}};
}

QJsonObject TechnicianSiteController::confirmationRecord(const QString &itemID) const
{
    return {{QStringLiteral("project_id"), selectedSite()},
            {QStringLiteral("publication_id"), itemID},
            {QStringLiteral("confirmed"), true}};
}

void TechnicianSiteController::choose(const QString &siteID)
{
    // Only the workspace holds the selection. This page learns of the new site through the
    // workspace's signals, like any other screen.
    if (workspace())
        workspace()->selectSite(siteID);
}

QCoro::Task<> TechnicianSiteController::signInOrOut()
{
    // The record is built at the moment of the call, so a profile change during sending does not
    // turn a sign-in into a sign-out.
    return sendFieldCommand(commandsEnabled() && hasDetail(), QStringLiteral("attendance"), attendanceRecord());
}

QCoro::Task<> TechnicianSiteController::acknowledgeAlert(QString alertID)
{
    return sendFieldCommand(commandsEnabled() && hasDetail(), QStringLiteral("acknowledge_alert"),
                            alertRecord(alertID));
}

QCoro::Task<> TechnicianSiteController::confirmItem(QString itemID)
{
    // The tick is checked here as well as in the row's confirmEnabled, because the record states
    // "confirmed" as true regardless of the set.
    return sendFieldCommand(commandsEnabled() && hasDetail() && m_confirmations.contains(itemID),
                            QStringLiteral("acknowledge"), confirmationRecord(itemID));
}

// Open requests may overlap (they stay enabled while busy): the one that ends
// last decides the preview, the error and busy.
QCoro::Task<> TechnicianSiteController::fetchPreview(QString reference, QString name)
{
    if (!workspace())
        co_return;
    // The controller can be destroyed while the file is being fetched, so the coroutine needs a
    // pointer that becomes null then. The guard answers a different question: whether the screen
    // has moved on although the object still exists.
    QPointer<TechnicianSiteController> self(this);
    const ScreenGuard guard = this->guard();
    setBusy(true);
    setError(QString());
    std::optional<QString> failed;
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await workspace()->fetchFile(reference);
    } catch (const std::exception &failure) {
        // An empty text marks a cancelled fetch, which ends without an error; any other failure
        // keeps its sentence. The result is only stored here, since the controller must be checked
        // before it is touched.
        failed = dynamic_cast<const CancelledError *>(&failure) ? QString() : errorText(failure);
    }
    // This has to come before any use of a member, busy included.
    if (!self)
        co_return;
    // A stale request changes neither the preview nor the error.
    if (!guard.stale()) {
        if (bytes) {
            m_pdf = PDFPreview::make(name, *bytes);
            emit pdfChanged();
        } else if (failed && !failed->isEmpty()) {
            setError(*failed);
        }
    }
    // Runs for stale requests too; otherwise busy would stay set after a fetch whose result is
    // dropped.
    setBusy(false);
}

void TechnicianSiteController::closePreview()
{
    // Closing twice announces nothing the second time.
    if (!m_pdf.isValid())
        return;
    m_pdf = PDFPreview();
    emit pdfChanged();
}

void TechnicianSiteController::workspaceUpdated() { updateRows(); }

void TechnicianSiteController::updateRows()
{
    const bool shown = hasDetail();
    // When the detail is missing or belongs to another site, an empty record takes its place.
    // Every list below then comes out empty, so the former site's rows do not stay under the new
    // selection.
    const Record site = shown ? detail() : Record();
    const bool enabled = commandsEnabled();

    QList<QVariantMap> alerts;
    for (const Record &alert : listIn(site, "alerts"))
        alerts.append({{QStringLiteral("key"), recordID(alert)},
                       {QStringLiteral("alertID"), text(alert, "id")},
                       {QStringLiteral("title"), text(alert, "title")},
                       {QStringLiteral("message"), text(alert, "message")},
                       {QStringLiteral("read"), !text(alert, "acknowledged_at").isEmpty()}});
    m_alerts->setRows(alerts);

    QList<QVariantMap> checks;
    const JSONValue readiness = site.value(QStringLiteral("readiness"));
    // Checks are keyed by position: the size is read before the append, giving "0", "1", "2". A
    // key therefore names a place in the list, not a particular check.
    for (const Record &check : technician::listOf(json::lookup(readiness, QStringLiteral("checks"))))
        checks.append({{QStringLiteral("key"), QString::number(checks.size())},
                       {QStringLiteral("line"), technician::pendingItemText(check)}});
    m_checks->setRows(checks);

    QList<QVariantMap> training;
    for (const Record &item : listIn(site, "training")) {
        const QString id = text(item, "id");
        // The presence of an acknowledgement time is what counts as confirmed; its value is not
        // read.
        const bool confirmed = !text(item, "acknowledged_at").isEmpty();
        const bool ticked = m_confirmations.contains(id);
        // newerVersion needs both facts: with no acknowledgement of this version and
        // previous_acknowledged at 1 it is true, and once this version is confirmed it turns
        // false. confirmEnabled joins the page-wide state with this item's own tick.
        training.append({
            {QStringLiteral("key"), recordID(item)},
            {QStringLiteral("itemID"), id},
            {QStringLiteral("title"), text(item, "title")},
            {QStringLiteral("caption"), joinShown({text(item, "category"), phraseShown(QStringLiteral("Version "), text(item, "version")),
                                                   QStringLiteral("Review ") + displayDate(text(item, "review_date"))})},
            {QStringLiteral("details"), text(item, "details")},
            {QStringLiteral("reviewDue"), text(item, "review_due") == QLatin1String("Yes")},
            {QStringLiteral("newerVersion"), !confirmed && fieldNumber(item, QStringLiteral("previous_acknowledged")) == 1},
            {QStringLiteral("fileID"), text(item, "file_id")},
            {QStringLiteral("fileName"), text(item, "file_name")},
            {QStringLiteral("openLabel"), openLabel(text(item, "file_name"))},
            {QStringLiteral("confirmed"), confirmed},
            {QStringLiteral("statement"), text(item, "statement")},
            {QStringLiteral("ticked"), ticked},
            {QStringLiteral("confirmLabel"), QStringLiteral("Confirm version ") + text(item, "version")},
            {QStringLiteral("confirmEnabled"), enabled && ticked},
        });
    }
    m_training->setRows(training);

    QList<QVariantMap> documents;
    // Documents and permits share one model, so the list name goes into the key: a document and a
    // permit that both have the id 7 become "documents:7" and "permits:7" and stay distinct.
    for (const char *list : {"documents", "permits"})
        for (const Record &document : listIn(site, list))
            documents.append({
                {QStringLiteral("key"), QString::fromLatin1(list) + QLatin1Char(':') + recordID(document)},
                {QStringLiteral("title"), text(document, "title")},
                {QStringLiteral("caption"), QStringLiteral("Review ") + displayDate(text(document, "review_date"))},
                {QStringLiteral("reviewDue"), text(document, "review_due") == QLatin1String("Yes")},
                {QStringLiteral("details"), text(document, "details")},
                {QStringLiteral("fileID"), text(document, "file_id")},
                {QStringLiteral("fileName"), text(document, "file_name")},
                {QStringLiteral("openLabel"), openLabel(text(document, "file_name"))},
            });
    m_documents->setRows(documents);

    QList<QVariantMap> other;
    const QList<Record> files = listIn(site, "files");
    for (const Record &record : technician::unlinkedSafety(site)) {
        const QString id = text(record, "id");
        QVariantList buttons;
        // Files point to their record, not the other way round, so all of the site's files are
        // searched for each record. A record may end up with several buttons or with none.
        for (const Record &file : files)
            if (text(file, "safety_record_id") == id)
                buttons.append(QVariantMap{{QStringLiteral("fileID"), text(file, "id")},
                                           {QStringLiteral("fileName"), text(file, "filename")},
                                           {QStringLiteral("openLabel"), openLabel(text(file, "filename"))}});
        const QString category = text(record, "category");
        // Only records without a linked training item, document or permit get this far, so for
        // `unpublished` it is enough that the category is one of those expected to have a
        // published version.
        other.append({
            {QStringLiteral("key"), recordID(record)},
            {QStringLiteral("name"), text(record, "name")},
            {QStringLiteral("caption"), joinShown({category, text(record, "status"),
                                                       QStringLiteral("Review ") + displayDate(text(record, "due_date"))})},
            {QStringLiteral("unpublished"), versionedCategories.contains(category)},
            {QStringLiteral("details"), text(record, "details")},
            {QStringLiteral("files"), buttons},
        });
    }
    m_other->setRows(other);
    // Emitted once, after all five models are filled, so a listener never reads a mix of former
    // and new lists.
    emit rowsChanged();
}
