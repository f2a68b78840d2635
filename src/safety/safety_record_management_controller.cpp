/*
 * Shows the files, publications, document versions and permits tied to one safety record, and
 * sends changes to them: attaching a PDF, publishing, and issuing or closing a permit. update()
 * filters the workspace's datasets by the record's id, fills four row models and emits changed,
 * which is chained to actionsChanged. An upload goes from importPDF to startUpload, while the
 * other changes build a body and go through run. Both paths check mayChange, begin a ScreenAction,
 * post with a key from issueKey and end in finishChange. The selected file, the note and the last
 * chosen attachment act as the form, and actionValues picks which of them count for each action.
 */
#include "safety_record_management_controller.h"

#include "foundation/model/dates.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/storage/private_files.h"
#include "foundation/transport/api_client.h"
#include "foundation/transport/query.h"
#include "safety_request.h"
#include "ui/row_model.h"
#include "workspace/submission_upload.h"
#include "workspace/workspace.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

const QString recordsModule = QStringLiteral("safety_records");
const QString versionKey = QStringLiteral("expected_updated_at");
const QString filesPath = QStringLiteral("/api/safety-files");

// The screen's changes, each done on its own.
const QString attachAction = QStringLiteral("attach");
// The same constant is passed to beginAction, done and issueKey and compared in actionValues, so
// an action needs one constant used in all four places.
const QString briefingAction = QStringLiteral("publish briefing");
const QString documentAction = QStringLiteral("publish document");
const QString issueAction = QStringLiteral("issue permit");
const QString closeAction = QStringLiteral("close permit");

// Text of spaces alone counts as blank, but callers send the text as typed; the trimming serves
// the test only.
bool filled(const QString &text)
{
    return !text.trimmed().isEmpty();
}

// Sends an explicit JSON null for "no file" instead of an empty id.
JSONValue orNull(const QString &text)
{
    return text.isEmpty() ? JSONValue(QJsonValue::Null) : JSONValue(text);
}

} // namespace

SafetyRecordManagementController::SafetyRecordManagementController(QObject *parent)
    : WorkspaceScreen(parent)
    , m_files(new RowModel({"rowId", "filename", "openLabel"}, this))
    , m_publications(new RowModel({"rowId", "heading", "review", "details", "confirmationCount", "confirmations"}, this))
    , m_documentVersions(new RowModel({"rowId", "line"}, this))
    , m_closedPermits(new RowModel({"rowId", "line"}, this))
{
    // The chain matters: busyChanged raises changed, and changed raises actionsChanged, so
    // whatever depends on canAct is read again when a request starts or ends. Form edits and
    // doneChanged reach actionsChanged as well, because the can... tests also read the note, the
    // selected file and done().
    connect(this, &ScreenController::busyChanged, this, &SafetyRecordManagementController::changed);
    for (auto signal : {&SafetyRecordManagementController::changed, &SafetyRecordManagementController::formChanged})
        connect(this, signal, this, &SafetyRecordManagementController::actionsChanged);
    connect(this, &ScreenController::doneChanged, this, &SafetyRecordManagementController::actionsChanged);
}

SafetyRecordManagementController::~SafetyRecordManagementController() = default;

void SafetyRecordManagementController::refreshFromWorkspace()
{
    update();
}

// Rows are refilled before recordChanged is emitted, so a listener sees the new record's rows. The
// note and the selected file are left as they are.
void SafetyRecordManagementController::setRecord(const Record &record)
{
    if (record == m_record)
        return;
    m_record = record;
    update();
    emit recordChanged();
}

void SafetyRecordManagementController::setSelectedFile(const QString &id)
{
    if (id == m_selectedFile)
        return;
    m_selectedFile = id;
    // Picking a file clears an earlier file error; going back to no selection leaves the error
    // standing.
    if (!id.isEmpty())
        setFileError({});
    emit formChanged();
}

void SafetyRecordManagementController::setNote(const QString &note)
{
    if (note == m_note)
        return;
    m_note = note;
    emit formChanged();
}

void SafetyRecordManagementController::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit messageChanged();
}

void SafetyRecordManagementController::setFileError(const QString &error)
{
    if (error == m_fileError)
        return;
    m_fileError = error;
    emit fileErrorChanged();
}

