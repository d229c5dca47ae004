/*
 * Checks who hears a post, in what order, and what happens when the list of observers changes
 * during one. Each test builds its own center and lets the handlers append to a vector, so the
 * vector's contents show both the calls made and their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"

namespace
{
TEST(FoundationNotificationCenter, ObserversHearTheirNamesAndSendersInRegistrationOrder)
{
    Foundation::NotificationCenter center;
    std::vector<std::string> heard;
    // Both senders hold the same value, so only their addresses can tell them apart.
    const int senderA = 0;
    const int senderB = 0;
    int observers[4] = {};
    center.AddObserver(&observers[0], "ping", nullptr,
                       [&](const Foundation::Notification& n)
                       { heard.push_back(std::string("any sender ") + n.name); });
    center.AddObserver(&observers[1], "ping", &senderA,
                       [&](const Foundation::Notification&) { heard.push_back("from A"); });
    center.AddObserver(&observers[2], nullptr, nullptr,
                       [&](const Foundation::Notification& n)
                       { heard.push_back(std::string("every name ") + n.name); });
    center.AddObserver(&observers[3], "ping", nullptr, nullptr);
    EXPECT_EQ(center.ObserverCount(), 3u) << "a registration without a handler is ignored";

    // This post reaches observers 0 and 2, because observer 1 listens to senderA alone. The
    // \"pong\" reaches only observer 2, and the last post reaches all three, which makes the six
    // entries expected below.
    center.Post("ping", &senderB);
    center.Post("pong", &senderA);
    center.Post("ping", &senderA);
    EXPECT_EQ(heard, (std::vector<std::string>{"any sender ping", "every name ping", "every name pong",
                                               "any sender ping", "from A", "every name ping"}));

    heard.clear();
    center.RemoveObserver(&observers[2], "ping");
    center.Post("ping", &senderB);
    EXPECT_EQ(heard, (std::vector<std::string>{"any sender ping", "every name ping"}))
        << "removing one name leaves an every-name registration alone";
    center.RemoveObserver(&observers[0]);
    center.RemoveObserver(&observers[2]);
    center.RemoveObserver(&observers[1]);
    EXPECT_EQ(center.ObserverCount(), 0u);
}

TEST(FoundationNotificationCenter, AHandlerMayRemoveObserversWhileAPostRuns)
{
    Foundation::NotificationCenter center;
    std::vector<int> calls;
    int first = 0;
    int second = 0;
    int third = 0;
    center.AddObserver(&first, "tick", nullptr,
                       [&](const Foundation::Notification&)
                       {
                           calls.push_back(1);
                           // The handler goes on using its captures after removing itself, so the
                           // center has to keep a running handler alive until it returns.
                           center.RemoveObserver(&first);
                           center.RemoveObserver(&second);
                           center.AddObserver(&third, "tick", nullptr,
                                              [&](const Foundation::Notification&) { calls.push_back(3); });
                       });
    center.AddObserver(&second, "tick", nullptr, [&](const Foundation::Notification&) { calls.push_back(2); });
    center.Post("tick", nullptr);
    EXPECT_EQ(calls, std::vector<int>{1}) << "the removed observer is not called, the added one not yet";
    // Only third is registered by now, so this post adds a single 3.
    center.Post("tick", nullptr);
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}
}  // namespace
