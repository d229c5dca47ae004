#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"

namespace Vantu
{
class GameObject;
}

// The argument of a queued message. The queue owns the string bytes and the
// element array (and, recursively, the elements' own).
enum QueuedMessageValueType
{
    kQueuedMessageNone = 0,
    kQueuedMessageInteger = 2,
    kQueuedMessageFloat = 3,
    kQueuedMessageString = 4,
    kQueuedMessageArray = 5,
};

struct QueuedMessageValue
{
    int32_t type;
    int32_t integerValue;
    float floatValue;
    int32_t stringLength;
    char* stringData;  // null means ""
    int32_t elementCount;
    QueuedMessageValue* elements;
};

struct QueuedMessage
{
    uint64_t objectNameLength;
    char* objectName;  // null means ""
    uint64_t methodNameLength;
    char* methodName;  // null means ""
    QueuedMessageValue value;
};

// Messages to scripts, addressed by a game object's name or path and a
// method name, delivered once per frame by the player loop as if the scripts
// had sent them. Producers on any thread append under the lock; delivery on
// the main thread holds the same (recursive) lock, so a receiver may queue
// more and have it delivered in the same pass.
class QueuedMessageQueue
{
public:
    QueuedMessageQueue();
    ~QueuedMessageQueue();
    QueuedMessageQueue(const QueuedMessageQueue&) = delete;
    QueuedMessageQueue& operator=(const QueuedMessageQueue&) = delete;

    // Appends a copy of the names and of the value (strings and nested arrays
    // deeply); a null name counts as "".
    void Add(const char* objectName, const char* methodName, const QueuedMessageValue& value);
    size_t Count();

    Mutex& GetMutex() { return m_Mutex; }
    dynamic_array<QueuedMessage>& GetMessages() { return m_Messages; }
    // Drops every record, from the back, freeing what each owns.
    void RemoveAll();

private:
    Mutex m_Mutex;
    dynamic_array<QueuedMessage> m_Messages;
};

// The process's queue, created on the first call.
QueuedMessageQueue& GetQueuedMessageQueue();
// Frees the queue at engine clean-up; a later call of GetQueuedMessageQueue makes a new one.
void CleanupQueuedMessageQueue();

// Delivers every queued message in order (messages queued meanwhile too),
// then empties the queue. Main thread.
void DeliverQueuedMessages(QueuedMessageQueue& queue);

// A managed value for the argument: a boxed Int32 or Single, a string, an
// object array of converted elements, or null for no value; null also below
// ten levels of nesting.
ScriptingObject* QueuedValueToScripting(const QueuedMessageValue& value);

// The send-to-scripts step of delivery: invokes method on every script of the
// game object that has it, in component order; true when one received it.
// The script runtime installs it; without one no script receives anything.
typedef bool (*QueuedMessageSender)(Vantu::GameObject& target, const char* method, ScriptingObject* argument);
void SetQueuedMessageSender(QueuedMessageSender sender);
