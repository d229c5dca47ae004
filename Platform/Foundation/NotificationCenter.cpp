/*
 * Keeps registrations in one vector in the order they were added and calls the matching handlers
 * directly from Post. Serial numbers identify registrations across a post, since positions shift
 * when handlers add or remove observers.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <cstring>

namespace Foundation
{
NotificationCenter& NotificationCenter::Default()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::AddObserver(const void* observer, const char* name, const void* sender,
                                     NotificationHandler handler)
{
    if (!handler)
        return;
    // A null name is stored as an empty text plus the anyName flag, so observing the empty name
    // stays distinct from observing all names.
    m_Registrations.push_back(
        {observer, name != nullptr ? name : "", name == nullptr, sender, std::move(handler), m_NextSerial++});
}

void NotificationCenter::RemoveObserver(const void* observer)
{
    m_Registrations.erase(std::remove_if(m_Registrations.begin(), m_Registrations.end(),
                                         [&](const Registration& r) { return r.observer == observer; }),
                          m_Registrations.end());
}

void NotificationCenter::RemoveObserver(const void* observer, const char* name)
{
    if (name == nullptr)
        return RemoveObserver(observer);
    // A registration for any name survives this call; only removal without a name drops it.
    m_Registrations.erase(
        std::remove_if(m_Registrations.begin(), m_Registrations.end(),
                       [&](const Registration& r) { return r.observer == observer && !r.anyName && r.name == name; }),
        m_Registrations.end());
}

void NotificationCenter::Post(const char* name, const void* object, const void* userInfo)
{
    if (name == nullptr)
        return;
    const Notification notification = {name, object, userInfo};
    // The serials of the matching registrations are taken first; each is
    // looked up again before its call, so a handler that removes another
    // observer (or itself) is safe.
    std::vector<unsigned> matching;
    for (const Registration& r : m_Registrations)
        if ((r.anyName || r.name == name) && (r.sender == nullptr || r.sender == object))
            matching.push_back(r.serial);
    // If serials 1, 2 and 3 match and the first handler removes 2, the lookup for 2 fails and 3 is
    // still called.
    for (unsigned serial : matching)
    {
        auto found = std::find_if(m_Registrations.begin(), m_Registrations.end(),
                                  [&](const Registration& r) { return r.serial == serial; });
        if (found == m_Registrations.end())
            continue;
        // The copy keeps the callable alive while it runs, even if it removes its own registration
        // or an added observer makes the vector reallocate.
        NotificationHandler handler = found->handler;
        handler(notification);
    }
}

size_t NotificationCenter::ObserverCount() const
{
    return m_Registrations.size();
}
}  // namespace Foundation
