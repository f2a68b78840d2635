/*
 * Shows the SWMS, the documents and the device drafts of a site as rows, opens their files and
 * sends a technician's confirmations. One mode flag decides the source: a manager reads a reply
 * loaded through the company workspace, a technician reads the profile and offline packet of the
 * technician workspace. Changes in either workspace, in the busy or done state or in a switch lead
 * to rebuild, which computes the rows afresh. Actions get a row number and look it up again in the
 * same filtered lists, so rows and lists must keep the same order. Confirming needs the switch
 * turned on first; its instant is then kept for repeated attempts.
 */
#include "technician/field/field_safety.h"

#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/transport/api_client.h"
#include "foundation/transport/query.h"
#include "technician/store/technician_workspace.h"
#include "technician/store/worker_rules.h"
#include "ui/followed_store.h"
#include "workspace/workspace.h"

#include <QPointer>

namespace {

const QString fieldWorkPath = QStringLiteral("/api/field-work");

QString text(const Record &record, const char *key) { return json::text(record.value(QLatin1String(key))); }
// Holds for a JSON true alone: a missing key, the number 1 or the text "true" counts as false.
bool isTrue(const Record &record, const char *key) { return record.value(QLatin1String(key)) == QJsonValue(true); }

// The elements of a list as objects: a missing list or one that is not an
// array gives none, an element that is not an object an empty object.
QList<Record> objects(const JSONValue &list)
{
    QList<Record> rows;
    for (const JSONValue &element : list.toArray())
        rows.append(element.toObject());
    return rows;
}

// Cast to QObject first, so that the variant holds the pointer type QML reads as an object.
QVariant modelValue(RowModel *model) { return QVariant::fromValue(static_cast<QObject *>(model)); }

} // namespace

// The role names listed here are the keys that rebuild, swmsRows and documentRows put in their row
// maps, so a role added or renamed must change in both places.
FieldSafetyController::FieldSafetyController(QObject *parent)
    : ScreenController(parent)
    , m_drafts(new RowModel({"key", "label", "swmsId"}, this))
    , m_swms(new RowModel({"key", "swmsId", "heading", "line", "editable", "editLabel", "hasVersion", "readLabel",
                           "currentKey", "sourceKey", "confirmShown", "acknowledged", "confirmId", "confirmed",
                           "confirmEnabled", "confirmLabel", "history"},
                          this))
    , m_documents(new RowModel({"key", "title", "line", "reviewDue", "details", "confirmShown", "confirmId", "confirmed",
                                "confirmEnabled", "confirmLabel", "library", "history", "hasFile", "openLabel",
                                "fileKey"},
                               this))
    , m_pull(new PullRefresh([this] { return loadTask(); }, this))
{
    // Rows hold plain values, not bindings: confirmEnabled is worked out from busy() and done()
    // when a row is built, so a change of either has to build the rows again.
    for (auto signal : {&ScreenController::busyChanged, &ScreenController::doneChanged})
        connect(this, signal, this, &FieldSafetyController::rebuild);
    rebuild();
}

// MARK: inputs

void FieldSafetyController::setManager(bool manager)
{
    if (m_manager == manager)
        return;
    // Set before follow() and rebuild(), since both read the mode from this member.
    m_manager = manager;
    follow();
    emit managerChanged();
    rebuild();
}

TechnicianWorkspace *FieldSafetyController::technician() const { return m_technician; }

void FieldSafetyController::setTechnician(TechnicianWorkspace *technician)
{
    if (!takeStore(this, m_technician, technician))
        return;
    // These are the sources of the technician mode: the profile feeds field(), the selected site
    // site(), the online state downloadEnabled() and the offline packet deviceDrafts(). A null
    // technician is accepted and connects nothing.
    if (technician)
        for (auto signal : {&TechnicianWorkspace::profileChanged, &TechnicianWorkspace::selectedSiteChanged,
                            &TechnicianWorkspace::onlineChanged, &TechnicianWorkspace::offlinePacketChanged})
            connect(technician, signal, this, &FieldSafetyController::rebuild);
    // takeStore followed the new workspace; the mode decides which one counts.
    follow();
    emit technicianChanged();
    rebuild();
}

