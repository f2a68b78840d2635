#pragma once

#include "ui/screen_controller.h"

#include <QPointer>

// Takes `store` as the workspace of `screen`, held in `held`: drops every
// connection from the workspace before to the screen, keeps the pointer and
// follows the new one's generation. False, doing nothing, when it is the
// workspace already held. The typed bases of the two workspaces
// (WorkspaceScreen, TechnicianScreen) build their `workspace` property on it.
template<class Store>
bool takeStore(ScreenController *screen, QPointer<Store> &held, Store *store)
{
    if (held == store)
        return false;
    if (held)
        QObject::disconnect(held, nullptr, screen, nullptr);
    held = store;
    screen->followStore(store);
    return true;
}
