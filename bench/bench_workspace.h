/*
 * Gives a benchmark a real workspace whose surroundings repeat from run to run. The constructor
 * installs the keychain, then moves a filled environment into the workspace, which callers reach
 * through workspace() and load with their own data.
 */
#pragma once

#include "foundation/storage/keychain.h"
#include "foundation/storage/offline_store.h"
#include "workspace/connectivity_monitor.h"
#include "workspace/workspace.h"

#include <QTemporaryDir>
#include <memory>

// A workspace over a keychain in memory, a store in a temporary folder, a fixed
// clock and no network.
class BenchWorkspace {
public:
    BenchWorkspace()
    {
        setCurrentKeychain(m_keychain);
        WorkspaceEnvironment environment;
        environment.configuredOrigin = QVariant(QStringLiteral("https://work.example"));
        environment.store = std::make_shared<OfflineStore>(m_folder.path());
        environment.connectivity = new ManualConnectivityMonitor;
        environment.clock = [] { return QDateTime::fromSecsSinceEpoch(1'741'140'000, Qt::UTC); };
        m_workspace = std::make_unique<Workspace>(std::move(environment));
    }
    ~BenchWorkspace()
    {
        // The workspace must go before this destructor withdraws the keychain.
        m_workspace.reset();
        setCurrentKeychain(nullptr);
    }
    BenchWorkspace(const BenchWorkspace &) = delete;
    BenchWorkspace &operator=(const BenchWorkspace &) = delete;
    Workspace &workspace() { return *m_workspace; }

private:
    // Declared first and so destroyed last, after the workspace whose store works in it.
    QTemporaryDir m_folder;
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
    std::unique_ptr<Workspace> m_workspace;
};
