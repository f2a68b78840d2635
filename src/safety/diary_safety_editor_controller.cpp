/*
 * Holds one safety review as a JSON record and derives from it two row models, the SWMS versions
 * on offer and the JSA steps, plus single values read straight from the record. An edit copies the
 * record, changes one key and hands the copy to commit, which stores it through setReview and then
 * emits edited. Setting the review, project or options rebuilds both models before the matching
 * signal goes out, so listeners read rows that agree with the new value. Rows are only derived: no
 * edit is read back from a model.
 */
#include "diary_safety_editor_controller.h"

#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "foundation/model/tarvel_error.h"
#include "registers/diary_safety_review.h"
#include "registers/diary_safety_summary.h"
#include "ui/row_model.h"
#include "foundation/storage/private_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Doubles as the list of members setStepField accepts and the set addStep fills with empty text,
// so a member added here becomes editable and present in new steps at once.
const QStringList stepKeys{QStringLiteral("step"), QStringLiteral("hazards"), QStringLiteral("controls"),
                           QStringLiteral("responsible")};
const QStringList noteKeys{QStringLiteral("prepared_by"), QStringLiteral("changes"), QStringLiteral("briefing")};

QString member(const JSONValue &object, const char *key)
{
    return json::text(json::lookup(object, QLatin1String(key)));
}

// A missing or null "attachment" gives an empty object here, so hasAttachment is false and the id,
// filename and data readers need no check of their own.
QJsonObject attachmentOf(const Record &review)
{
    return review.value(QLatin1String("attachment")).toObject();
}

} // namespace

DiarySafetyEditorController::DiarySafetyEditorController(QObject *parent)
    : ScreenController(parent)
    , m_versions(new RowModel({"ref", "label", "historical", "reviewDate", "acknowledgements", "readLabel",
                                 "filename", "linked"},
                                this))
    , m_steps(new RowModel({"step", "hazards", "controls", "responsible", "heading", "removeLabel", "position"}, this))
{
}

DiarySafetyEditorController::~DiarySafetyEditorController() = default;

// The equality test lets a host bind the review both ways: when it hands back the review it just
// got from edited, nothing is rebuilt and no signal fires. The rebuild must precede the signal
// because canAddStep counts the rows of m_steps.
void DiarySafetyEditorController::setReview(const Record &review)
{
    if (review == m_review)
        return;
    m_review = review;
    rebuild();
    emit reviewChanged();
}

void DiarySafetyEditorController::setProject(const QString &project)
{
    if (project == m_project)
        return;
    m_project = project;
    rebuild();
    emit projectChanged();
}

void DiarySafetyEditorController::setOptions(const QJsonArray &options)
{
    if (options == m_options)
        return;
    m_options = options;
    rebuild();
    emit optionsChanged();
}

// No rebuild here, since no row depends on this flag.
void DiarySafetyEditorController::setSupported(bool supported)
{
    if (supported == m_supported)
        return;
    m_supported = supported;
    emit supportedChanged();
}

DiarySafetyReader *DiarySafetyEditorController::reader() const
{
    return m_reader;
}

// The reader is held in a QPointer and not owned, so reader() gives null once the object is
// destroyed elsewhere; readerChanged fires only for a change made through this setter.
void DiarySafetyEditorController::setReader(DiarySafetyReader *reader)
{
    if (reader == m_reader)
        return;
    m_reader = reader;
    emit readerChanged();
}

bool DiarySafetyEditorController::hasContent() const
{
    return hasSafetyContent(m_review);
}

QStringList DiarySafetyEditorController::linkedRefs() const
{
    QStringList refs;
    for (const JSONValue &ref : m_review.value(QLatin1String("swms_refs")).toArray())
        refs.append(json::text(ref));
    return refs;
}

// An entry that is not an object becomes an empty object instead of being dropped, so positions in
// the rows and in the review stay the same. The next step edit writes the replaced entry back with
// the rest.
QJsonArray DiarySafetyEditorController::stepList() const
{
    QJsonArray steps;
    for (const JSONValue &step : m_review.value(QLatin1String("steps")).toArray())
        steps.append(step.isObject() ? step : JSONValue(QJsonObject()));
    return steps;
}

