#pragma once

#include "app/account/account_flow_controller.h"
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

// The tests name a sheet by its mode word ("signup", "request-reset", "link",
// "invitation"), optionally followed by "|" and the link it opens at once.
inline void setSheetMode(AccountFlowController &flow, const QString &mode)
{
    const QString word = mode.section(u'|', 0, 0);
    if (word == u"signup")
        flow.setMode(AccountFlowController::SignUp);
    else if (word == u"request-reset")
        flow.setMode(AccountFlowController::RequestReset);
    else if (word == u"invitation")
        flow.setMode(AccountFlowController::Invitation);
    else
        flow.setMode(AccountFlowController::EmailLink);
    if (mode.contains(u'|'))
        flow.setPendingLink(mode.section(u'|', 1));
}
