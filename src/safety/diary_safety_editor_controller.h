#pragma once

#include "foundation/model/json.h"
#include "ui/screen_controller.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class DiarySafetyReader;
class RowModel;
Q_MOC_INCLUDE("registers/diary_safety_summary.h")
Q_MOC_INCLUDE("ui/row_model.h")

// The diary safety editor: edits the safety review of a diary in place. The
// host owns the review: it sets `review`, and takes the changed review back on
// every `edited` (or reads `review` whenever `reviewChanged` fires). The
// editor never talks to the server except to open documents through the
// host's `reader`; saving the review, and validating it first, is the host's.
//
// The base's `error` holds the message of the last refused attachment,
// cleared by the next accepted one.
//
// Only the keys the editor writes change ("swms_refs", "steps", "attachment",
// "prepared_by", "changes", "briefing"); everything else of the review, the
// server's "swms" included, travels back untouched.
class DiarySafetyEditorController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QJsonObject review READ review WRITE setReview NOTIFY reviewChanged)
    // The diary's site: the text of its "project_id".
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY projectChanged)
    // The SWMS versions of "diary_safety_options" for every site.
    Q_PROPERTY(QJsonArray options READ options WRITE setOptions NOTIFY optionsChanged)
    // Whether the server takes diary safety (its data carries the options key).
    Q_PROPERTY(bool supported READ supported WRITE setSupported NOTIFY supportedChanged)
    Q_PROPERTY(DiarySafetyReader *reader READ reader WRITE setReader NOTIFY readerChanged)
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY reviewChanged)

    // ref, label, historical, reviewDate (shown text, "" for none),
    // acknowledgements, readLabel, filename, linked.
    Q_PROPERTY(RowModel *versions READ versions CONSTANT)
    // step, hazards, controls, responsible, heading, removeLabel, position.
    Q_PROPERTY(RowModel *steps READ steps CONSTANT)
    Q_PROPERTY(bool canAddStep READ canAddStep NOTIFY reviewChanged)

    Q_PROPERTY(bool hasAttachment READ hasAttachment NOTIFY reviewChanged)
    Q_PROPERTY(QString attachmentFilename READ attachmentFilename NOTIFY reviewChanged)
    Q_PROPERTY(QString attachmentId READ attachmentId NOTIFY reviewChanged)
    Q_PROPERTY(QString attachmentData READ attachmentData NOTIFY reviewChanged)
    Q_PROPERTY(bool attachmentPending READ attachmentPending NOTIFY reviewChanged)
    Q_PROPERTY(QString attachLabel READ attachLabel NOTIFY reviewChanged)

    Q_PROPERTY(QString preparedBy READ preparedBy NOTIFY reviewChanged)
    Q_PROPERTY(QString changes READ changes NOTIFY reviewChanged)
    Q_PROPERTY(QString briefing READ briefing NOTIFY reviewChanged)

public:
    explicit DiarySafetyEditorController(QObject *parent = nullptr);
    ~DiarySafetyEditorController() override;

    Record review() const { return m_review; }
    void setReview(const Record &review);
    QString project() const { return m_project; }
    void setProject(const QString &project);
    QJsonArray options() const { return m_options; }
    void setOptions(const QJsonArray &options);
    bool supported() const { return m_supported; }
    void setSupported(bool supported);
    DiarySafetyReader *reader() const;
    void setReader(DiarySafetyReader *reader);
    bool hasContent() const;

    RowModel *versions() const { return m_versions; }
    RowModel *steps() const { return m_steps; }
    bool canAddStep() const;

    bool hasAttachment() const;
    QString attachmentFilename() const;
    QString attachmentId() const;
    QString attachmentData() const;
    bool attachmentPending() const;
    QString attachLabel() const;

    QString preparedBy() const;
    QString changes() const;
    QString briefing() const;

    // A note ("prepared_by", "changes", "briefing") typed: stored cut to its limit.
    Q_INVOKABLE void setNote(const QString &key, const QString &text);
    // A member ("step", "hazards", "controls", "responsible") of step `position`
    // typed: stored cut to its limit; nothing when the position is gone.
    Q_INVOKABLE void setStepField(int position, const QString &key, const QString &text);
    // Appends an empty step (none once there are 30).
    Q_INVOKABLE void addStep();
    Q_INVOKABLE void removeStep(int position);
    // Links or unlinks the SWMS version of that ref.
    Q_INVOKABLE void setLinked(const QString &ref, bool linked);
    // "attachment" becomes null.
    Q_INVOKABLE void removeAttachment();
    // The file chosen in the file dialog: checked and stored as the attachment,
    // or refused with the reason in `error` (the review unchanged).
    Q_INVOKABLE void attachFile(const QUrl &file);

signals:
    void reviewChanged();
    // The editor changed the review; the host stores it.
    void edited(const QJsonObject &review);
    void projectChanged();
    void optionsChanged();
    void supportedChanged();
    void readerChanged();

private:
    void commit(const Record &review);
    void rebuild();
    QStringList linkedRefs() const;
    QJsonArray stepList() const;

    Record m_review;
    QString m_project;
    QJsonArray m_options;
    bool m_supported = false;
    QPointer<DiarySafetyReader> m_reader;
    RowModel *m_versions;
    RowModel *m_steps;
};