Workspace *FieldSafetyController::workspace() const { return m_workspace; }

void FieldSafetyController::setWorkspace(Workspace *workspace)
{
    if (!takeStore(this, m_workspace, workspace))
        return;
    // The selected project feeds site() in manager mode and the user's role decides
    // publishShown().
    if (workspace)
        for (auto signal : {&Workspace::selectedProjectChanged, &Workspace::userChanged})
            connect(workspace, signal, this, &FieldSafetyController::rebuild);
    // takeStore followed the new workspace; the mode decides which one counts.
    follow();
    emit workspaceChanged();
    rebuild();
}

// The guards follow the workspace the mode reads.
void FieldSafetyController::follow()
{
    if (m_manager)
        followStore(m_workspace.data());
    else
        followStore(m_technician.data());
}

// MARK: derived values

Record FieldSafetyController::field() const
{
    if (m_manager)
        return m_managerData ? m_managerData->toObject() : Record();
    if (!m_technician || !m_technician->profile())
        return {};
    return json::lookup(*m_technician->profile(), QStringLiteral("field")).toObject();
}

// An empty result means that no site is chosen. The filters below then let the rows of every site
// through, while completeEnabled() turns false.
QString FieldSafetyController::site() const
{
    if (m_manager)
        return m_workspace ? m_workspace->selectedProject() : QString();
    return m_technician ? m_technician->selectedSite() : QString();
}

// Needs both a chosen site and field data that says "writable" with a JSON true.
bool FieldSafetyController::completeEnabled() const
{
    return !site().isEmpty() && isTrue(field(), "writable");
}

bool FieldSafetyController::downloadEnabled() const
{
    return !m_manager && !busy() && m_technician && m_technician->online();
}

// Without a signed-in user there is no role to test, so the answer is false; in technician mode it
// is false whatever the role.
bool FieldSafetyController::publishShown() const
{
    if (!m_manager || !m_workspace || !m_workspace->user())
        return false;
    const QString role = m_workspace->user()->role;
    return role == QLatin1String("admin") || role == QLatin1String("manager");
}

// With a site chosen, an item must name exactly that project, so one without a project is dropped.
// The position in this list is the row number that editSWMS and acknowledgeSWMSTask receive.
QList<Record> FieldSafetyController::siteSWMS() const
{
    const QString chosen = site();
    QList<Record> items;
    for (const Record &item : objects(field().value(QLatin1String("swms"))))
        if (chosen.isEmpty() || text(item, "project_id") == chosen)
            items.append(item);
    return items;
}

// Unlike an SWMS, a document without a project belongs to every site. With "p1" chosen, documents
// of project "", "p1" and "p2" leave the first two. acknowledgePublicationTask takes its row
// number from this list.
QList<Record> FieldSafetyController::siteDocuments() const
{
    const QString chosen = site();
    QList<Record> documents;
    for (const Record &document : objects(field().value(QLatin1String("documents")))) {
        const QString project = text(document, "project_id");
        if (chosen.isEmpty() || project.isEmpty() || project == chosen)
            documents.append(document);
    }
    return documents;
}

// Drafts come from the technician's offline packet, so manager mode has none. Entries whose key
// does not start with "swms:" are passed over, and the order gives the row numbers continueDraft
// receives.
QList<Record> FieldSafetyController::deviceDrafts() const
{
    QList<Record> drafts;
    if (m_manager || !m_technician)
        return drafts;
    const auto &packet = m_technician->offlinePacket();
    if (!packet || !packet->fieldDrafts)
        return drafts;
    const QString chosen = site();
    // The map keeps its keys in plain ascending order.
    for (auto entry = packet->fieldDrafts->cbegin(); entry != packet->fieldDrafts->cend(); ++entry)
        if (entry.key().startsWith(QLatin1String("swms:"))
            && (chosen.isEmpty() || text(entry.value(), "project_id") == chosen))
            drafts.append(entry.value());
    return drafts;
}