// Prefers the workspace's stored copy over the record handed in, so category, project and
// "updated_at" follow later changes in the workspace. Without a workspace, or when it does not
// hold the record, m_record is used.
Record SafetyRecordManagementController::current() const
{
    if (m_workspace)
        if (const std::optional<Record> stored = m_workspace->record(recordsModule, recordID(m_record)))
            return *stored;
    return m_record;
}

// Sorts the category into the kind of management it gets; for example "SWMS" gives "publication"
// and "Insurance" gives "document". The match is exact and case-sensitive, and any other category
// gives an empty text.
QString SafetyRecordManagementController::kind() const
{
    const QString category = fieldText(current(), QStringLiteral("category"));
    static const QStringList publications{QStringLiteral("Induction"), QStringLiteral("SWMS"),
                                          QStringLiteral("Pre-start"), QStringLiteral("Toolbox talk")};
    static const QStringList documents{QStringLiteral("Safety data sheet"), QStringLiteral("Insurance")};
    if (publications.contains(category))
        return QStringLiteral("publication");
    if (documents.contains(category))
        return QStringLiteral("document");
    if (category == QLatin1String("Permit"))
        return QStringLiteral("permit");
    return {};
}

bool SafetyRecordManagementController::online() const
{
    return m_workspace && m_workspace->online();
}

bool SafetyRecordManagementController::canWrite() const
{
    return m_workspace && m_workspace->canWrite();
}

// Covers connection and running work only. Write permission is tested separately in mayChange,
// which run and startUpload call before sending.
bool SafetyRecordManagementController::canAct() const
{
    return online() && !busy();
}

bool SafetyRecordManagementController::canPublishBriefing() const
{
    return canAct() && !done(briefingAction);
}

// Unlike a briefing, a document needs a selected file, which is why publishDocument can send
// m_selectedFile without orNull.
bool SafetyRecordManagementController::canPublishDocument() const
{
    return canAct() && !done(documentAction) && !m_selectedFile.isEmpty();
}

// Which action is checked for being done depends on the permit: closing while one is open, issuing
// otherwise. Both need a note that is not blank.
bool SafetyRecordManagementController::canChangePermit() const
{
    return canAct() && !done(permitOpen() ? closeAction : issueAction) && filled(m_note);
}

// The last gate before a change is sent. A false result ends run or startUpload silently, with no
// message; the test for a user also comes first so that nothing is sent when nobody is signed in.
bool SafetyRecordManagementController::mayChange() const
{
    return m_workspace && m_workspace->user() && canWrite() && online() && !busy();
}

// Joins a dataset to the record through "safety_record_id", in the workspace's order. Without a
// workspace the list is empty, so update() then clears the models.
QList<Record> SafetyRecordManagementController::rows(const QString &dataset) const
{
    QList<Record> found;
    if (!m_workspace)
        return found;
    const QString id = recordID(m_record);
    for (const Record &row : m_workspace->records(dataset, false))
        if (fieldText(row, QStringLiteral("safety_record_id")) == id)
            found.append(row);
    return found;
}

// Newest version first, so 1, 3, 2 becomes 3, 2, 1. The numbers are compared as numbers, putting
// 10 before 9, and the stable sort keeps rows with equal versions in their given order.
QList<Record> SafetyRecordManagementController::sortByVersion(QList<Record> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const Record &a, const Record &b) {
        return fieldNumber(a, QStringLiteral("version")) > fieldNumber(b, QStringLiteral("version"));
    });
    return rows;
}

// A permit is open while its "closed_at" is empty. Should several be open, the first in workspace
// order is taken, and heading, review date and closing all refer to that one.
std::optional<Record> SafetyRecordManagementController::openPermit() const
{
    for (const Record &permit : rows(QStringLiteral("safety_permits")))
        if (fieldText(permit, QStringLiteral("closed_at")).isEmpty())
            return permit;
    return std::nullopt;
}

QString SafetyRecordManagementController::permitHeading() const
{
    const std::optional<Record> permit = openPermit();
    return permit ? QStringLiteral("Permit issued · ") + fieldText(*permit, QStringLiteral("title")) : QString();
}

QString SafetyRecordManagementController::permitReview() const
{
    const std::optional<Record> permit = openPermit();
    return permit ? QStringLiteral("Review ") + displayDate(fieldText(*permit, QStringLiteral("review_date")))
                  : QString();
}

