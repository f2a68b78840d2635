#pragma once

#include "service/standin_service.h"
#include "support/test_support.h"

#include <QList>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// An action of a screen that sends a change, pressed as a member presses its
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
    // Other values for the action, or nothing where the success leaves no
    // form to send again (the permit it closed).
    std::function<void()> edit;
    // What fills the action's form before its first press, or nothing.
    std::function<void()> fill;
    // Whether its control is enabled, or nothing for an action without one
    // of its own (a file chooser's result).
    std::function<bool()> enabled;
};

// The sending actions of one screen, in an order in which each can follow
// the one before. Each in turn, filled and pressed twice in a row, sends one
// request and its control goes off; pressed again it sends nothing, and
// neither does any action before it, whose control stays off: one action's
// success holds that action alone, so each next action goes through. At the
// end each action given other values sends one more request, under a new
// "Idempotency-Key" where it carries one.
inline void expectEachActionOnItsOwn(const std::vector<OneShotAction> &actions)
{
    std::vector<qsizetype> firstSent;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const OneShotAction &action = actions[i];
        SCOPED_TRACE(action.name);
        const auto ended = [&] { return waitUntil([&] { return !action.busy(); }); };
        if (action.fill)
            action.fill();
        if (action.enabled) {
            ASSERT_TRUE(action.enabled()) << "on before it is sent";
        }
        const qsizetype before = action.sent().size();
        firstSent.push_back(before);
        action.press();
        action.press();
        ASSERT_TRUE(ended());
        ASSERT_EQ(action.error(), "");
        ASSERT_EQ(action.sent().size(), before + 1) << "pressed twice in a row";
        if (action.afterSuccess)
            action.afterSuccess();
        if (action.enabled) {
            EXPECT_FALSE(action.enabled()) << "off once sent";
        }
        action.press();
        ASSERT_TRUE(ended());
        EXPECT_EQ(action.sent().size(), before + 1) << "pressed again after its success";
        for (std::size_t j = 0; j < i; ++j) {
            const OneShotAction &earlier = actions[j];
            SCOPED_TRACE(earlier.name + " after " + action.name + " went");
            const qsizetype sent = earlier.sent().size();
            if (earlier.enabled) {
                EXPECT_FALSE(earlier.enabled());
            }
            earlier.press();
            ASSERT_TRUE(waitUntil([&] { return !earlier.busy(); }));
            EXPECT_EQ(earlier.sent().size(), sent) << "pressed again";
        }
    }
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const OneShotAction &action = actions[i];
        if (!action.edit)
            continue;
        SCOPED_TRACE(action.name + " with other values");
        const qsizetype before = action.sent().size();
        action.edit();
        if (action.enabled) {
            EXPECT_TRUE(action.enabled());
        }
        action.press();
        ASSERT_TRUE(waitUntil([&] { return !action.busy(); }));
        EXPECT_EQ(action.error(), "");
        const QList<standin::LoggedRequest> sent = action.sent();
        ASSERT_EQ(sent.size(), before + 1);
        if (sent.last().hasHeader("Idempotency-Key")) {
            EXPECT_NE(sent.last().header("Idempotency-Key"), sent.at(firstSent[i]).header("Idempotency-Key"));
        }
    }
}

// A screen's one sending action: pressed twice in a row, and again after its
// success, it sends one request; once its form changes, the next press sends
// one more under a new "Idempotency-Key".
inline void expectSentOncePerForm(const OneShotAction &action)
{
    expectEachActionOnItsOwn({action});
}
