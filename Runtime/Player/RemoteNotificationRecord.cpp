/*
 * Turns a received notification payload into a record, and keeps the process-wide device token,
 * registration error and calendar tables. Both record constructors go through FillRecord, which
 * reads the "aps" entry into fields and gathers the rest in extraKeys. The three globals share one
 * start-up and clean-up registration and are accessed without a lock.
 */
#include "Runtime/Player/RemoteNotificationRecord.h"

#include <type_traits>
#include <utility>

#include "Runtime/Player/SystemVersion.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
std::optional<std::vector<uint8_t>> g_DeviceToken;
std::string g_RegistrationError;
CalendarTables g_Calendars;

void MakeProcessCalendarTables()
{
    g_Calendars = MakeCalendarTables(nullptr);
}

void ForgetNotificationData()
{
    g_Calendars = CalendarTables();
    g_RegistrationError.clear();
    g_DeviceToken.reset();
}

RegisterRuntimeInitializeAndCleanup s_NotificationData(MakeProcessCalendarTables, ForgetNotificationData);

// Missing and non-text values both become an empty string, so callers need no check of their own.
std::string TextOf(const Foundation::PropertyList* value)
{
    return value != nullptr && value->IsText() ? value->TextValue() : std::string();
}

// The record's fields from the payload's entries; the other entries are
// copied, or moved when the payload is given up.
template <class Payload>
void FillRecord(RemoteNotificationRecord& record, Payload&& payload)
{
    for (const Foundation::PropertyList::Entry& entry : payload.Entries())
    {
        if (entry.first != "aps")
        {
            if (!record.extraKeys)
            {
                // Created at the first foreign entry, so a payload holding just "aps" leaves it
                // absent. The reserved size is an upper bound, as it counts "aps" too.
                record.extraKeys.emplace();
                record.extraKeys->Reserve(payload.Entries().size());
            }
            // Payload deduces to an lvalue reference for the copying constructor and to a plain
            // type for the moving one. Entries are seen as const here, so moving a value out needs
            // the const_cast; keys are copied either way.
            if constexpr (std::is_const_v<std::remove_reference_t<Payload>> || std::is_lvalue_reference_v<Payload>)
                record.extraKeys->Set(entry.first, entry.second);
            else
                record.extraKeys->Set(entry.first, std::move(const_cast<Foundation::PropertyList&>(entry.second)));
            continue;
        }
        // An "aps" that is not a dictionary holds nothing to read.
        const Foundation::PropertyList& aps = entry.second;
        if (const Foundation::PropertyList* alert = aps.Find("alert"))
        {
            // The alert may be a dictionary with "body" and "show-view", or the text itself.
            // Absent keys leave the record's defaults, such as showView true.
            if (alert->IsDictionary())
            {
                if (const Foundation::PropertyList* text = alert->Find("body"))
                    record.body = TextOf(text);
                if (const Foundation::PropertyList* show = alert->Find("show-view"))
                    record.showView = show->BoolValue();
            }
            else
                record.body = TextOf(alert);
        }
        if (const Foundation::PropertyList* number = aps.Find("badge"))
            record.badge = number->IntValue();
        if (const Foundation::PropertyList* name = aps.Find("sound"))
            record.sound = TextOf(name);
    }
}
}  // namespace

RemoteNotificationRecord::RemoteNotificationRecord(const Foundation::PropertyList& payload)
{
    FillRecord(*this, payload);
}

RemoteNotificationRecord::RemoteNotificationRecord(Foundation::PropertyList&& payload)
{
    FillRecord(*this, std::move(payload));
}

void StoreRemoteNotificationDeviceToken(const std::vector<uint8_t>& token)
{
    g_DeviceToken = token;
}

const std::vector<uint8_t>* GetStoredRemoteNotificationDeviceToken()
{
    // Points into the stored token, so it must not be kept past clean-up, which resets it.
    return g_DeviceToken ? &*g_DeviceToken : nullptr;
}

void StoreRemoteNotificationError(const char* localizedDescription)
{
    g_RegistrationError = localizedDescription != nullptr ? localizedDescription : "unknown error";
}

const std::string& GetStoredRemoteNotificationError()
{
    return g_RegistrationError;
}

CalendarTables MakeCalendarTables(const char* systemVersion)
{
    static const char* const kIdentifiers[] = {"gregorian", "buddhist", "chinese", "hebrew", "islamic", "islamic-civil",
                                               "japanese",  "roc",      "persian", "indian", "iso8601"};
    const bool recent =
        systemVersion != nullptr ? SystemVersionAtLeast(systemVersion, "4.0") : IsSystemVersionAtLeast("4.0");
    CalendarTables tables;
    // Older systems get numbers 0 to 6, ending at "japanese"; newer ones go on to 10, "iso8601". A
    // number is the index in the list, so reordering the list would change the numbers.
    const int count = recent ? 11 : 7;
    for (int number = 0; number < count; ++number)
    {
        tables.identifierByNumber[number] = kIdentifiers[number];
        tables.numberByIdentifier[kIdentifiers[number]] = number;
    }
    return tables;
}

const CalendarTables& GetCalendarTables()
{
    // Built tables hold at least seven entries, so empty means not yet made, or cleared by
    // clean-up.
    if (g_Calendars.identifierByNumber.empty())
        MakeProcessCalendarTables();
    return g_Calendars;
}