QVariantList SafetyRecordManagementController::fileChoices() const
{
    // The leading entry has an empty id, the same value m_selectedFile has when no file is chosen,
    // so selecting it clears the choice. The rest comes from m_files and is as current as the last
    // update().
    QVariantList choices{QVariantMap{{QStringLiteral("id"), QString()}, {QStringLiteral("title"), QStringLiteral("No PDF selected")}}};
    for (const QVariantMap &file : m_files->rows())
        choices.append(QVariantMap{{QStringLiteral("id"), file.value(QStringLiteral("rowId"))},
                                   {QStringLiteral("title"), file.value(QStringLiteral("filename"))}});
    return choices;
}

// Rebuilds all four models from scratch and emits changed only at the end, so a listener does not
// meet new files beside old publications.
void SafetyRecordManagementController::update()
{
    QList<QVariantMap> files;
    for (const Record &file : rows(QStringLiteral("safety_files"))) {
        const QString name = fieldText(file, QStringLiteral("filename"));
        files.append({{QStringLiteral("rowId"), recordID(file)},
                      {QStringLiteral("filename"), name},
                      {QStringLiteral("openLabel"), QStringLiteral("Open ") + name}});
    }
    m_files->setRows(files);

    // Acknowledgements are fetched unfiltered and once, before the loop, because they are matched
    // by "publication_id" rather than by the record's id.
    const QList<Record> acknowledgements = m_workspace ? m_workspace->records(QStringLiteral("safety_acknowledgements"), false)
                                                       : QList<Record>();
    QList<QVariantMap> publications;
    for (const Record &publication : sortByVersion(rows(QStringLiteral("safety_publications")))) {
        QStringList confirmations;
        // Collects one line per acknowledgement of this publication; with none, the row shows "0
        // confirmations" and an empty list.
        for (const Record &ack : acknowledgements)
            if (fieldText(ack, QStringLiteral("publication_id")) == recordID(publication))
                confirmations.append(fieldText(ack, QStringLiteral("worker_name")) + QStringLiteral(" · ")
                                     + fieldText(ack, QStringLiteral("organisation")) + QStringLiteral(" · ")
                                     + fieldText(ack, QStringLiteral("acknowledged_at")));
        const QString fileName = fieldText(publication, QStringLiteral("file_name"));
        publications.append({
            {QStringLiteral("rowId"), recordID(publication)},
            {QStringLiteral("heading"), QStringLiteral("Version ") + fieldText(publication, QStringLiteral("version"))
                                            + QStringLiteral(" · ") + fieldText(publication, QStringLiteral("title"))},
            {QStringLiteral("review"), QStringLiteral("Review ")
                                           + displayDate(fieldText(publication, QStringLiteral("review_date")))
                                           + QStringLiteral(" · ") + (fileName.isEmpty() ? QStringLiteral("No PDF") : fileName)},
            {QStringLiteral("details"), fieldText(publication, QStringLiteral("details"))},
            {QStringLiteral("confirmationCount"), QString::number(confirmations.size()) + QStringLiteral(" confirmations")},
            {QStringLiteral("confirmations"), confirmations},
        });
    }
    m_publications->setRows(publications);

    QList<QVariantMap> versions;
    for (const Record &version : sortByVersion(rows(QStringLiteral("safety_document_versions"))))
        versions.append({{QStringLiteral("rowId"), recordID(version)},
                         {QStringLiteral("line"), QStringLiteral("Version ") + fieldText(version, QStringLiteral("version"))
                                                      + QStringLiteral(" · ") + fieldText(version, QStringLiteral("file_name"))
                                                      + QStringLiteral(" · Review ")
                                                      + displayDate(fieldText(version, QStringLiteral("review_date")))}});
    m_documentVersions->setRows(versions);

    QList<QVariantMap> closed;
    // The complement of openPermit: permits with a "closed_at" text are listed here, in workspace
    // order.
    for (const Record &permit : rows(QStringLiteral("safety_permits")))
        if (!fieldText(permit, QStringLiteral("closed_at")).isEmpty())
            closed.append({{QStringLiteral("rowId"), recordID(permit)},
                           {QStringLiteral("line"), QStringLiteral("Closed · ") + fieldText(permit, QStringLiteral("title"))
                                                        + QStringLiteral(" · ") + fieldText(permit, QStringLiteral("closed_at"))}});
    m_closedPermits->setRows(closed);
    emit changed();
}

