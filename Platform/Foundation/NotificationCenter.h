#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Foundation
{
// One posted notification: its name, the object that posted it and an
// optional record whose type the name implies (null when there is none).
struct Notification
{
    const char* name;
    const void* object;
    const void* userInfo;
};
typedef std::function<void(const Notification&)> NotificationHandler;

// The process's notification centre: observers register for a name (or any
// name) from a sender (or any sender) and are called synchronously, in the
// order they registered, on the posting thread. Main thread only, as the
// platform's default centre is used by the shell.
class NotificationCenter
{
public:
    static NotificationCenter& Default();

    // A null name observes every name, a null sender every sender.
    void AddObserver(const void* observer, const char* name, const void* sender, NotificationHandler handler);
    // Every registration of the observer, or only those for one name.
    void RemoveObserver(const void* observer);
    void RemoveObserver(const void* observer, const char* name);
    // Handlers may add or remove observers while a post runs: an observer
    // removed during the post is not called afterwards, one added is called
    // from the next post on.
    void Post(const char* name, const void* object, const void* userInfo = nullptr);
    size_t ObserverCount() const;

private:
    struct Registration
    {
        const void* observer;
        std::string name;
        bool anyName;
        const void* sender;
        NotificationHandler handler;
        unsigned serial;
    };
    std::vector<Registration> m_Registrations;
    unsigned m_NextSerial = 1;
};
}  // namespace Foundation
