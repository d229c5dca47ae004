/*
 * Copies script messages into a locked queue and later hands them to the scripts of the game
 * object they name. A message passes from Add, which deep-copies its names and value, to
 * DeliverQueuedMessages, which looks up the target, converts the value to a managed object and
 * calls the installed sender. The queue owns the raw blocks in its records until RemoveAll frees
 * them, since the record structs have no destructors. Installing a sender must come before
 * delivery, because messages delivered without one are reported as having no receiver and then
 * dropped.
 */
#include "Runtime/Player/QueuedMessages.h"

#include <cstring>
#include <string>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace
{
QueuedMessageQueue* s_Queue = nullptr;
QueuedMessageSender s_Sender = nullptr;
// Conversions in progress on the main thread: deeper nesting converts to null.
int s_ConversionDepth = 0;
// The outermost value counts as level 1, so ten nested levels convert and the eleventh becomes
// null.
const int kMaxConversionDepth = 10;

// Takes an explicit length, so zero bytes inside the text survive; the added terminator also lets
// the copy serve as a C string. With length 0, text is never read and the result is a one-byte
// empty string.
char* CopyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(VANTU_MALLOC(kMemString, length + 1));
    if (length != 0)
        std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// Overwrites destination without freeing what it held, so it must be given fresh storage, as Add
// and the element loop do.
void CopyValue(QueuedMessageValue& destination, const QueuedMessageValue& source)
{
    destination = source;
    // The assignment above also copied the source's pointers. They are cleared at once so that the
    // copy never shares, and later frees, blocks belonging to the caller.
    destination.stringData = nullptr;
    destination.elements = nullptr;
    if (source.stringData != nullptr && source.stringLength > 0)
        destination.stringData = CopyText(source.stringData, (size_t)source.stringLength);
    else
        destination.stringLength = source.stringData != nullptr ? 0 : source.stringLength;
    if (source.elements != nullptr && source.elementCount > 0)
    {
        // The new elements are raw memory, which is fine because CopyValue assigns each one in
        // full before anything reads it.
        destination.elements = static_cast<QueuedMessageValue*>(
            VANTU_MALLOC(kMemString, sizeof(QueuedMessageValue) * (size_t)source.elementCount));
        for (int32_t i = 0; i < source.elementCount; ++i)
            CopyValue(destination.elements[i], source.elements[i]);
    }
    else
    {
        // A null array or a count of zero or less ends as null with count 0, so the pointer and
        // the count agree.
        destination.elementCount = 0;
    }
}

// Elements first, deepest first, then the value's own blocks.
void FreeValue(QueuedMessageValue& value)
{
    if (value.elements != nullptr)
    {
        for (int32_t i = 0; i < value.elementCount; ++i)
            FreeValue(value.elements[i]);
        VANTU_FREE(kMemString, value.elements);
        value.elements = nullptr;
    }
    if (value.stringData != nullptr)
    {
        VANTU_FREE(kMemString, value.stringData);
        value.stringData = nullptr;
    }
}

const char* TextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// By name or path among the live game objects; a leading "/" anchors the
// path at a root. Active objects are found through the hierarchy; an inactive
// one by its full path, so that its messages report the missing receiver
// rather than a missing object.
Vantu::GameObject* FindGameObject(const char* path)
{
    // The path must not be null; delivery passes it through TextOrEmpty first.
    if (Transform* transform = Transform::FindTransformWithAbsolutePath(path))
        return transform->GetGameObject();
    const bool rooted = path[0] == '/';
    const char* relative = rooted ? path + 1 : path;
    // An empty remainder, from "" or "/", would match the end of every path, so it finds nothing.
    if (relative[0] == 0)
        return nullptr;
    const size_t relativeLength = std::strlen(relative);
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindAllDerivedObjectsArray(ClassID(GameObject), &objects, true);
    for (Object* object : objects)
    {
        const std::string full = GetHierarchyPath(object);
        if (full.size() < relativeLength || full.compare(full.size() - relativeLength, relativeLength, relative) != 0)
            continue;
        // Whole names only, and from the root when anchored.
        const size_t start = full.size() - relativeLength;
        // For the full path "Player/Gun", "Gun" starts at 7 and follows a slash, so it matches;
        // "un" starts at 8 after a letter and does not. "/Gun" is anchored and needs start 0, so
        // it fails too.
        if (start == 0 || (!rooted && full[start - 1] == '/'))
            return static_cast<Vantu::GameObject*>(object);
    }
    return nullptr;
}

// Falls back to a lookup by name in the core library when the script manager, or its cached class,
// is missing.
ScriptingClass* CorlibClass(ScriptingClass* common, const char* name)
{
    return common != nullptr ? common : ScriptingClassFromName(GetCorlibImage(), "System", name);
}

const CommonScriptingClasses* CommonClasses()
{
    ScriptManager* manager = GetScriptManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}
}  // namespace

QueuedMessageQueue::QueuedMessageQueue() : m_Messages(kMemString) {}

QueuedMessageQueue::~QueuedMessageQueue()
{
    RemoveAll();
}

