#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"

// What the engine keeps of a received remote notification: the alert, its
// badge and sound from the payload's "aps" entry, and every other top-level
// entry as it came.
struct RemoteNotificationRecord
{
    // Built from the payload's own values: nothing refers back to it.
    explicit RemoteNotificationRecord(const Foundation::PropertyList& payload);
    // The same from a payload of the caller's to give up: its other entries
    // move into the record.
    explicit RemoteNotificationRecord(Foundation::PropertyList&& payload);

    // The alert text; empty when the payload has none or it is not a text.
    std::string body;
    // Whether the alert shows its action button.
    bool showView = true;
    int32_t badge = 0;
    std::string sound;
    // The entries other than "aps"; absent when there are none.
    std::optional<Foundation::PropertyList> extraKeys;
};

// The remote-notification device token: a copy, replaced by each successful
// registration; null until one succeeded.
void StoreRemoteNotificationDeviceToken(const std::vector<uint8_t>& token);
const std::vector<uint8_t>* GetStoredRemoteNotificationDeviceToken();
// The text of the last failed registration: its description, or "unknown
// error" when it has none (null).
void StoreRemoteNotificationError(const char* localizedDescription);
const std::string& GetStoredRemoteNotificationError();

// Calendars of local notifications: numbers 0-10 and the standard calendar
// identifiers; the last four only on a system of version 4.0 or later.
struct CalendarTables
{
    std::map<int, std::string> identifierByNumber;
    std::map<std::string, int> numberByIdentifier;
};
CalendarTables MakeCalendarTables(const char* systemVersion);
// The process's tables, made at start-up for this system.
const CalendarTables& GetCalendarTables();
