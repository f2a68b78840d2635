#pragma once

#include "workspace/workspace_screen.h"
#include "foundation/model/json.h"
#include "foundation/storage/offline_records.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QVariantMap>
#include <optional>

class Navigation;
class Workspace;
struct NavigationRequest;
Q_MOC_INCLUDE("workspace/workspace.h")
Q_MOC_INCLUDE("ui/navigation.h")

// A queued work-area handover reopened on the current plan: finds the plan
// and work area as they are now, loads the plan picture for an image plan,
// then opens the work-area editor started from the saved handover. Closing
// the editor leaves this screen. The reviewed submission is never changed
// here; the editor's save queues a new one. Why the plan could not be opened
// shows in `error`.
class MapSubmissionCorrectionController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Navigation *navigation READ navigation WRITE setNavigation NOTIFY navigationChanged)
    Q_PROPERTY(QString submissionId READ submissionId WRITE setSubmissionId NOTIFY submissionIdChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString planTitle READ planTitle NOTIFY loadedChanged)

public:
    explicit MapSubmissionCorrectionController(QObject *parent = nullptr);
    ~MapSubmissionCorrectionController() override;

    Navigation *navigation() const;
    void setNavigation(Navigation *navigation);
    QString submissionId() const { return m_submissionId; }
    void setSubmissionId(const QString &id);

    bool loaded() const { return m_loaded; }
    QString planTitle() const;
    const std::optional<QImage> &image() const { return m_image; }

    // The current plan ("site_maps" of the saved "map_id") and work area
    // ("map_areas" of the saved "id"), looked up now.
    std::optional<Record> plan() const;
    std::optional<Record> area() const;
    // The saved handover with "_recovery_id" (the submission) and
    // "expected_updated_at" (the area's "updated_at", or null) set over it.
    Record retainedValues() const;
    // The work-area editor's properties: {"map", "area", "image", "retained"}.
    QVariantMap editorArguments() const;

    // Loads the plan once and then opens the work-area editor.
    Q_INVOKABLE void loadPlan();
    QCoro::Task<void> loadPlanTask();

signals:
    void navigationChanged();
    void submissionIdChanged();
    void loadedChanged();

private:
    void followWorkspace(Workspace *workspace) override;
    void takeCommand();
    void openEditor();
    void editorClosed(const NavigationRequest &request);

    QPointer<Navigation> m_navigation;
    QMetaObject::Connection m_dismissed;
    QString m_submissionId;
    std::optional<LocalSubmission> m_command;
    std::optional<QImage> m_image;
    bool m_loaded = false;
    bool m_started = false;
};
