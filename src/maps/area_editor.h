#pragma once

#include "workspace/workspace_screen.h"
#include "qml_json.h"
#include "foundation/model/json.h"
#include "foundation/model/work_geometry.h"
#include "foundation/model/workspace_user.h"
#include "foundation/storage/draft_vault.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// The work-area editor: marks a point, line or area on a plan (by tapping the
// plan surface or typing coordinates) with the crew handover fields, saves or
// retires the area through the workspace's submission queue, and keeps the
// unconfirmed form as an encrypted device draft ("map_areas") of the same
// member, company and role, offered for restoring when the editor opens again.
class AreaEditorController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    // The plan (with its prepared features), the area edited (empty for a new
    // one) and the values a correction carries in (empty for none).
    Q_PROPERTY(QVariant map READ mapValue WRITE setMapValue NOTIFY openedChanged)
    Q_PROPERTY(QVariant area READ areaValue WRITE setAreaValue NOTIFY openedChanged)
    Q_PROPERTY(QVariant retained READ retainedValue WRITE setRetainedValue NOTIFY openedChanged)

    Q_PROPERTY(QString title READ title NOTIFY openedChanged)
    Q_PROPERTY(bool editingArea READ editingArea NOTIFY openedChanged)
    Q_PROPERTY(bool imagePlan READ imagePlan NOTIFY openedChanged)
    Q_PROPERTY(QVariant surfaceAreas READ surfaceAreasValue NOTIFY openedChanged)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY accessChanged)
    Q_PROPERTY(bool offlineNotice READ offlineNotice NOTIFY accessChanged)
    Q_PROPERTY(QVariantList taskChoices READ taskChoices NOTIFY accessChanged)
    Q_PROPERTY(QVariantList statusChoices READ statusChoices CONSTANT)
    Q_PROPERTY(QVariantList typeChoices READ typeChoices CONSTANT)

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY valuesChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY valuesChanged)
    Q_PROPERTY(QString workDate READ workDate WRITE setWorkDate NOTIFY valuesChanged)
    Q_PROPERTY(QString crew READ crew WRITE setCrew NOTIFY valuesChanged)
    Q_PROPERTY(QString completedNotes READ completedNotes WRITE setCompletedNotes NOTIFY valuesChanged)
    Q_PROPERTY(QString nextNotes READ nextNotes WRITE setNextNotes NOTIFY valuesChanged)
    Q_PROPERTY(QString constraintsNotes READ constraintsNotes WRITE setConstraintsNotes NOTIFY valuesChanged)
    Q_PROPERTY(QString taskID READ taskID WRITE setTaskID NOTIFY valuesChanged)

    Q_PROPERTY(QString type READ type WRITE setType NOTIFY markingChanged)
    Q_PROPERTY(bool drawing READ drawing WRITE setDrawing NOTIFY markingChanged)
    Q_PROPERTY(QVariant vertices READ verticesValue NOTIFY markingChanged)
    Q_PROPERTY(QString markingHint READ markingHint NOTIFY markingChanged)
    Q_PROPERTY(QString coordinateX READ coordinateX WRITE setCoordinateX NOTIFY coordinatesChanged)
    Q_PROPERTY(QString coordinateY READ coordinateY WRITE setCoordinateY NOTIFY coordinatesChanged)

    Q_PROPERTY(bool initialised READ initialised NOTIFY draftStateChanged)
    Q_PROPERTY(bool showRestore READ showRestore NOTIFY draftStateChanged)
    Q_PROPERTY(bool draftReady READ draftReady NOTIFY draftStateChanged)
    Q_PROPERTY(bool committed READ committed NOTIFY draftStateChanged)