// Hands out the history model of a row by its position and creates those still lacking: index 2 on
// an empty pool adds three. The pool does not shrink, so a row keeps the same model object through
// rebuilds and only its contents change. The roles count only when a model is created.
RowModel *FieldSafetyController::historyModel(QList<RowModel *> &pool, qsizetype index, const QByteArrayList &roles)
{
    while (pool.size() <= index)
        pool.append(new RowModel(roles, this));
    return pool.at(index);
}

// Builds a row for each SWMS of the site with a nested history of its versions. The first element
// of "versions" is taken as the current one, so the order in the data matters.
QList<QVariantMap> FieldSafetyController::swmsRows()
{
    QList<QVariantMap> rows;
    const QList<Record> items = siteSWMS();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Record &item = items.at(i);
        const QList<Record> versions = objects(item.value(QLatin1String("versions")));
        // value(0) gives an empty record for an empty list, where at(0) would be out of range. The
        // version id is then empty, and hasVersion and confirmShown are false.
        const Record current = versions.value(0);
        const QString versionID = text(current, "id");
        const bool confirmed = m_confirmations.contains(versionID);

        QList<QVariantMap> history;
        const QList<Record> acknowledgements = objects(item.value(QLatin1String("acknowledgements")));
        // Each version collects the acknowledgements that carry its id, in the order of the data;
        // a version nobody confirmed keeps an empty list.
        for (const Record &version : versions) {
            QStringList lines;
            for (const Record &acknowledgement : acknowledgements)
                if (text(acknowledgement, "version_id") == text(version, "id"))
                    lines.append(joinShown({text(acknowledgement, "worker_name"),
                                            joinShown({QStringLiteral("Confirmed"), text(acknowledgement, "acknowledged_at")},
                                                      QStringLiteral(" "))}));
            history.append({
                {QStringLiteral("key"), recordID(version)},
                {QStringLiteral("label"), joinShown({joinShown({QStringLiteral("Version"), text(version, "version")},
                                                               QStringLiteral(" ")),
                                                     text(version, "author_name")})},
                {QStringLiteral("fileKey"), QStringLiteral("swms:") + text(version, "id")},
                {QStringLiteral("title"), QStringLiteral("SWMS version ") + text(version, "version")},
                {QStringLiteral("confirmations"), lines},
            });
        }
        // The nested model is filled before the row that refers to it is handed over, so a view
        // reading the new row finds the matching history.
        RowModel *historyRows = historyModel(m_swmsHistories, i, {"key", "label", "fileKey", "title", "confirmations"});
        historyRows->setRows(history);

        const bool editable = isTrue(item, "editable");
        // The file keys are a prefix and the current version's id: for "v7" they are "swms:v7" and
        // "source:v7". The heading is the title inside "body", or plain "SWMS" when the item has
        // no body. Only the status "Draft" offers to continue; other statuses offer an amendment.
        rows.append({
            {QStringLiteral("key"), recordID(item)},
            {QStringLiteral("swmsId"), recordID(item)},
            {QStringLiteral("heading"), item.contains(QLatin1String("body"))
                                            ? json::text(json::lookup(item.value(QLatin1String("body")),
                                                                      QStringLiteral("title")))
                                            : QStringLiteral("SWMS")},
            {QStringLiteral("line"), joinShown({text(item, "project_name"), text(item, "status")})},
            {QStringLiteral("editable"), editable},
            {QStringLiteral("editLabel"), text(item, "status") == QLatin1String("Draft")
                                              ? QStringLiteral("Continue SWMS draft")
                                              : QStringLiteral("Create SWMS amendment")},
            {QStringLiteral("hasVersion"), !versions.isEmpty()},
            {QStringLiteral("readLabel"),
             joinShown({QStringLiteral("Read completed SWMS"), phraseShown(QStringLiteral("version "), text(current, "version"))})},
            {QStringLiteral("currentKey"), QStringLiteral("swms:") + versionID},
            {QStringLiteral("sourceKey"), QStringLiteral("source:") + versionID},
            {QStringLiteral("confirmShown"), !m_manager && !versions.isEmpty()},
            {QStringLiteral("acknowledged"), isTrue(item, "acknowledged")},
            {QStringLiteral("confirmId"), versionID},
            {QStringLiteral("confirmed"), confirmed},
            {QStringLiteral("confirmEnabled"), mayAcknowledge(versionID)},
            {QStringLiteral("confirmLabel"), QStringLiteral("Confirm SWMS version ") + text(current, "version")},
            {QStringLiteral("history"), modelValue(historyRows)},
        });
    }
    return rows;
}