void QueuedMessageQueue::Add(const char* objectName, const char* methodName, const QueuedMessageValue& value)
{
    // The copies are made before the lock is taken, so other threads don't wait for the
    // allocations. Once pushed, the blocks belong to the queue, and the local record simply goes
    // out of scope.
    QueuedMessage message;
    message.objectNameLength = objectName != nullptr ? std::strlen(objectName) : 0;
    message.objectName = objectName != nullptr ? CopyText(objectName, message.objectNameLength) : nullptr;
    message.methodNameLength = methodName != nullptr ? std::strlen(methodName) : 0;
    message.methodName = methodName != nullptr ? CopyText(methodName, message.methodNameLength) : nullptr;
    CopyValue(message.value, value);
    ScopedMutexLock lock(m_Mutex);
    m_Messages.push_back(message);
}

size_t QueuedMessageQueue::Count()
{
    ScopedMutexLock lock(m_Mutex);
    return m_Messages.size();
}

void QueuedMessageQueue::RemoveAll()
{
    // Delivery calls this with the lock already held, which works only because the mutex is
    // recursive.
    ScopedMutexLock lock(m_Mutex);
    while (!m_Messages.empty())
    {
        QueuedMessage& message = m_Messages.back();
        FreeValue(message.value);
        if (message.objectName != nullptr)
            VANTU_FREE(kMemString, message.objectName);
        if (message.methodName != nullptr)
            VANTU_FREE(kMemString, message.methodName);
        m_Messages.pop_back();
    }
}

QueuedMessageQueue& GetQueuedMessageQueue()
{
    // The first producer may be on any thread.
    static Mutex s_CreateMutex;
    ScopedMutexLock lock(s_CreateMutex);
    if (s_Queue == nullptr)
        s_Queue = VANTU_NEW(QueuedMessageQueue, kMemString);
    return *s_Queue;
}

void CleanupQueuedMessageQueue()
{
    if (s_Queue != nullptr)
        VANTU_DELETE(s_Queue, kMemString);
    s_Queue = nullptr;
}

void SetQueuedMessageSender(QueuedMessageSender sender)
{
    s_Sender = sender;
}

ScriptingObject* QueuedValueToScripting(const QueuedMessageValue& value)
{
    // Counts the level down again on every return path, including the early one below.
    struct DepthScope
    {
        DepthScope() { ++s_ConversionDepth; }
        ~DepthScope() { --s_ConversionDepth; }
    } depth;
    if (s_ConversionDepth > kMaxConversionDepth)
        return nullptr;

    const CommonScriptingClasses* common = CommonClasses();
    switch (value.type)
    {
        case kQueuedMessageInteger:
        {
            ScriptingClass* klass = CorlibClass(common != nullptr ? common->systemInt32 : nullptr, "Int32");
            ScriptingObject* boxed = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
            if (boxed != nullptr)
                *static_cast<int32_t*>(ScriptingObjectUnbox(boxed)) = value.integerValue;
            return boxed;
        }
        case kQueuedMessageFloat:
        {
            ScriptingClass* klass = CorlibClass(common != nullptr ? common->systemSingle : nullptr, "Single");
            ScriptingObject* boxed = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
            if (boxed != nullptr)
                *static_cast<float*>(ScriptingObjectUnbox(boxed)) = value.floatValue;
            return boxed;
        }
        case kQueuedMessageString:
        {
            const size_t length =
                value.stringData != nullptr && value.stringLength > 0 ? (size_t)value.stringLength : 0;
            // The length is passed explicitly, so the text is not cut at an embedded zero byte.
            return ScriptingStringNewLength(length != 0 ? value.stringData : "", length);
        }
        case kQueuedMessageArray:
        {
            ScriptingClass* klass = CorlibClass(common != nullptr ? common->systemObject : nullptr, "Object");
            // A missing or empty element list gives an array of length 0, not null.
            const size_t count = value.elements != nullptr && value.elementCount > 0 ? (size_t)value.elementCount : 0;
            ScriptingArray* array =
                klass != nullptr ? ScriptingArrayNew(klass, sizeof(ScriptingObject*), count) : nullptr;
            // Each element is converted by a recursive call; one of unknown type, or nested too
            // deeply, leaves a null in its slot.
            for (size_t i = 0; array != nullptr && i < count; ++i)
                SetScriptingArrayObjectElement(array, i, QueuedValueToScripting(value.elements[i]));
            return array;
        }
        default:
            return nullptr;
    }
}

void DeliverQueuedMessages(QueuedMessageQueue& queue)
{
    ScopedMutexLock lock(queue.GetMutex());
    dynamic_array<QueuedMessage>& messages = queue.GetMessages();
    // The count is read again after each message: receivers may queue more.
    for (size_t i = 0; i < messages.size(); ++i)
    {
        // A copy, not a reference: a receiver that queues a message can make the array reallocate.
        // The copied pointers stay valid because the records are freed only after the loop.
        const QueuedMessage message = messages[i];
        const char* objectName = TextOrEmpty(message.objectName);
        const char* methodName = TextOrEmpty(message.methodName);
        Vantu::GameObject* target = FindGameObject(objectName);
        if (target == nullptr)
        {
            PrintConsole("SendMessage: object %s not found!\n", objectName);
            continue;
        }
        bool received = false;
        // Scripts of an inactive game object receive nothing.
        if (s_Sender != nullptr && target->IsActiveInHierarchy())
            received = s_Sender(*target, methodName, QueuedValueToScripting(message.value));
        if (!received)
            PrintConsole("SendMessage: object %s does not have receiver for function %s!\n", objectName, methodName);
    }
    // Still under the lock taken at the top, so no other thread can append a message between the
    // last delivery and the clearing, where it would be lost unseen.
    queue.RemoveAll();
}
