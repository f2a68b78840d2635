/*
 * Reopens a queued map submission for correction in the area editor. The workspace and the
 * submission id may arrive in either order, and once both are there the matching submission is
 * held in m_command. loadPlan() then looks up its plan, fetches the picture if the plan is an
 * image, and presents the editor with the retained values. When that editor is dismissed, the
 * submission is released and this screen is popped.
 */
#include "editor/sync/map_submission_correction.h"

#include "foundation/model/tarvel_error.h"
#include "ui/navigation.h"
#include "workspace/workspace.h"

namespace {

const QString planGoneText = QStringLiteral("The current plan is no longer available. Your handover is retained.");

} // namespace

MapSubmissionCorrectionController::MapSubmissionCorrectionController(QObject *parent) : WorkspaceScreen(parent) {}

MapSubmissionCorrectionController::~MapSubmissionCorrectionController() = default;

void MapSubmissionCorrectionController::followWorkspace(Workspace *workspace)
{
    Q_UNUSED(workspace)
    takeCommand();
}

Navigation *MapSubmissionCorrectionController::navigation() const
{
    return m_navigation;
}

void MapSubmissionCorrectionController::setNavigation(Navigation *navigation)
{
    if (m_navigation == navigation)
        return;
    // Drops the connection to the previous navigation, whose dismissed sheets would otherwise
    // still reach editorClosed().
    disconnect(m_dismissed);
    m_navigation = navigation;
    if (navigation)
        m_dismissed = connect(navigation, &Navigation::sheetDismissed, this, &MapSubmissionCorrectionController::editorClosed);
    emit navigationChanged();
}

void MapSubmissionCorrectionController::setSubmissionId(const QString &id)
{
    if (m_submissionId == id)
        return;
    m_submissionId = id;
    // takeCommand() keeps a submission it already holds, so the old one has to be cleared before
    // the new id is looked up.
    m_command.reset();
    takeCommand();
    emit submissionIdChanged();
}

// Does nothing until both the workspace and the id are set, and can be called again as long as no
// submission was found. The submission is copied, so later changes to the workspace's list do not
// alter m_command.
void MapSubmissionCorrectionController::takeCommand()
{
    if (m_command || !m_workspace || m_submissionId.isEmpty())
        return;
    for (const LocalSubmission &submission : m_workspace->submissions())
        if (submission.id == m_submissionId)
            m_command = submission;
}

std::optional<Record> MapSubmissionCorrectionController::plan() const
{
    if (!m_command || !m_workspace)
        return std::nullopt;
    const QString id = json::text(m_command->record.value(QLatin1String("map_id")));
    if (id.isEmpty())
        return std::nullopt;
    return m_workspace->record(QStringLiteral("site_maps"), id);
}

// Finds the area as the workspace now holds it, by the id in the submission's record. The result
// is empty when the workspace has no such area.
std::optional<Record> MapSubmissionCorrectionController::area() const
{
    if (!m_command || !m_workspace)
        return std::nullopt;
    const QString id = json::text(m_command->record.value(QLatin1String("id")));
    if (id.isEmpty())
        return std::nullopt;
    return m_workspace->record(QStringLiteral("map_areas"), id);
}

QString MapSubmissionCorrectionController::planTitle() const
{
    const std::optional<Record> found = plan();
    return found ? recordTitle(*found) : QString();
}

Record MapSubmissionCorrectionController::retainedValues() const
{
    Record retained = m_command ? m_command->record : Record();
    retained.insert(QStringLiteral("_recovery_id"), m_command ? m_command->id : QString());
    const std::optional<Record> current = area();
    // Replaces the retained timestamp with that of the current area, so the correction is based on
    // the area as it stands now and not as it stood when the submission was queued. Without a
    // current area the value is null.
    retained.insert(QStringLiteral("expected_updated_at"),
                    current ? current->value(QLatin1String("updated_at")) : JSONValue(QJsonValue::Null));
    // An area without updated_at yields an undefined value, and inserting that into a JSON object
    // removes the key. Null is written instead, so the key is always present.
    if (retained.value(QLatin1String("expected_updated_at")).isUndefined())
        retained.insert(QStringLiteral("expected_updated_at"), QJsonValue::Null);
    return retained;
}

QVariantMap MapSubmissionCorrectionController::editorArguments() const
{
    const std::optional<Record> current = area();
    // A missing area or image is passed as an explicit null, while a missing plan becomes an empty
    // record.
    return {
        {QStringLiteral("map"), plan().value_or(Record())},
        {QStringLiteral("area"), current ? QVariant(*current) : QVariant::fromValue(nullptr)},
        {QStringLiteral("image"), m_image ? QVariant(*m_image) : QVariant::fromValue(nullptr)},
        {QStringLiteral("retained"), retainedValues()},
    };
}

void MapSubmissionCorrectionController::loadPlan()
{
    loadPlanTask();
}

QCoro::Task<void> MapSubmissionCorrectionController::loadPlanTask()
{
    // A call made before the workspace is set leaves m_started false, so it can be repeated. After
    // that the load runs once.
    if (m_started || !m_workspace)
        co_return;
    m_started = true;
    // Taken before the first suspension, so that the checks after co_await can tell whether the
    // screen's state has moved on meanwhile.
    ScreenGuard guard = this->guard();
    const std::optional<Record> found = plan();
    if (!found) {
        setError(planGoneText);
        co_return;
    }
    if (json::text(found->value(QLatin1String("source_type"))) == QLatin1String("image")) {
        try {
            const QByteArray bytes = co_await m_workspace->openSitePlan(recordID(*found));
            if (guard.stale())
                co_return;
            const QImage picture = QImage::fromData(bytes);
            // Bytes that do not decode to a picture leave m_image unset, and the editor then opens
            // with a null image.
            if (!picture.isNull())
                m_image = picture;
        } catch (const std::exception &failure) {
            if (!guard.stale())
                setError(errorText(failure));
            co_return;
        }
    }
    // Set before the editor opens, because editorClosed() leaves this screen only once m_loaded is
    // true.
    m_loaded = true;
    emit loadedChanged();
    openEditor();
}

void MapSubmissionCorrectionController::openEditor()
{
    if (m_navigation)
        m_navigation->present(NavigationRequest::screen(Destination::AreaEditor, editorArguments()));
}

void MapSubmissionCorrectionController::editorClosed(const NavigationRequest &request)
{
    // sheetDismissed reports other sheets as well, and those must neither release the submission
    // nor pop this screen.
    if (request.destination != Destination::AreaEditor)
        return;
    // Unless the corrected handover was saved, the original it held goes
    // back to the member.
    if (m_command && m_workspace)
        m_workspace->releaseFromCorrection(m_command->id);
    // Closing the editor returns to the review.
    if (m_loaded && m_navigation)
        m_navigation->pop();
}
