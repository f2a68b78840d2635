/*
 * Feeds the home screen from the workspace: three filtered record lists, plus texts and flags
 * worked out on each read. The constructor sets up the lists, followWorkspace() hands them the
 * workspace, and update() looks up the selected site again and emits the one changed signal that
 * the derived properties share. Apart from the lists, only that site's record is kept between
 * refreshes; the other getters ask the workspace directly and fall back to a default when there is
 * none.
 */
#include "today_view_controller.h"

#include "foundation/model/dates.h"
#include "foundation/model/tarvel_error.h"
#include "workspace/field_access.h"
#include "workspace/workspace.h"

#include <QCoroTask>

namespace {

// A free coroutine that takes its parameters by value: they live in the coroutine frame, so the
// download uses nothing of the controller and can outlast it.
QCoro::Task<void> downloadReporting(QPointer<Workspace> workspace, QString id)
{
    try {
        co_await workspace->downloadSite(id);
    } catch (const std::exception &error) {
        // The workspace may be destroyed during the wait; the QPointer is then null and the error
        // is dropped.
        if (workspace)
            workspace->setMessage(errorText(error));
    }
}

} // namespace

TodayViewController::TodayViewController(QObject *parent)
    : WorkspaceScreen(parent)
    , m_dueTasks(new RecordListModel(this))
    , m_todayAssignments(new RecordListModel(this))
    , m_draftDiaries(new RecordListModel(this))
{
    // Started (no start date, or one on or before the business day) and not
    // completed; earliest due date first, undated first of all.
    m_dueTasks->setModule(QStringLiteral("tasks"));
    m_dueTasks->setOrder(RecordListModel::DueDateAscending);
    m_dueTasks->setLimit(taskRows);
    m_dueTasks->setFilter([this](const StoredRecord &task) {
        if (!m_workspace)
            return false;
        const QVarLengthArray<QString, 4> read = task.texts({u"status", u"start_date"});
        // Dates are compared as text, which needs year-first keys: "2024-03-09" sorts before
        // "2024-03-10". An empty start date sorts before both, so it counts as started.
        return read[0] != QLatin1String("Completed") && read[1] <= m_workspace->today();
    });

    m_todayAssignments->setModule(QStringLiteral("assignments"));
    m_todayAssignments->setLimit(visitRows);
    m_todayAssignments->setFilter([this](const StoredRecord &visit) {
        return m_workspace && fieldText(visit, QStringLiteral("date")) == m_workspace->today();
    });

    m_draftDiaries->setModule(QStringLiteral("diaries"));
    m_draftDiaries->setStatus(QStringLiteral("Draft"));
    m_draftDiaries->setLimit(diaryRows);

    // allDraftsText is built from a list's count, so a new count has to be passed on as changed
    // for its binding to be read again.
    for (RecordListModel *model : {m_dueTasks, m_todayAssignments, m_draftDiaries})
        connect(model, &RecordListModel::countChanged, this, &TodayViewController::changed);
}

void TodayViewController::followWorkspace(Workspace *workspace)
{
    refreshOn(workspace, {&Workspace::recordsChanged, &Workspace::onlineChanged, &Workspace::downloadingChanged,
                          &Workspace::messageChanged, &Workspace::lastSyncChanged, &Workspace::submissionsChanged,
                          &Workspace::dataChanged, &Workspace::loadingChanged, &Workspace::revisionChanged,
                          &Workspace::cachedChanged});
    for (RecordListModel *model : {m_dueTasks, m_todayAssignments, m_draftDiaries})
        model->setWorkspace(workspace);
}

void TodayViewController::refreshFromWorkspace()
{
    update();
}

void TodayViewController::update()
{
    // Looked up again on each refresh, so the copy follows edits to the site and becomes empty
    // when no record is found.
    m_workingSite = m_workspace ? m_workspace->record(QStringLiteral("projects"), m_workspace->selectedProject())
                                : std::nullopt;
    emit changed();
}

QString TodayViewController::roleLine() const
{
    const QString role = m_workspace && m_workspace->user() ? m_workspace->user()->role : QString();
    if (role == QLatin1String("supervisor"))
        return QStringLiteral("Supervisor · assigned sites and crew");
    if (role == QLatin1String("viewer"))
        return QStringLiteral("Read only · assigned sites");
    // The fallback line, which also covers the empty role used when there is no member.
    return QStringLiteral("Administration · company operations");
}