// Opening a file needs a user and a connection but no write permission. The id is taken by value
// because the coroutine outlives the call, and a reference could dangle once it suspends.
QCoro::Task<void> SafetyRecordManagementController::openFileTask(QString fileID)
{
    if (!m_workspace || !m_workspace->user() || !online())
        co_return;
    // The name for the preview comes from the rows already shown; an id not among them leaves it
    // empty and the request is still made.
    QString name;
    for (const QVariantMap &file : m_files->rows())
        if (file.value(QStringLiteral("rowId")).toString() == fileID)
            name = file.value(QStringLiteral("filename")).toString();
    std::optional<ScreenAction> action = beginAction();
    if (!action)
        co_return;
    try {
        RequestHeaders headers;
        headers.companyID = m_workspace->user()->company_id;
        const APIReply reply = co_await m_workspace->client()->send(
            filesPath + QStringLiteral("?id=") + encodeQueryValue(fileID), QStringLiteral("GET"), std::nullopt, headers);
        // The wait may have outlasted the action, so a late reply is dropped before it can replace
        // the preview now on screen.
        if (action->stale())
            co_return;
        m_pdf = PDFPreview::make(name, reply.body);
        emit pdfChanged();
        action->succeed();
    } catch (const std::exception &failure) {
        action->fail(failure);
    }
}

void SafetyRecordManagementController::closePreview()
{
    // Closing twice emits pdfChanged once.
    if (!m_pdf.isValid())
        return;
    m_pdf = PDFPreview();
    emit pdfChanged();
}

// Checks the file in two rounds. The first uses only the file's size, so an oversized file is
// refused before it is read; the second looks at the bytes actually read.
void SafetyRecordManagementController::importPDF(const QUrl &file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < 1 || info.size() > maximumUploadBytes) {
        setFileError(QStringLiteral("Choose a PDF under 5 MB."));
        return;
    }
    QByteArray bytes;
    try {
        // A read failure is shown as the file error and nothing is uploaded; the current selection
        // and note stay.
        bytes = readChosenFile(path, maximumUploadBytes);
    } catch (const std::exception &failure) {
        setFileError(errorText(failure));
        return;
    }
    // Read again, the file may have grown or shrunk since its size was
    // asked for; and only a PDF is uploaded.
    if (bytes.isEmpty() || bytes.size() > maximumUploadBytes || !bytes.startsWith("%PDF-")) {
        setFileError(QStringLiteral("Choose a PDF under 5 MB."));
        return;
    }
    setFileError({});
    // The task is not awaited, so importPDF returns while the upload runs. startUpload therefore
    // takes the bytes and name by value and reports a failed request itself.
    startUpload(bytes, info.fileName());
}

QCoro::Task<void> SafetyRecordManagementController::startUpload(QByteArray bytes, QString name)
{
    if (!mayChange())
        co_return;
    // The file chosen is what attaching counts: the same file again after
    // it was attached sends nothing.
    m_attachment = {name, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
    // Has to follow the assignment of m_attachment, since actionValues(attachAction) reads the
    // name and hash from there. Run earlier, it would see the previously chosen file.
    compareForm();
    std::optional<ScreenAction> action = beginAction(attachAction);
    if (!action)
        co_return;
    setMessage({});
    setFileError({});
    try {
        // The key is made from the record id, the file name and the full content, so two different
        // files with the same name give different input to issueKey.
        const QString recordId = recordID(m_record);
        const Record attachment{{QStringLiteral("record"), recordId},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("bytes"), QString::fromLatin1(bytes.toBase64())}};
        const QString key = issueKey(attachAction, attachment);
        const QString boundary = upload::newBoundary();
        const QByteArray form = safetyrequest::multipartForm(boundary, {{QStringLiteral("record_id"), recordId}}, name,
                                                             QStringLiteral("application/pdf"), bytes);
        // A failed post throws and skips finishChange, so "PDF attached." is set only after the
        // post went through.
        co_await safetyrequest::postForm(m_workspace, filesPath, boundary, form, key);
        co_await safetyrequest::finishChange(*action, m_workspace,
                                             [this] { setMessage(QStringLiteral("PDF attached.")); });
    } catch (const std::exception &failure) {
        action->fail(failure);
    }
}

