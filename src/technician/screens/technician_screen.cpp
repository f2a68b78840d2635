/*
 * Connects the technician screens to their workspace. Each followed workspace signal leads to
 * update(), which lets the subclass refresh its own state and then announces `changed`. Commands
 * take the other direction: sendFieldCommand() opens an action, submits through the workspace and
 * settles the action with success or failure.
 */
#include "technician/screens/technician_screen.h"
#include "ui/followed_store.h"

#include "foundation/model/dates.h"
#include "technician/screens/technician_rules.h"
#include "technician/store/technician_workspace.h"
#include "technician/store/worker_rules.h"

TechnicianScreen::TechnicianScreen(QObject *parent)
    : ScreenController(parent)
    , m_pull(new PullRefresh([this] { return refreshWorkspace(); }, this))
{
}

QCoro::Task<> TechnicianScreen::refreshWorkspace()
{
    if (m_workspace)
        co_await m_workspace->refresh();
}

void TechnicianScreen::setWorkspace(TechnicianWorkspace *workspace)
{
    if (!takeStore(this, m_workspace, workspace))
        return;
    // The workspace may be null; the update below then still runs, so the screen drops what it
    // showed of the former one.
    if (workspace) {
        for (auto signal : {&TechnicianWorkspace::profileChanged, &TechnicianWorkspace::siteDataChanged,
                            &TechnicianWorkspace::selectedSiteChanged, &TechnicianWorkspace::onlineChanged,
                            &TechnicianWorkspace::offlinePacketChanged, &TechnicianWorkspace::canDownloadChanged,
                            &TechnicianWorkspace::messageChanged, &TechnicianWorkspace::originChanged})
            connect(workspace, signal, this, &TechnicianScreen::update);
    }
    emit workspaceChanged();
    update();
}

void TechnicianScreen::update()
{
    // The hook comes before the signal, so bindings that read again on `changed` find the
    // subclass's state already refreshed.
    workspaceUpdated();
    emit changed();
}

QString TechnicianScreen::todayKey()
{
    return formatDateKey(currentInstant());
}

QVariantList TechnicianScreen::siteChoiceRows() const
{
    const auto choice = [](const QString &id, const QString &title) {
        return QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
    };
    QVariantList choices{choice(QString(), QStringLiteral("Select a site"))};
    // Without a workspace the undefined profile yields no sites, leaving just the "Select a site"
    // row.
    const JSONValue profile = m_workspace ? m_workspace->profileValue() : JSONValue(QJsonValue::Undefined);
    for (const Record &site : technician::listOf(json::lookup(profile, QStringLiteral("sites")))) {
        const QString demo = fieldNumber(site, QStringLiteral("demo")) == 1 ? QStringLiteral(" · Demo") : QString();
        choices.append(choice(json::text(site.value(QStringLiteral("id"))), recordTitle(site) + demo));
    }
    return choices;
}

QCoro::Task<> TechnicianScreen::sendFieldCommand(bool enabled, QString action, QJsonObject record,
                                                 std::function<void()> sent)
{
    if (!enabled || !m_workspace)
        co_return;
    auto step = beginAction();
    if (!step)
        co_return;
    try {
        const QString key = issueKey(action, worker::commandPayload(action, record));
        co_await m_workspace->submit(action, record, key);
        // The screen may have moved on while the command was under way. The command has been
        // submitted by then, but neither `sent` nor the success may touch the newer state.
        if (step->stale())
            co_return;
        // What the success empties belongs to the form the command is done for.
        if (sent)
            sent();
        step->succeed();
    } catch (const std::exception &failure) {
        step->fail(failure);
    }
}