// Builds a row for each document of the site. The kind and the mode choose what a row offers:
// library documents show their version history to a manager, published SWMS show the confirm
// switch to a technician.
QList<QVariantMap> FieldSafetyController::documentRows()
{
    // Compared with the review date further down as plain text, which follows the calendar only
    // while both are written in a form that sorts by date, year first.
    const QString today = formatDateKey(currentInstant());
    const QList<Record> history = objects(field().value(QLatin1String("document_history")));
    QList<QVariantMap> rows;
    const QList<Record> documents = siteDocuments();
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const Record &document = documents.at(i);
        const QString id = text(document, "id");
        const QString review = text(document, "review_date");
        const bool library = m_manager && text(document, "kind") == QLatin1String("library");
        // Only a safety document of category SWMS that is not yet acknowledged asks for a
        // confirmation, and only from a technician.
        const bool confirmShown = !m_manager && text(document, "kind") == QLatin1String("safety")
                                  && text(document, "category") == QLatin1String("SWMS")
                                  && !isTrue(document, "acknowledged");
        const bool confirmed = m_confirmations.contains(id);

        // Stays empty for a document that is not shown as a library one. Entries are matched by
        // "document_id", which the versions of one document share, and not by "id".
        QList<QVariantMap> versions;
        if (library)
            for (const Record &entry : history)
                if (text(entry, "document_id") == text(document, "document_id"))
                    versions.append({
                        {QStringLiteral("key"), recordID(entry)},
                        {QStringLiteral("label"),
                         joinShown({joinShown({QStringLiteral("Open version"), text(entry, "version")}, QStringLiteral(" ")),
                                    text(entry, "filename")})},
                        {QStringLiteral("fileKey"), QStringLiteral("library:") + text(entry, "id")},
                        {QStringLiteral("title"), text(entry, "title")},
                    });
        RowModel *historyRows = historyModel(m_documentHistories, i, {"key", "label", "fileKey", "title"});
        // Runs for rows without a history too: the model at this position may still hold the
        // versions of the document that stood here before the rebuild.
        historyRows->setRows(versions);

        // The file key is the document's "ref", the same value acknowledgePublicationTask opens
        // when the device is offline.
        rows.append({
            {QStringLiteral("key"), recordID(document)},
            {QStringLiteral("title"), text(document, "title")},
            {QStringLiteral("line"), joinShown({text(document, "scope"), text(document, "category"),
                                                phraseShown(QStringLiteral("Version "), text(document, "version")),
                                                QStringLiteral("Review ") + displayDate(review)})},
            // Due unless today sorts before the review date: also without one.
            {QStringLiteral("reviewDue"), !(today < review)},
            {QStringLiteral("details"), text(document, "details")},
            {QStringLiteral("confirmShown"), confirmShown},
            {QStringLiteral("confirmId"), id},
            {QStringLiteral("confirmed"), confirmed},
            {QStringLiteral("confirmEnabled"), mayAcknowledge(id)},
            {QStringLiteral("confirmLabel"), QStringLiteral("Confirm published SWMS version ") + text(document, "version")},
            {QStringLiteral("library"), library},
            {QStringLiteral("history"), modelValue(historyRows)},
            {QStringLiteral("hasFile"), !text(document, "filename").isEmpty()},
            {QStringLiteral("openLabel"), QStringLiteral("Open ") + text(document, "title")},
            {QStringLiteral("fileKey"), text(document, "ref")},
        });
    }
    return rows;
}