QString TodayViewController::dateLine() const
{
    const QString today = m_workspace ? m_workspace->today() : formatDateKey(currentInstant());
    return displayDate(today) + QStringLiteral(" · Perth");
}

QString TodayViewController::roleSection() const
{
    if (!m_workspace)
        return {};
    if (isAdminOrManager(*m_workspace))
        return QStringLiteral("companyTools");
    if (m_workspace->user() && m_workspace->user()->role == QLatin1String("supervisor"))
        return QStringLiteral("supervision");
    // A viewer, a role not named above or a missing member gets no section.
    return {};
}

QString TodayViewController::workingSiteID() const
{
    return m_workingSite ? recordID(*m_workingSite) : QString();
}

QString TodayViewController::workingSiteAddress() const
{
    return m_workingSite ? fieldText(*m_workingSite, QStringLiteral("address")) : QString();
}

bool TodayViewController::canWrite() const
{
    return m_workspace && m_workspace->canWrite();
}

bool TodayViewController::showsCreateFirstSite() const
{
    // The offer waits for the first sync, as an empty project list says nothing before data has
    // arrived. Having no working site is not enough: the company must have no project records
    // either.
    return m_workspace && !loadingFirstSync() && !m_workingSite
           && m_workspace->records(QStringLiteral("projects"), true).isEmpty()
           && isAdminOrManager(*m_workspace) && m_workspace->canWrite();
}

bool TodayViewController::loadingFirstSync() const
{
    // Loading counts as the first sync only while there is neither a revision nor cached data;
    // once one of them exists, later loading leaves the page as it is.
    return m_workspace && m_workspace->loading() && m_workspace->revision().isEmpty() && !m_workspace->cached();
}

QString TodayViewController::allDraftsText() const
{
    // matchCount goes beyond the three rows listed: 7 drafts give "All 7 unfinished diaries",
    // while 3 are all on screen and give an empty text.
    const int drafts = m_draftDiaries->matchCount();
    return drafts > diaryRows ? QStringLiteral("All %1 unfinished diaries").arg(drafts) : QString();
}

QString TodayViewController::syncLine() const
{
    // A missing workspace counts as zero and so reads as confirmed; 2 gives "2 awaiting
    // confirmation".
    const int unconfirmed = m_workspace ? m_workspace->unconfirmedCount() : 0;
    return unconfirmed ? QStringLiteral("%1 awaiting confirmation").arg(unconfirmed)
                       : QStringLiteral("Submissions confirmed");
}

QString TodayViewController::syncCentreValue() const
{
    const int unconfirmed = m_workspace ? m_workspace->unconfirmedCount() : 0;
    return unconfirmed ? QStringLiteral("%1 awaiting confirmation").arg(unconfirmed)
                       : QStringLiteral("All submissions confirmed");
}

bool TodayViewController::showsDownload() const
{
    return m_workingSite && m_workspace && m_workspace->online();
}

QString TodayViewController::downloadText() const
{
    return downloading() ? QStringLiteral("Downloading site…") : QStringLiteral("Download site for offline work");
}

bool TodayViewController::downloading() const
{
    return m_workspace && m_workspace->downloading();
}

QString TodayViewController::message() const
{
    return m_workspace ? m_workspace->message() : QString();
}

QString TodayViewController::lastSyncText() const
{
    if (!m_workspace || !m_workspace->lastSync().isValid())
        return {};
    return QStringLiteral("Last updated ") + formatTimeKey(m_workspace->lastSync()) + QStringLiteral(" · Perth");
}

void TodayViewController::downloadSite()
{
    if (!m_workspace || downloading())
        return;
    // A QCoro task starts at once and runs on when the returned Task is dropped. Nothing awaits it
    // here, so errors have to be handled inside the coroutine.
    downloadReporting(m_workspace, workingSiteID());
}

EditorDestination TodayViewController::siteWorkDestination(const QString &entity) const
{
    // A new project is itself a site, so only the other entities are given the working site's id.
    if (entity == QLatin1String("projects"))
        return EditorDestination::newRecord(entity);
    return EditorDestination::newRecord(entity, workingSiteID());
}

EditorDestination TodayViewController::draftDestination(const QJsonObject &diary) const
{
    return EditorDestination::edit(QStringLiteral("diaries"), diary);
}

