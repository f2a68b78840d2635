#pragma once

#include "foundation/storage/keychain.h"

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

// A temporary folder and a keychain in memory for each test of a store.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        setCurrentKeychain(keychain);
    }
    void TearDown() override { setCurrentKeychain(nullptr); }

    QString path(const QString &name) const { return folder.filePath(name); }
    static QFileDevice::Permissions permissions(const QString &path)
    {
        return QFile::permissions(path)
            & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
               | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
               | QFileDevice::ExeOther);
    }

    QTemporaryDir folder;
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
};

// Limits the size of every file this process writes while it lives, so that a
// write stops part-way as it would on a full disk (the limit binds root too).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};
