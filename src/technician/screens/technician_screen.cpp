#include "technician/screens/technician_screen.h"

#include "foundation/model/dates.h"
#include "technician/store/technician_workspace.h"

TechnicianScreen::TechnicianScreen(QObject *parent)
    : ScreenController(parent)
{
}

void TechnicianScreen::setWorkspace(TechnicianWorkspace *workspace)
{
    if (m_workspace == workspace)
        return;
    if (m_workspace)
        disconnect(m_workspace, nullptr, this, nullptr);
    m_workspace = workspace;
    followStore(workspace);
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
    workspaceUpdated();
    emit changed();
}

QString TechnicianScreen::todayKey()
{
    return formatDateKey(currentInstant());
}