// Replaces all rows of both models from m_review, m_options and m_project. Versions offered for
// the project come first, then those only the review still holds.
void DiarySafetyEditorController::rebuild()
{
    const QStringList linked = linkedRefs();
    QList<QVariantMap> versions;
    QSet<QString> offered;
    const auto add = [&](const JSONValue &version, bool historical) {
        const QString ref = member(version, "ref");
        // Without a review date the row gets an empty text rather than a label with nothing after
        // it.
        const QString reviewDate = member(version, "review_date");
        versions.append({
            {QStringLiteral("ref"), ref},
            {QStringLiteral("label"), joinShown({member(version, "title"), phraseShown(QStringLiteral("v"), member(version, "version"))})},
            {QStringLiteral("historical"), historical},
            {QStringLiteral("reviewDate"),
             reviewDate.isEmpty() ? QString() : QStringLiteral("Review date · ") + displayDate(reviewDate)},
            {QStringLiteral("acknowledgements"),
             joinShown({phraseShown({}, member(version, "acknowledged_count"), QStringLiteral(" recorded acknowledgements")),
                        QStringLiteral("Check individual crew sign-on in Safety.")},
                       QStringLiteral(". "))},
            {QStringLiteral("readLabel"),
             joinShown({QStringLiteral("Read SWMS"), phraseShown(QStringLiteral("version "), member(version, "version"))})},
            {QStringLiteral("filename"), member(version, "title")},
            {QStringLiteral("linked"), linked.contains(ref)},
        });
    };
    for (const JSONValue &option : m_options) {
        if (member(option, "project_id") != m_project)
            continue;
        // Remembers what the project's options already cover, so a version kept in the review is
        // not listed twice.
        offered.insert(member(option, "ref"));
        add(option, false);
    }
    // Versions stored in the review but no longer offered for this project stay visible as
    // historical. With options A and B for the project and a review holding B and C, the rows are
    // A, B and C, and only C is historical.
    for (const JSONValue &kept : m_review.value(QLatin1String("swms")).toArray())
        if (!offered.contains(member(kept, "ref")))
            add(kept.isObject() ? kept : JSONValue(QJsonObject()), true);
    m_versions->setRows(versions);

    QList<QVariantMap> steps;
    const QJsonArray list = stepList();
    // Labels count from 1 while position counts from 0: the third step reads "JSA step 3" and has
    // position 2, which is what setStepField and removeStep expect.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const JSONValue step = list.at(i);
        steps.append({
            {QStringLiteral("step"), member(step, "step")},
            {QStringLiteral("hazards"), member(step, "hazards")},
            {QStringLiteral("controls"), member(step, "controls")},
            {QStringLiteral("responsible"), member(step, "responsible")},
            {QStringLiteral("heading"), QStringLiteral("JSA step ") + QString::number(i + 1)},
            {QStringLiteral("removeLabel"), QStringLiteral("Remove step ") + QString::number(i + 1)},
            {QStringLiteral("position"), int(i)},
        });
    }
    m_steps->setRows(steps);
}

bool DiarySafetyEditorController::canAddStep() const
{
    return m_steps->count() < diarysafety::maximumSteps;
}

bool DiarySafetyEditorController::hasAttachment() const
{
    return !attachmentOf(m_review).isEmpty();
}

QString DiarySafetyEditorController::attachmentFilename() const
{
    return member(attachmentOf(m_review), "filename");
}

QString DiarySafetyEditorController::attachmentId() const
{
    return member(attachmentOf(m_review), "id");
}

QString DiarySafetyEditorController::attachmentData() const
{
    return member(attachmentOf(m_review), "base64");
}

// An attachment counts as pending for as long as it carries its content as "base64" text; one with
// only an id and filename does not.
bool DiarySafetyEditorController::attachmentPending() const
{
    return !attachmentData().isEmpty();
}

QString DiarySafetyEditorController::attachLabel() const
{
    return hasAttachment() ? QStringLiteral("Replace JSA PDF") : QStringLiteral("Attach JSA PDF");
}

QString DiarySafetyEditorController::preparedBy() const
{
    return member(m_review, "prepared_by");
}

