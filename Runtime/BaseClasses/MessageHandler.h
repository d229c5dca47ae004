#pragma once

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Containers/dynamic_bitset.h"
#include "Runtime/Containers/stl_allocator.h"

class ClassRegistry;

typedef void (*MessageHandlerFunction)(Object* receiver, int messageID, MessageData& data);
typedef bool (*MessageQueryFunction)(Object* receiver, int messageID, MessageData& data);

// The handlers of one class, by message id.
class MessageForwarder
{
public:
    MessageForwarder() : m_GeneralHandler(nullptr), m_GeneralQuery(nullptr) {}

    // An own handler, or a general handler and a message scripts may receive.
    bool HasMessageCallback(const MessageIdentifier& message) const;
    // Like HasMessageCallback, but a general handler answers through its query.
    bool WillHandleMessage(Object* receiver, const MessageIdentifier& message) const;
    // The own handler when there is one, else the general handler.
    void HandleMessage(Object* receiver, int messageID, MessageData& data) const;

    void RegisterMessageCallback(int messageID, MessageHandlerFunction handler, int parameterType);
    void RegisterAllMessagesCallback(MessageHandlerFunction handler, MessageQueryFunction query);
    // Takes the base's handlers for messages this class has none for, and its
    // general handler when this class has none.
    void AddBaseMessages(const MessageForwarder& base);

    MessageHandlerFunction GetHandler(int messageID) const;
    // The parameter type the class registered for the message; 0 = no check.
    int GetParameterType(int messageID) const;
    MessageHandlerFunction GetGeneralHandler() const { return m_GeneralHandler; }

private:
    std::vector<MessageHandlerFunction, stl_allocator<MessageHandlerFunction, kMemBaseObject>> m_Handlers;
    std::vector<int, stl_allocator<int, kMemBaseObject>> m_ParameterTypes;
    MessageHandlerFunction m_GeneralHandler;
    MessageQueryFunction m_GeneralQuery;
};

typedef std::vector<MessageForwarder, stl_allocator<MessageForwarder, kMemBaseObject>> MessageForwarders;

// Which class handles which message, one bit per pair, with the handlers.
// Built once at start-up, read-only afterwards.
class MessageHandlerTable
{
public:
    explicit MessageHandlerTable(MemLabelIdentifier label);
    MessageHandlerTable(const MessageHandlerTable&) = delete;
    MessageHandlerTable& operator=(const MessageHandlerTable&) = delete;

    // Gives the messages of the list their ids: their positions in name
    // order. Records kept out of the table keep -1. Conflicting definitions
    // of one name are reported; the first one stays.
    void InitializeMessageIdentifiers(MessageIdentifierList& list);
    // Takes the forwarders and sets the support bits.
    void Initialize(const MessageForwarders& forwarders);

    bool HasMessageCallback(int classID, int messageID) const
    {
        if ((unsigned)classID >= (unsigned)m_ClassCount || (unsigned)messageID >= (unsigned)m_MessageCount)
            return false;
        return m_Supported.test((size_t)classID + (size_t)m_ClassCount * (size_t)messageID);
    }
    bool WillHandleMessage(Object* receiver, int classID, int messageID) const;
    // Switches one support bit while the engine runs: a module stops a
    // message reaching a class for a while and gives it back afterwards.
    // Ids outside the table are ignored.
    void SetMessageSupported(int classID, const MessageIdentifier& message, bool supported);
    // Callers test the support bit first.
    void HandleMessage(Object* receiver, int classID, int messageID, MessageData& data) const;

    int GetMessageCount() const { return m_MessageCount; }
    int GetClassCount() const { return m_ClassCount; }
    const char* GetMessageName(int messageID) const;
    int GetMessageParameterType(int messageID) const;
    MessageIdentifier GetMessageIdentifier(int messageID) const;
    // -1 for a name that is not in the table.
    int MessageNameToID(const char* name) const;

private:
    struct NameLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };

    dynamic_bitset m_Supported;
    MessageForwarders m_Forwarders;
    int m_ClassCount;
    int m_MessageCount;
    std::vector<MessageIdentifier, stl_allocator<MessageIdentifier, kMemBaseObject>> m_Messages;
    std::map<const char*, int, NameLess, stl_allocator<std::pair<const char* const, int>, kMemBaseObject>> m_Names;
};

// The handlers classes register at start-up, before the table is built.
class MessageHandlerRegistration
{
public:
    // The forwarders cover the class and every class derived from Component.
    // A message without an id cannot be registered for.
    void RegisterMessageHandler(const ClassRegistry& classes, int classID, const MessageIdentifier& message,
                                MessageHandlerFunction handler, int parameterType);
    void RegisterAllMessagesHandler(int classID, MessageHandlerFunction handler, MessageQueryFunction query);
    // Passes inherited handlers down the base chains, initialises the table
    // and empties the registration.
    void Build(const ClassRegistry& classes, MessageHandlerTable& table);

private:
    void Cover(size_t count);

    MessageForwarders m_Forwarders;
};

// The engine's table and its start-up sequence: CreateMessageHandlerTable after
// the classes are initialised (message ids assigned), the classes' initialize
// callbacks register their handlers, BuildMessageHandlerTable after the
// post-initialize callbacks.
void CreateMessageHandlerTable();
void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageHandlerFunction handler,
                            int parameterType);
void RegisterAllMessagesHandler(int classID, MessageHandlerFunction handler, MessageQueryFunction query);
void BuildMessageHandlerTable();
MessageHandlerTable& GetMessageHandlerTable();
// Engine clean-up: frees the table and empties the registration list.
void CleanupMessageHandlerTable();
