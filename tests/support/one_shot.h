#pragma once

#include "service/standin_service.h"
#include "support/test_support.h"

#include <QList>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <string>

// An action of a screen that sends a record, pressed as a member presses its
// button, and the requests the stand-in has received from it.
struct OneShotAction {
    std::string name;
    // The button's handler (it starts the action and returns).
    std::function<void()> press;
    // The screen's busy flag and error slot.
    std::function<bool()> busy;
    std::function<QString()> error;
    // The requests of this action the stand-in has received so far.
    std::function<QList<standin::LoggedRequest>()> sent;
    // What the screen meets after the success before the next press (the
    // record handed to it again after the refresh), or nothing.
    std::function<void()> afterSuccess;
    // A change of the form, or nothing where the success leaves no form to
    // send again (the permit it closed).
    std::function<void()> edit;
};

// Pressed twice in a row, and again after its success, the action sends one
// request; once its form changes, the next press sends one more under a new
// "Idempotency-Key".
inline void expectSentOncePerForm(const OneShotAction &action)
{
    SCOPED_TRACE(action.name);
    const auto ended = [&] { return waitUntil([&] { return !action.busy(); }); };
    const qsizetype before = action.sent().size();
    action.press();
    action.press();
    ASSERT_TRUE(ended());
    ASSERT_EQ(action.error(), "");
    ASSERT_EQ(action.sent().size(), before + 1) << "pressed twice in a row";
    if (action.afterSuccess)
        action.afterSuccess();
    action.press();
    ASSERT_TRUE(ended());
    EXPECT_EQ(action.sent().size(), before + 1) << "pressed again after its success";
    if (!action.edit)
        return;

    action.edit();
    action.press();
    ASSERT_TRUE(ended());
    EXPECT_EQ(action.error(), "");
    const QList<standin::LoggedRequest> sent = action.sent();
    ASSERT_EQ(sent.size(), before + 2) << "pressed once the form changed";
    EXPECT_NE(sent.last().header("Idempotency-Key"), sent.at(before).header("Idempotency-Key"));
}