QString DiarySafetyEditorController::changes() const
{
    return member(m_review, "changes");
}

QString DiarySafetyEditorController::briefing() const
{
    return member(m_review, "briefing");
}

// Every edit ends here. An edit that leaves the record equal emits nothing; otherwise
// reviewChanged fires before edited, so the rows and properties are already current when the host
// receives the review.
void DiarySafetyEditorController::commit(const Record &review)
{
    if (review == m_review)
        return;
    setReview(review);
    emit edited(m_review);
}

// Keys outside noteKeys are ignored, which keeps a caller from overwriting other parts of the
// review such as "steps" or "swms_refs" with text.
void DiarySafetyEditorController::setNote(const QString &key, const QString &text)
{
    if (!noteKeys.contains(key))
        return;
    Record review = m_review;
    review.insert(key, diarysafety::cutToLimit(text, diarysafety::limitOf(key)));
    commit(review);
}

void DiarySafetyEditorController::setStepField(int position, const QString &key, const QString &text)
{
    QJsonArray steps = stepList();
    if (!stepKeys.contains(key) || position < 0 || position >= steps.size())
        return;
    // JSON values are copies, so the changed step has to be put back into the array and the array
    // back into the record before commit.
    QJsonObject step = steps.at(position).toObject();
    step.insert(key, diarysafety::cutToLimit(text, diarysafety::limitOf(key)));
    steps.replace(position, step);
    Record review = m_review;
    review.insert(QStringLiteral("steps"), steps);
    commit(review);
}

void DiarySafetyEditorController::addStep()
{
    QJsonArray steps = stepList();
    // Checks the limit itself, against the review and not the model, so a call made while
    // canAddStep is false does nothing.
    if (steps.size() >= diarysafety::maximumSteps)
        return;
    QJsonObject step;
    for (const QString &key : stepKeys)
        step.insert(key, QString());
    steps.append(step);
    Record review = m_review;
    review.insert(QStringLiteral("steps"), steps);
    commit(review);
}

// Later steps move up and the rebuild renumbers them: after removing position 0 of three, the
// former second step is "JSA step 1" at position 0.
void DiarySafetyEditorController::removeStep(int position)
{
    QJsonArray steps = stepList();
    if (position < 0 || position >= steps.size())
        return;
    steps.removeAt(position);
    Record review = m_review;
    review.insert(QStringLiteral("steps"), steps);
    commit(review);
}

// Asking for the state that already holds returns early, so a ref is not appended twice. Unlinking
// removes every copy of the ref, should the stored list contain duplicates.
void DiarySafetyEditorController::setLinked(const QString &ref, bool linked)
{
    QStringList refs = linkedRefs();
    if (linked == refs.contains(ref))
        return;
    if (linked)
        refs.append(ref);
    else
        refs.removeAll(ref);
    Record review = m_review;
    review.insert(QStringLiteral("swms_refs"), QJsonArray::fromStringList(refs));
    commit(review);
}

void DiarySafetyEditorController::removeAttachment()
{
    Record review = m_review;
    review.insert(QStringLiteral("attachment"), JSONValue(QJsonValue::Null));
    commit(review);
}

void DiarySafetyEditorController::attachFile(const QUrl &file)
{
    try {
        const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
        const QFileInfo info(path);
        // Rejects folders, missing files, empty files and files over the limit before any content
        // is read; exactly jsaMaximumBytes is still accepted. The throw lands in the catch below,
        // so all refusals are reported the same way.
        if (!info.isFile() || info.size() < 1 || info.size() > diarysafety::jsaMaximumBytes)
            throw TarvelError::message(diarysafety::jsaFileText);
        const QByteArray bytes = readChosenFile(path, diarysafety::jsaMaximumBytes);
        const Record attachment = jsaAttachment(bytes, info.fileName());
        Record review = m_review;
        review.insert(QStringLiteral("attachment"), attachment);
        commit(review);
        // Reached only after the file was read and stored, and also when the same attachment was
        // chosen again and commit changed nothing, so an old refusal does not linger.
        setError(QString());
    } catch (const std::exception &failure) {
        setError(errorText(failure));
    }
}
