#pragma once

#include "workspace/workspace_screen.h"
#include "editor/sync/sync_rows.h"
#include "foundation/model/json.h"
#include "foundation/schema/tarvel_schema.h"
#include "foundation/storage/offline_records.h"
#include "ui/editor_destination.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantList>
#include <optional>

class Navigation;
class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")
Q_MOC_INCLUDE("ui/navigation.h")

// The review of one queued submission, as it stood when the screen opened:
// its saved entries beside the current record, and the corrections that leave
// it queued until the member discards it. Opening a correction of work still
// due to be sent first keeps that work from the upload (it then needs review),
// so the original and its correction never both reach the service. The
// failure of the last correction shows in `error`.
class SubmissionReviewController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Navigation *navigation READ navigation WRITE setNavigation NOTIFY navigationChanged)
    Q_PROPERTY(QString submissionId READ submissionId WRITE setSubmissionId NOTIFY submissionIdChanged)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(QString submissionError READ submissionError NOTIFY changed)
    Q_PROPERTY(bool outcomeUnknown READ outcomeUnknown NOTIFY changed)
    Q_PROPERTY(SyncRows *entries READ entries CONSTANT)
    Q_PROPERTY(bool openToCorrection READ openToCorrection NOTIFY changed)
    Q_PROPERTY(bool showsHandoverCorrection READ showsHandoverCorrection NOTIFY changed)
    Q_PROPERTY(bool showsPhotoRelink READ showsPhotoRelink NOTIFY changed)
    Q_PROPERTY(QVariantList photoChoices READ photoChoices NOTIFY changed)
    Q_PROPERTY(QString photoParent READ photoParent WRITE setPhotoParent NOTIFY photoParentChanged)
    Q_PROPERTY(bool showsCurrentRecord READ showsCurrentRecord NOTIFY changed)
    Q_PROPERTY(bool canReviewAgainstCurrent READ canReviewAgainstCurrent NOTIFY changed)
    Q_PROPERTY(bool canCreateCorrected READ canCreateCorrected NOTIFY changed)

public:
    // The photograph's link fields with the modules of their records, in order.
    struct PhotoLink {
        QString key;
        QString module;
    };
    static const QList<PhotoLink> &photoLinks();
    static const QStringList &correctableModules();

    explicit SubmissionReviewController(QObject *parent = nullptr);
    ~SubmissionReviewController() override;

    Navigation *navigation() const;
    void setNavigation(Navigation *navigation);
    QString submissionId() const { return m_submissionId; }
    void setSubmissionId(const QString &id);
    const std::optional<LocalSubmission> &command() const { return m_command; }

    bool found() const { return m_command.has_value(); }
    QString submissionError() const { return m_command ? m_command->error : QString(); }
    bool outcomeUnknown() const { return m_command && m_command->outcomeUnknown.value_or(false); }
    SyncRows *entries() const { return m_entries; }
    bool openToCorrection() const;
    bool showsHandoverCorrection() const;
    bool showsPhotoRelink() const { return photoLink().has_value(); }
    // The photograph's link in use: the first with a saved value, while a
    // relink may run.
    std::optional<PhotoLink> photoLink() const;
    // {"id", "title"}: "Choose corrected record" (id "") and then the records
    // of the link's module on the submission's site, pending ones included.
    QVariantList photoChoices() const;
    QString photoParent() const { return m_photoParent; }
    void setPhotoParent(const QString &id);
    // The server record the saved entries edit, when it is still there.
    std::optional<Record> currentRecord() const;
    bool showsCurrentRecord() const { return currentRecord().has_value(); }
    bool canReviewAgainstCurrent() const;
    bool canCreateCorrected() const;

    // The label the module's schema gives the field ("project_id" of a task →
    // "Site"); for a key the schema does not name, the key in words
    // ("project_id" → "Project Id").
    static QString entryTitle(const QString &key, const QList<FieldSpec> &fields = {});
    // The value's text; "Saved field data" when that is empty.
    static QString entryValue(const JSONValue &value);
    // The module whose records a saved entry links to: the schema's lookup
    // field, an edit's own record ("id"), a photograph's parent, the site, a
    // handover's plan; none for an entry that links nothing.
    std::optional<QString> linkedModule(const QString &key) const;
    // One row of "Your saved entries": a linked entry is titled as the
    // linked kind of record ("Site", "Task") where the schema gives no label,
    // and shows the linked record's title when the device holds it.
    QVariantMap entryRow(const QString &key) const;

    // The editor destinations of the two record corrections.
    EditorDestination againstCurrentDestination(const Record &current) const;
    EditorDestination correctedDestination() const;

    Q_INVOKABLE void reviewAgainstCurrent();
    Q_INVOKABLE void createCorrected();
    Q_INVOKABLE void relinkPhoto();
    Q_INVOKABLE void correctHandover();
    Q_INVOKABLE void openCurrentRecord();

    QCoro::Task<void> openEditorTask(EditorDestination destination);
    QCoro::Task<void> relinkPhotoTask();
    QCoro::Task<void> correctHandoverTask();

signals:
    void navigationChanged();
    void submissionIdChanged();
    void changed();
    void photoParentChanged();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    void takeCommand();
    // Keeps the submission from the upload; false (the reason in the
    // action's error) when it can no longer be corrected.
    QCoro::Task<bool> holdCommand(ScreenAction &action);

    QPointer<Navigation> m_navigation;
    QMetaObject::Connection m_editorClosed;
    // The submission whose correction's editor is open; "" for none.
    QString m_correcting;
    QString m_submissionId;
    std::optional<LocalSubmission> m_command;
    SyncRows *m_entries;
    QString m_photoParent;
};