// Recomputes the three models from the current inputs and emits changed() last, so a reader of the
// derived values finds the models already up to date. Code that alters a private input such as the
// confirmations or the manager's data must call it itself.
void FieldSafetyController::rebuild()
{
    QList<QVariantMap> drafts;
    for (const Record &draft : deviceDrafts())
        drafts.append({
            {QStringLiteral("key"), recordID(draft)},
            {QStringLiteral("label"), joinShown({QStringLiteral("Continue device SWMS"), text(draft, "title")})},
            {QStringLiteral("swmsId"), recordID(draft)},
        });
    m_drafts->setRows(drafts);
    m_swms->setRows(swmsRows());
    m_documents->setRows(documentRows());
    emit changed();
}

// MARK: records

Record FieldSafetyController::swmsAcknowledgement(const Record &item, const JSONValue &version, const QDateTime &at)
{
    // Kept as the JSON value it came as, so a number stays a number. A missing id is sent as null,
    // because an undefined value would drop the key from the object.
    const JSONValue id = version.toObject().value(QLatin1String("id"));
    return {
        {QStringLiteral("project_id"), text(item, "project_id")},
        {QStringLiteral("version_id"), id.isUndefined() ? JSONValue(QJsonValue::Null) : id},
        {QStringLiteral("confirmed"), true},
        {QStringLiteral("captured_at"), at.toUTC().toString(Qt::ISODate)},
    };
}

// Names the publication by its id as text, where the SWMS record names a version. The instant is
// written in UTC: 10:00 at UTC+10 becomes 00:00:00Z of the same day.
Record FieldSafetyController::publicationAcknowledgement(const Record &document, const QDateTime &at)
{
    return {
        {QStringLiteral("project_id"), text(document, "project_id")},
        {QStringLiteral("publication_id"), text(document, "id")},
        {QStringLiteral("confirmed"), true},
        {QStringLiteral("captured_at"), at.toUTC().toString(Qt::ISODate)},
    };
}

// The key is encoded because a character such as "&" or "#" in it would otherwise end the
// parameter.
QString FieldSafetyController::fileRequestPath(const QString &key)
{
    return fieldWorkPath + QStringLiteral("?file=") + encodeQueryValue(key);
}

void FieldSafetyController::setConfirmed(const QString &id, bool on)
{
    // Setting the value it already has must change nothing, as the lines below would throw away
    // the captured instant and with it the identity of a confirmation being retried.
    if (on == m_confirmations.contains(id))
        return;
    if (on)
        m_confirmations.insert(id);
    else
        m_confirmations.remove(id);
    // A switch turned is a new confirmation: its own instant and key.
    m_capture.remove(id);
    // Comes after the set has changed, since actionValues reads the switch from it.
    compareForm();
    rebuild();
}

// Needs the switch on, no run in progress and no earlier success for this id. The rows use it to
// enable the button, and both acknowledge tasks ask again because a row may have changed since it
// was drawn.
bool FieldSafetyController::mayAcknowledge(const QString &id) const
{
    return m_confirmations.contains(id) && !busy() && !done(confirmation(id));
}

// Names the action of one confirmation, so that its done state and key are kept apart from those
// of other ids. actionValues cuts the prefix off again, so the id has to stay at the end.
QString FieldSafetyController::confirmation(const QString &id)
{
    return QStringLiteral("confirm ") + id;
}

QVariant FieldSafetyController::actionValues(const QString &action) const
{
    // A confirmation counts its own switch alone.
    const QString id = action.mid(confirmation({}).size());
    return QVariantList{id, m_confirmations.contains(id)};
}

// The first call for an id stores the current instant and later calls return it, so a retry after
// a failure sends the same "captured_at". Only setConfirmed clears it.
QDateTime FieldSafetyController::capturedAt(const QString &id)
{
    const auto captured = m_capture.constFind(id);
    if (captured != m_capture.cend())
        return *captured;
    return *m_capture.insert(id, currentInstant());
}