// Common path of the JSON changes. The action name identifies the change to beginAction and
// issueKey, and the arguments are copies because they are used after the coroutine may have
// suspended.
QCoro::Task<void> SafetyRecordManagementController::run(QString action, QString path, Record body)
{
    if (!mayChange())
        co_return;
    std::optional<ScreenAction> running = beginAction(action);
    if (!running)
        co_return;
    setMessage({});
    setFileError({});
    try {
        Record form = body;
        // The expected version is left out of the key's input but stays in the body that is sent.
        // The same note and file sent again after "updated_at" moved on therefore give issueKey
        // the same values as before.
        form.remove(versionKey);
        const QString key = issueKey(action, Record{{QStringLiteral("path"), path}, {QStringLiteral("payload"), form}});
        co_await safetyrequest::postJSON(m_workspace, path, body, key, safetyrequest::Reply::EmptyOrJson);
        co_await safetyrequest::finishChange(*running, m_workspace, [this] {
            // Clearing the note makes canChangePermit false until a new one is typed, so a
            // finished permit change cannot be followed by the next with the old text. The
            // selected file is kept.
            setNote({});
            setMessage(QStringLiteral("Saved to the company workspace."));
        });
    } catch (const std::exception &failure) {
        running->fail(failure);
    }
}

// Takes "updated_at" from current() and not from m_record, so the expected version is that of the
// workspace's copy when it has one.
Record SafetyRecordManagementController::publicationBody() const
{
    return {{QStringLiteral("record_id"), recordID(m_record)},
            {versionKey, fieldText(current(), QStringLiteral("updated_at"))}};
}

QVariant SafetyRecordManagementController::actionValues(const QString &action) const
{
    // Each change counts the part of the form it sends, and the record by its
    // id alone: the version a change moves is no edit of the form.
    const QString record = recordID(m_record);
    if (action == attachAction)
        return QVariantList{record, m_attachment.first, m_attachment.second};
    // The note is not listed because neither publish body carries it; typing a note leaves these
    // two actions' values unchanged.
    if (action == briefingAction || action == documentAction)
        return QVariantList{record, m_selectedFile};
    if (action == issueAction)
        return QVariantList{record, m_selectedFile, m_note};
    if (action == closeAction) {
        // The open permit's id is part of the values, so closing a second permit with the same
        // note differs from closing the first.
        const std::optional<Record> permit = openPermit();
        return QVariantList{record, permit ? recordID(*permit) : QString(), m_note};
    }
    return WorkspaceScreen::actionValues(action);
}

// The file is optional for a briefing: without a selection "file_id" goes out as null.
void SafetyRecordManagementController::publishBriefing()
{
    if (!canPublishBriefing())
        return;
    Record body = publicationBody();
    body.insert(QStringLiteral("file_id"), orNull(m_selectedFile));
    run(briefingAction, QStringLiteral("/api/safety-publications"), body);
}

void SafetyRecordManagementController::publishDocument()
{
    if (!canPublishDocument())
        return;
    Record body = publicationBody();
    body.insert(QStringLiteral("file_id"), m_selectedFile);
    run(documentAction, QStringLiteral("/api/safety-documents"), body);
}

void SafetyRecordManagementController::issuePermit()
{
    if (!canChangePermit())
        return;
    // One copy supplies both the project and the version, so the two values belong to the same
    // state of the record.
    const Record copy = current();
    run(issueAction, QStringLiteral("/api/site-permits"),
        {{QStringLiteral("action"), QStringLiteral("issue")},
         {QStringLiteral("project_id"), fieldText(copy, QStringLiteral("project_id"))},
         {QStringLiteral("record_id"), recordID(m_record)},
         {versionKey, fieldText(copy, QStringLiteral("updated_at"))},
         {QStringLiteral("file_id"), orNull(m_selectedFile)},
         {QStringLiteral("note"), m_note}});
}

// Needs its own test for an open permit, since canChangePermit is also true when none is open and
// issuing is possible. The expected version sent is the permit's own "updated_at", not the
// record's, because the permit is what changes.
void SafetyRecordManagementController::closePermit()
{
    const std::optional<Record> permit = openPermit();
    if (!permit || !canChangePermit())
        return;
    run(closeAction, QStringLiteral("/api/site-permits"),
        {{QStringLiteral("action"), QStringLiteral("close")},
         {QStringLiteral("project_id"), fieldText(current(), QStringLiteral("project_id"))},
         {QStringLiteral("permit_id"), recordID(*permit)},
         {versionKey, fieldText(*permit, QStringLiteral("updated_at"))},
         {QStringLiteral("note"), m_note}});
}