public:
    explicit AreaEditorController(QObject *parent = nullptr);
    ~AreaEditorController() override;

    QJsonObject map() const { return m_map; }
    void setMap(const QJsonObject &map);
    QJsonObject area() const { return m_area; }
    void setArea(const QJsonObject &area);
    QJsonObject retained() const { return m_retained; }
    void setRetained(const QJsonObject &retained);
    QVariant mapValue() const { return m_map.toVariantMap(); }
    void setMapValue(const QVariant &value) { setMap(jsonFromQml(value).toObject()); }
    QVariant areaValue() const { return m_area.toVariantMap(); }
    void setAreaValue(const QVariant &value) { setArea(jsonFromQml(value).toObject()); }
    QVariant retainedValue() const { return m_retained.toVariantMap(); }
    void setRetainedValue(const QVariant &value) { setRetained(jsonFromQml(value).toObject()); }
    QVariant surfaceAreasValue() const { return surfaceAreas().toVariantList(); }
    QVariant verticesValue() const { return vertices().toVariantList(); }
    // Where the drafts go; the application's shared vault unless set.
    void setVault(std::shared_ptr<DraftVault> vault) { m_vault = std::move(vault); }

    QString title() const;
    bool editingArea() const { return !m_area.isEmpty(); }
    bool imagePlan() const;
    QJsonArray surfaceAreas() const;
    bool canWrite() const;
    bool offlineNotice() const;
    // "None" (""), then the tasks of the plan's site, pending ones included.
    QVariantList taskChoices() const;
    static QVariantList statusChoices();
    static QVariantList typeChoices();

    QString name() const { return value(QStringLiteral("name")); }
    void setName(const QString &text) { setValue(QStringLiteral("name"), text); }
    QString status() const { return value(QStringLiteral("status")); }
    void setStatus(const QString &text) { setValue(QStringLiteral("status"), text); }
    QString workDate() const { return value(QStringLiteral("work_date")); }
    void setWorkDate(const QString &text) { setValue(QStringLiteral("work_date"), text); }
    QString crew() const { return value(QStringLiteral("crew")); }
    void setCrew(const QString &text) { setValue(QStringLiteral("crew"), text); }
    QString completedNotes() const { return value(QStringLiteral("completed_notes")); }
    void setCompletedNotes(const QString &text) { setValue(QStringLiteral("completed_notes"), text); }
    QString nextNotes() const { return value(QStringLiteral("next_notes")); }
    void setNextNotes(const QString &text) { setValue(QStringLiteral("next_notes"), text); }
    QString constraintsNotes() const { return value(QStringLiteral("constraints_notes")); }
    void setConstraintsNotes(const QString &text) { setValue(QStringLiteral("constraints_notes"), text); }
    QString taskID() const { return value(QStringLiteral("task_id")); }
    void setTaskID(const QString &text) { setValue(QStringLiteral("task_id"), text); }

    QString type() const { return m_type; }
    void setType(const QString &type);
    bool drawing() const { return m_drawing; }
    void setDrawing(bool drawing);
    QJsonArray vertices() const;
    QString markingHint() const;
    QString coordinateX() const { return m_coordinateX; }
    void setCoordinateX(const QString &text);
    QString coordinateY() const { return m_coordinateY; }
    void setCoordinateY(const QString &text);

    bool initialised() const { return m_initialised; }
    bool showRestore() const { return m_showRestore; }
    bool draftReady() const { return m_draftReady; }
    bool committed() const { return m_committed; }

    const Record &values() const { return m_values; }
    const std::optional<WorkGeometry> &geometry() const { return m_geometry; }
    // The draft's record key: "review:" + the correction's "_recovery_id",
    // else the plan id, ":" and the area id ("new" for a new area).
    QString draftKey() const;
    // The record a save sends (before "project_id" is added).
    Record submittedRecord(const WorkGeometry &geometry, bool retire) const;
    // The device draft as it would be written now.
    DraftEnvelope draftEnvelope() const;

    // Runs once: fills the form and looks up the device draft.
    QCoro::Task<void> load();
    Q_INVOKABLE void start() { load(); }
    // A tapped plan position: replaces the point of a "Point", else appends.
    Q_INVOKABLE void addVertex(const QVariantList &point);
    Q_INVOKABLE void addCoordinate();
    Q_INVOKABLE void undoLastPoint();
    Q_INVOKABLE void clearNewPoints();

    QCoro::Task<void> save(bool retire);
    Q_INVOKABLE void submit(bool retire) { save(retire); }
    // Writes the draft when the editor may: throws the store's error.
    QCoro::Task<void> saveDeviceDraft();
    Q_INVOKABLE void restoreDraft();
    Q_INVOKABLE void discardDraft();
    // "Keep encrypted draft & close" and "Discard device draft".
    Q_INVOKABLE void keepDraftAndClose();
    Q_INVOKABLE void discardDraftAndClose();

signals:
    void openedChanged();
    void accessChanged();
    void valuesChanged();
    void markingChanged();
    void coordinatesChanged();
    void draftStateChanged();
    // The sheet should close.
    void closeRequested();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    // Workspace::recordVersionMoved: the form of that area moves onto the
    // version the member's own confirmed change made when it stood on the one
    // that change replaced (moveOpenFormVersion), and so does a draft it
    // offers to restore.
    void followConfirmedVersion(const QString &entity, const QString &id, const JSONValue &from, const JSONValue &to);
    QString value(const QString &key) const { return fieldText(m_values, key); }
    void setValue(const QString &key, const QString &text);
    void scheduleAutosave();
    QCoro::Task<void> autosave();
    // Whether a device draft may be written now (set up, not committed, the owner signed in).
    bool mayWriteDraft() const;
    // Hands the marking of the quiet period to the vault, to be stored even
    // when this editor is gone (left, signed out, quitting).
    void writePendingDraft();
    QCoro::Task<void> writeOnLeaving();
    QCoro::Task<void> keepAndClose();
    QCoro::Task<void> deleteDraft();
    std::shared_ptr<DraftVault> vault() const;
    void setDraftState(bool initialised, bool showRestore, bool draftReady, bool committed);

    std::shared_ptr<DraftVault> m_vault;
    QJsonObject m_map;
    QJsonObject m_area;
    QJsonObject m_retained;
    Record m_values;
    std::optional<WorkGeometry> m_geometry;
    QString m_type = QStringLiteral("Point");
    QList<WorkGeometry::Position> m_vertices;
    bool m_drawing = false;
    QString m_coordinateX;
    QString m_coordinateY;
    std::optional<WorkspaceUser> m_owner;
    bool m_initialised = false;
    bool m_loading = false;
    bool m_committed = false;
    std::optional<DraftEnvelope> m_restored;
    // The draft file of this form cannot be used by the member (unreadable, or
    // saved under another role): it is never written over nor removed.
    bool m_foreignDraft = false;
    bool m_showRestore = false;
    bool m_draftReady = false;
    QTimer m_autosave;
};