// The arguments for opening the SWMS form on a new one, marked by the empty "swmsId".
// continueDraft and editSWMS start from these and add the id and source of their row.
QVariantMap FieldSafetyController::newSWMS() const
{
    return {{QStringLiteral("siteId"), site()}, {QStringLiteral("swmsId"), QString()},
            {QStringLiteral("manager"), m_manager}, {QStringLiteral("field"), field()}};
}

QVariantMap FieldSafetyController::continueDraft(int row) const
{
    QVariantMap arguments = newSWMS();
    const QList<Record> drafts = deviceDrafts();
    // A row that no longer exists, for instance after the drafts changed, falls back to the
    // arguments of a new SWMS.
    if (row < 0 || row >= drafts.size())
        return arguments;
    arguments.insert(QStringLiteral("swmsId"), recordID(drafts.at(row)));
    arguments.insert(QStringLiteral("source"), drafts.at(row));
    return arguments;
}

// Works as continueDraft does, but the row counts in siteSWMS(), and the whole item goes along as
// "source".
QVariantMap FieldSafetyController::editSWMS(int row) const
{
    QVariantMap arguments = newSWMS();
    const QList<Record> items = siteSWMS();
    if (row < 0 || row >= items.size())
        return arguments;
    arguments.insert(QStringLiteral("swmsId"), recordID(items.at(row)));
    arguments.insert(QStringLiteral("source"), items.at(row));
    return arguments;
}

void FieldSafetyController::closePreview()
{
    // Without a preview there is nothing to clear, and previewChanged is not emitted.
    if (!m_preview.isValid())
        return;
    m_preview = PDFPreview();
    emit previewChanged();
}

// MARK: actions

ScreenGuard FieldSafetyController::beginRun()
{
    setError({});
    setBusy(true);
    return guard();
}

// A null failure means success. A cancelled run ends without a message as well.
void FieldSafetyController::endRun(const ScreenGuard &guard, const std::exception *failure)
{
    // A workspace that moved on meanwhile leaves no message.
    if (!guard.stale() && failure && !dynamic_cast<const CancelledError *>(failure))
        setError(errorText(*failure));
    // Outside the condition on purpose: a stale or cancelled run must still release the screen, or
    // it would stay busy.
    setBusy(false);
}

// In technician mode the technician workspace refreshes itself and its signals rebuild the rows;
// an exception from it passes on to the awaiting caller. In manager mode the reply is fetched here
// and failures become the screen's error.
QCoro::Task<void> FieldSafetyController::loadTask()
{
    if (!m_manager) {
        if (m_technician)
            co_await m_technician->refresh();
        co_return;
    }
    if (!m_workspace)
        co_return;
    ScreenGuard guard = this->guard();
    try {
        RequestHeaders headers;
        if (m_workspace->user())
            headers.companyID = m_workspace->user()->company_id;
        const APIReply reply = co_await m_workspace->client()->send(fieldWorkPath, QStringLiteral("GET"), std::nullopt,
                                                                    headers);
        // A reply that arrives after the workspace moved on is dropped, so it cannot replace the
        // data of the current one.
        if (guard.stale())
            co_return;
        // An empty body counts as loaded data without entries. A body that fails to parse throws
        // before the assignment, so the earlier data stays.
        m_managerData = reply.body.isEmpty() ? JSONValue(Record()) : json::parse(reply.body);
        rebuild();
    } catch (const std::exception &failure) {
        if (guard.stale() || dynamic_cast<const CancelledError *>(&failure))
            co_return;
        setError(errorText(failure));
    }
}

// Fetches a file by way of the workspace the mode reads. The key is taken by value because the
// coroutine may resume after the caller's string is gone. A missing workspace is reported as a
// cancellation, which endRun shows no message for.
QCoro::Task<QByteArray> FieldSafetyController::fileBytes(QString key)
{
    if (!m_manager) {
        if (!m_technician)
            throw CancelledError();
        co_return co_await m_technician->openFieldFile(key);
    }
    if (!m_workspace)
        throw CancelledError();
    RequestHeaders headers;
    if (m_workspace->user())
        headers.companyID = m_workspace->user()->company_id;
    const APIReply reply = co_await m_workspace->client()->send(fileRequestPath(key), QStringLiteral("GET"),
                                                                std::nullopt, headers);
    co_return reply.body;
}

