/*
 * Checks how a push payload becomes a stored record, and what the player's entry points keep after
 * the sender is done with its data. Payloads are built in memory as nested dictionaries, then
 * passed straight to the record's constructor or through the entry points into the store, which is
 * read back by index. The store outlives a single test, so its counts are compared with those
 * taken beforehand. The token, the last error and the calendar tables are checked through their
 * own calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/RemoteNotificationRecord.h"

namespace
{
using Foundation::PropertyList;

// Takes the pairs by value so that each value can be moved into the new dictionary. Calls nest,
// which lets a whole payload be written as one expression in a table row.
PropertyList Dict(std::vector<std::pair<std::string, PropertyList>> entries)
{
    PropertyList made;
    for (auto& entry : entries)
        made.Set(entry.first, std::move(entry.second));
    return made;
}

TEST(PlayerRemoteNotification, RecordsTakeTheAlertBadgeSoundAndTheOtherKeys)
{
    // Each row holds a payload and the full record expected from it. What a payload leaves out
    // shows as an empty body, a shown view, badge 0 and an empty sound. Wrong types are converted
    // where that can be done: the text "7 new" gives badge 7, the real 2.9 gives 2 and the text
    // "NO" counts as false. A number as alert or a boolean as sound gives empty text.
    const struct
    {
        const char* name;
        PropertyList payload;
        std::string body;
        bool showView;
        int badge;
        std::string sound;
        std::vector<std::string> extraKeys;
    } cases[] = {
        {"text alert", Dict({{"aps", Dict({{"alert", PropertyList::Text("Hello")}})}}), "Hello", true, 0, "", {}},
        {"show-view false without body",
         Dict({{"aps", Dict({{"alert", Dict({{"show-view", PropertyList::Boolean(false)}})}})}}),
         "",
         false,
         0,
         "",
         {}},
        {"aps and two custom keys",
         Dict({{"aps", Dict({{"alert", Dict({{"body", PropertyList::Text("Hi")}})},
                             {"badge", PropertyList::Integer(3)},
                             {"sound", PropertyList::Text("ping.caf")}})},
               {"room", PropertyList::Text("12")},
               {"level", PropertyList::Integer(4)}}),
         "Hi",
         true,
         3,
         "ping.caf",
         {"level", "room"}},
        {"no aps", Dict({{"room", PropertyList::Text("12")}}), "", true, 0, "", {"room"}},
        {"non-text values",
         Dict({{"aps", Dict({{"alert", PropertyList::Integer(5)},
                             {"badge", PropertyList::Text("7 new")},
                             {"sound", PropertyList::Boolean(true)}})}}),
         "",
         true,
         7,
         "",
         {}},
        {"non-text body and a text show-view",
         Dict(
             {{"aps", Dict({{"alert", Dict({{"body", PropertyList::Array()}, {"show-view", PropertyList::Text("NO")}})},
                            {"badge", PropertyList::Real(2.9)}})}}),
         "",
         false,
         2,
         "",
         {}},
        {"aps not a dictionary", Dict({{"aps", PropertyList::Text("alert")}}), "", true, 0, "", {}},
    };
    for (const auto& c : cases)
    {
        // Puts the row's name into each failure message, since the checks below are the same lines
        // for all rows.
        SCOPED_TRACE(c.name);
        const RemoteNotificationRecord record(c.payload);
        EXPECT_EQ(record.body, c.body);
        EXPECT_EQ(record.showView, c.showView);
        EXPECT_EQ(record.badge, c.badge);
        EXPECT_EQ(record.sound, c.sound);
        // The order matters in the comparison below: "level" is expected before "room" although
        // the payload sets "room" first.
        std::vector<std::string> keys;
        if (record.extraKeys)
            for (const PropertyList::Entry& entry : record.extraKeys->Entries())
            {
                keys.push_back(entry.first);
                // The value must match the payload's own, so a key kept with a changed value fails
                // too.
                EXPECT_EQ(entry.second, *c.payload.Find(entry.first));
            }
        // With no key besides "aps" the optional must be absent, not an empty dictionary; the
        // collected keys alone could not tell the two apart.
        EXPECT_EQ(record.extraKeys.has_value(), !c.extraKeys.empty());
        EXPECT_EQ(keys, c.extraKeys);
    }
}

TEST(PlayerRemoteNotification, TheStoreKeepsCopiesOfWhatTheSenderFrees)
{
    // Earlier tests may have left records behind, so the old count serves both as the base for the
    // comparison and as the index of the new record.
    const size_t remoteBefore = GetReceivedRemoteNotificationCount();
    const size_t localBefore = GetReceivedLocalNotificationCount();
    // Held on the heap so that both can be freed before the store is read.
    auto payload = std::make_unique<PropertyList>(
        Dict({{"aps", Dict({{"alert", PropertyList::Text("Gone soon")}})}, {"room", PropertyList::Text("9")}}));
    auto local = std::make_unique<PropertyList>(Dict({{"fireDate", PropertyList::Real(12.0)}}));
    PlayerDidReceiveRemoteNotification(*payload);
    PlayerDidReceiveLocalNotification(*local);
    // From here on a stored pointer or reference into the sender's dictionaries would dangle; the
    // reads below rely on copies.
    payload.reset();
    local.reset();
    ASSERT_EQ(GetReceivedRemoteNotificationCount(), remoteBefore + 1);
    const RemoteNotificationRecord* record = GetReceivedRemoteNotification(remoteBefore);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->body, "Gone soon");
    EXPECT_EQ(record->extraKeys->Find("room")->TextValue(), "9");
    ASSERT_NE(GetReceivedLocalNotification(localBefore), nullptr);
    EXPECT_EQ(GetReceivedLocalNotification(localBefore)->Find("fireDate")->RealValue(), 12.0);
    // One past the last record gives null, so a caller can walk the list until it ends.
    EXPECT_EQ(GetReceivedRemoteNotification(remoteBefore + 1), nullptr);
}

TEST(PlayerRemoteNotification, TokenAndErrorKeepTheLatest)
{
    StoreRemoteNotificationDeviceToken({1, 2, 3});
    // The second token is shorter on purpose: after {1, 2, 3} the store must hold exactly {9},
    // which neither appending nor overwriting the first byte would give.
    StoreRemoteNotificationDeviceToken({9});
    ASSERT_NE(GetStoredRemoteNotificationDeviceToken(), nullptr);
    EXPECT_EQ(*GetStoredRemoteNotificationDeviceToken(), std::vector<uint8_t>{9});
    StoreRemoteNotificationError("no network");
    EXPECT_EQ(GetStoredRemoteNotificationError(), "no network");
    // A null message is a failure without a text. It must replace "no network", not leave the
    // older error standing.
    StoreRemoteNotificationError(nullptr);
    EXPECT_EQ(GetStoredRemoteNotificationError(), "unknown error");
}

TEST(PlayerRemoteNotification, CalendarTablesHoldTheLaterFourFromVersionFour)
{
    // The major number has to be compared as a number: as text "10.3" would sort before "4.0" and
    // get 7 entries instead of 11.
    const struct
    {
        const char* version;
        size_t count;
    } cases[] = {{"3.2", 7}, {"3.10", 7}, {"4.0", 11}, {"10.3", 11}};
    for (const auto& c : cases)
    {
        const CalendarTables tables = MakeCalendarTables(c.version);
        // Both directions must have the same size, so no calendar can be looked up one way and be
        // missing the other way.
        EXPECT_EQ(tables.identifierByNumber.size(), c.count) << c.version;
        EXPECT_EQ(tables.numberByIdentifier.size(), c.count) << c.version;
    }
    const CalendarTables all = MakeCalendarTables("4.0");
    // The position in this list is the calendar's number: "gregorian" is 0 and "iso8601" is 10.
    // Reordering the names changes what the checks below demand.
    const char* const identifiers[] = {"gregorian", "buddhist", "chinese", "hebrew", "islamic", "islamic-civil",
                                       "japanese",  "roc",      "persian", "indian", "iso8601"};
    for (int number = 0; number < 11; ++number)
    {
        // A missing entry makes at() throw, which fails the test.
        EXPECT_EQ(all.identifierByNumber.at(number), identifiers[number]);
        EXPECT_EQ(all.numberByIdentifier.at(identifiers[number]), number);
    }
}
}  // namespace
