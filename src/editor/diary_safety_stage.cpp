/*
 * Connects the diary's safety review to the editor's form values, where it is kept under a single
 * key. load() puts the review there when a form is opened, review() and setReview() work on that
 * value, and addToPayload() checks it and copies it out for saving. Whether the key is present
 * carries meaning from load() through to the payload.
 */
#include "editor/diary_safety_stage.h"

#include "editor/record_editor.h"
#include "foundation/model/tarvel_error.h"
#include "registers/diary_safety_review.h"
#include "registers/diary_safety_summary.h"
#include "workspace/workspace.h"

#include <QPointer>

namespace {

const QString reviewKey = QStringLiteral("safety_review");
// Names both the module whose presence makes reviews supported and the records offered as options.
const QString optionsEntity = QStringLiteral("diary_safety_options");

} // namespace

DiarySafetyStage::DiarySafetyStage(RecordEditor *editor)
    : QObject(editor)
    , m_editor(editor)
    , m_reader(new DiarySafetyReader(
          [editor = QPointer<RecordEditor>(editor)](QString name, QString value) -> QCoro::Task<QByteArray> {
              // The reader may call this after the editor is gone, so it holds a guarded pointer
              // and cancels instead of reaching through a dead one.
              if (!editor)
                  throw CancelledError();
              return readCompanyDiarySafetyFile(editor->workspace(), std::move(name), std::move(value));
          },
          this))
{
    connect(editor, &RecordEditor::valuesChanged, this, &DiarySafetyStage::changed);
    connect(editor, &RecordEditor::stateChanged, this, &DiarySafetyStage::changed);
}

QJsonObject DiarySafetyStage::review() const
{
    return m_editor->values().value(reviewKey).toObject();
}

void DiarySafetyStage::setReview(const QJsonObject &review)
{
    m_editor->setValue(reviewKey, review);
}

bool DiarySafetyStage::shows() const
{
    // An empty review hides the stage even when its key is present.
    return m_editor->isDiary() && !review().isEmpty();
}

QVariantList DiarySafetyStage::options() const
{
    QVariantList options;
    if (Workspace *workspace = m_editor->workspace())
        for (const Record &option : workspace->records(optionsEntity, false))
            options.append(option.toVariantMap());
    return options;
}

bool DiarySafetyStage::supported() const
{
    Workspace *workspace = m_editor->workspace();
    return workspace && workspace->hasModule(optionsEntity);
}

QString DiarySafetyStage::project() const
{
    return m_editor->fieldText(QStringLiteral("project_id"));
}

void DiarySafetyStage::load(Record &values, const std::optional<Record> &row) const
{
    const QJsonObject stored = safetyReview(row.value_or(Record()));
    // A review already stored is kept even where the module is absent; with neither, the key stays
    // out of the form.
    if (supported() || !stored.isEmpty())
        values.insert(reviewKey, stored);
}

void DiarySafetyStage::addToPayload(Record &payload, bool submitted) const
{
    // A form that load() left without the key sends no review at all, rather than an empty one.
    if (!m_editor->values().contains(reviewKey))
        return;
    // Validation precedes the insert, so a review that it throws on never reaches the payload.
    validateDiarySafety(review(), submitted, supported());
    payload.insert(reviewKey, m_editor->values().value(reviewKey));
}