QCoro::Task<void> FieldSafetyController::downloadTask()
{
    if (m_manager || !m_technician)
        co_return;
    // The controller may be destroyed while the download is awaited, so its members are touched
    // afterwards only if this pointer is still set.
    QPointer<FieldSafetyController> self(this);
    ScreenGuard guard = beginRun();
    try {
        co_await m_technician->downloadFieldDocuments();
        if (self)
            endRun(guard, nullptr);
    } catch (const std::exception &failure) {
        if (self)
            endRun(guard, &failure);
    }
}

QCoro::Task<void> FieldSafetyController::openFileTask(QString key, QString title)
{
    QPointer<FieldSafetyController> self(this);
    ScreenGuard guard = beginRun();
    try {
        const QByteArray bytes = co_await fileBytes(key);
        if (!self)
            co_return;
        // Bytes that arrive for a workspace no longer current are not shown, yet endRun below
        // still has to clear the busy state.
        if (!guard.stale()) {
            m_preview = PDFPreview::make(title, bytes);
            emit previewChanged();
        }
        endRun(guard, nullptr);
    } catch (const std::exception &failure) {
        if (self)
            endRun(guard, &failure);
    }
}

// Confirms the first version of the row's SWMS. The row is looked up and checked again here, since
// the list may have shortened or the switch gone off; in those cases it returns silently.
QCoro::Task<void> FieldSafetyController::acknowledgeSWMSTask(int row)
{
    const QList<Record> items = siteSWMS();
    if (m_manager || !m_technician || row < 0 || row >= items.size())
        co_return;
    const Record item = items.at(row);
    const QJsonArray versions = item.value(QLatin1String("versions")).toArray();
    if (versions.isEmpty())
        co_return;
    // Passed on as the raw JSON value, so that swmsAcknowledgement can keep the type of its id.
    const JSONValue version = versions.first();
    const QString id = text(version.toObject(), "id");
    if (!mayAcknowledge(id))
        co_return;
    // No file is named, so acknowledge() submits without opening one first, even offline.
    co_await acknowledge(id, QStringLiteral("acknowledge_swms"), swmsAcknowledgement(item, version, capturedAt(id)),
                         std::nullopt);
}

// Confirms a published document under its own id, not a version's. Its "ref" goes along so that
// acknowledge() can open the file first when the device is offline.
QCoro::Task<void> FieldSafetyController::acknowledgePublicationTask(int row)
{
    const QList<Record> documents = siteDocuments();
    if (m_manager || !m_technician || row < 0 || row >= documents.size())
        co_return;
    const Record document = documents.at(row);
    const QString id = text(document, "id");
    if (!mayAcknowledge(id))
        co_return;
    co_await acknowledge(id, QStringLiteral("acknowledge"), publicationAcknowledgement(document, capturedAt(id)),
                         text(document, "ref"));
}

// The common path of both confirmations. The arguments are taken by value because they are used
// again after a suspension.
QCoro::Task<void> FieldSafetyController::acknowledge(QString id, QString action, Record record,
                                                     std::optional<QString> file)
{
    // Gives nothing when an action cannot start now, and then nothing is sent.
    std::optional<ScreenAction> run = beginAction();
    if (!run)
        co_return;
    QPointer<TechnicianWorkspace> technician = m_technician;
    try {
        // Offline a published SWMS is confirmed only once its file is on the device.
        if (file && !technician->online()) {
            // If the file cannot be opened, the exception skips the submit and the run fails with
            // that error, so the confirmation is not recorded.
            co_await technician->openFieldFile(*file);
            if (run->stale() || !technician)
                co_return;
        }
        // The key is issued for this confirmation's name together with its payload. As
        // capturedAt() holds the instant still, a retry asks with the same pair.
        const QString key = issueKey(confirmation(id), worker::commandPayload(action, record));
        co_await technician->submit(action, record, key);
        if (run->stale())
            co_return;
        run->succeed();
    } catch (const std::exception &failure) {
        run->fail(failure);
    }
}
