#pragma once

#include "fake_account_services.h"

#include <QTest>
#include <gtest/gtest.h>

// Waits (briefly) until a screen's operation has ended.
template<typename Screen>
bool waitIdle(Screen &screen)
{
    return QTest::qWaitFor([&] { return !screen.busy(); }, 5000);
}

inline void expectJSONRequest(const FakeAccountServices::Post &post, std::optional<QString> companyID = std::nullopt)
{
    EXPECT_EQ(post.headers.contentType, std::optional<QString>(QStringLiteral("application/json")));
    EXPECT_EQ(post.headers.companyID, companyID);
    EXPECT_FALSE(post.headers.idempotencyKey);
    EXPECT_FALSE(post.headers.workerID);
    EXPECT_FALSE(post.headers.workerCompanyID);
}
