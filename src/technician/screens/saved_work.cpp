/*
 * Turns the workspace's offline packet into the saved-work panel's texts and rows, runs its
 * download, sync and discard, and maps tabs to titles and back. Rows are rebuilt from the packet
 * in workspaceUpdated, so the entry count is as fresh as the last such update. Downloading and
 * discarding are coroutines that check for staleness after a successful wait, before they report a
 * result. A discard takes two calls: requestDiscard keeps the id, and confirmDiscard starts the
 * task for it.
 */
#include "technician/screens/saved_work.h"

#include "technician/screens/technician_rules.h"
#include "technician/store/technician_workspace.h"

#include "foundation/model/tarvel_error.h"

#include <QLocale>

QString TechnicianTabsController::titleOf(int tab)
{
    switch (tab) {
    case Today:
        return QStringLiteral("Today");
    case Diaries:
        return QStringLiteral("Diaries");
    case Safety:
        return QStringLiteral("Safety");
    case More:
        return QStringLiteral("More");
    }
    // A plain int outside the enum ends here: 4 gives an empty title.
    return {};
}

// Compares with titleOf, so both directions share one set of titles. The match is exact: "today"
// finds no tab.
std::optional<TechnicianTabsController::Tab> TechnicianTabsController::tabNamed(const QString &title)
{
    for (const QVariant &tab : tabs())
        if (titleOf(tab.toInt()) == title)
            return Tab(tab.toInt());
    return std::nullopt;
}

QString TechnicianTabsController::statusText() const
{
    return workspace() ? workspace()->statusText() : QString();
}

TechnicianOfflineWorkController::TechnicianOfflineWorkController(QObject *parent)
    : TechnicianScreen(parent)
    , m_entries(new RowModel({"key", "title", "stateLine", "needsReview"}, this))
{
    // canDownload depends on busy() but notifies through changed, so the busy signal has to be
    // passed on or bindings would keep the old value.
    connect(this, &ScreenController::busyChanged, this, &TechnicianScreen::changed);
}

QString TechnicianOfflineWorkController::accessLine() const
{
    // The dereference of the packet below relies on this check having passed first.
    if (workspace() && technician::accessWindowOpen(workspace()->offlinePacket(), workspace()->now())) {
        const QDateTime expires = workspace()->offlinePacket()->expiresAt.toLocalTime();
        const QLocale locale;
        return QStringLiteral("Downloaded access expires ") + locale.toString(expires.date(), QStringLiteral("d MMM yyyy"))
               + QStringLiteral(" at ") + locale.toString(expires.time(), QLocale::ShortFormat) + QLatin1Char('.');
    }
    return QStringLiteral("Download your work while connected to save task updates, timesheets, issues and photos offline.");
}

bool TechnicianOfflineWorkController::canDownload() const
{
    return workspace() && workspace()->canDownload() && !busy();
}

bool TechnicianOfflineWorkController::online() const
{
    return workspace() && workspace()->online();
}

QString TechnicianOfflineWorkController::countLine() const
{
    return QString::number(m_entries->count()) + QStringLiteral(" saved on this device · not yet confirmed by the server.");
}

void TechnicianOfflineWorkController::workspaceUpdated()
{
    QList<QVariantMap> rows;
    if (workspace()) {
        for (const WorkerPendingCommand &command : technician::unconfirmed(workspace()->offlinePacket())) {
            // The state line adds the error only when there is one: state "Needs review" with
            // error "Site closed" reads "Needs review · Site closed".
            rows.append({
                {QStringLiteral("key"), command.id},
                {QStringLiteral("title"), technician::entryTitle(command)},
                {QStringLiteral("stateLine"),
                 command.error.isEmpty() ? command.state : command.state + QStringLiteral(" · ") + command.error},
                {QStringLiteral("needsReview"), command.state == QLatin1String("Needs review")},
            });
        }
    }
    // Runs without a workspace too, which empties the list.
    m_entries->setRows(rows);
}

void TechnicianOfflineWorkController::download() { downloadTask(); }

QCoro::Task<> TechnicianOfflineWorkController::downloadTask()
{
    auto action = beginAction();
    if (!action || !workspace())
        co_return;
    emit changed();
    try {
        co_await workspace()->downloadOfflineWork();
        if (action->stale())
            co_return;
        action->succeed();
    } catch (const std::exception &failure) {
        action->fail(failure);
    }
}

void TechnicianOfflineWorkController::syncNow()
{
    if (workspace())
        workspace()->refresh();
}

void TechnicianOfflineWorkController::requestDiscard(const QString &id) { setDiscardID(id); }

void TechnicianOfflineWorkController::cancelDiscard() { setDiscardID({}); }

void TechnicianOfflineWorkController::confirmDiscard()
{
    if (!m_discardID.isEmpty())
        discardTask(m_discardID);
}

// The id is taken by value: m_discardID may change during the wait, and a reference to it would
// then name another entry.
QCoro::Task<> TechnicianOfflineWorkController::discardTask(QString id)
{
    ScreenGuard screen = guard();
    if (!workspace())
        co_return;
    try {
        co_await workspace()->discardPending(id);
        if (screen.stale())
            co_return;
    } catch (const std::exception &failure) {
        if (screen.stale())
            co_return;
        // A cancelled discard shows no error, but it still leaves the confirmation below.
        if (!dynamic_cast<const CancelledError *>(&failure))
            setError(errorText(failure));
    }
    // Reached after success and failure alike, so a failed discard has to be requested again.
    setDiscardID({});
}

void TechnicianOfflineWorkController::setDiscardID(const QString &id)
{
    if (m_discardID == id)
        return;
    m_discardID = id;
    emit discardIDChanged();
}
