#pragma once

#include <cstdint>
#include <cstring>

class Object;
struct ScriptingObject;
class MessageIdentifierList;

// A named engine message with its parameter type and options. Each message is
// declared once as a static record; at start-up the messages get dense ids in
// name order (MessageHandlerTable::InitializeMessageIdentifiers).
struct MessageIdentifier
{
    enum Options
    {
        kNoOptions = 0,
        // Script behaviours receive it (through the general handler).
        kSendToScripts = 1 << 0,
        // Kept out of the message table: its id stays -1 and it cannot be sent.
        kExcludeFromMessageTable = 1 << 1,
        // Not delivered to a script behaviour that is disabled.
        kDontSendToDisabledScripts = 1 << 2,
    };

    // Parameter type codes; a class id (0-300) means an engine object of that class.
    enum ParameterType
    {
        kNoParameter = 0,
        kIntParameter = 100000,
        kBoolParameter = 100001,
        kFloatParameter = 100002,
        kScriptObjectParameter = 100003,
        kCollisionParameter = 100004,
        kVelocityParameter = 100005,
        kRootMotionParameter = 100006,
        kCollision2DParameter = 100007,
        kAudioMixerFloatParameter = 100008,
        kAudioMixerBoolParameter = 100009,
    };

    // Appends the record to the process-wide registration list.
    MessageIdentifier(const char* name, int options, int parameterType, const char* parameterClassName = nullptr);
    // Appends the record to the given list instead.
    MessageIdentifier(const char* name, int options, int parameterType, const char* parameterClassName,
                      MessageIdentifierList& list);
    // A copy carries the message's data but belongs to no list.
    MessageIdentifier(const MessageIdentifier& other);
    MessageIdentifier& operator=(const MessageIdentifier& other);
    ~MessageIdentifier();

    // The message name, also the script method name.
    const char* messageName;
    // For an int parameter: the scripting-API type that a script method takes
    // instead of a plain int ("NetworkPlayer" ...); null otherwise.
    const char* parameterClassName;
    // -1 until assigned at start-up.
    int messageID;
    int parameterType;
    int options;

private:
    friend class MessageIdentifierList;
    MessageIdentifierList* m_List;
    MessageIdentifier* m_Previous;
    MessageIdentifier* m_Next;
};

// The records in registration order (a doubly linked list through the records).
class MessageIdentifierList
{
public:
    constexpr MessageIdentifierList() : m_First(nullptr), m_Last(nullptr) {}
    MessageIdentifierList(const MessageIdentifierList&) = delete;
    MessageIdentifierList& operator=(const MessageIdentifierList&) = delete;

    void Append(MessageIdentifier& message);
    void Remove(MessageIdentifier& message);
    // Unlinks every record.
    void Clear();

    MessageIdentifier* First() const { return m_First; }
    static MessageIdentifier* Next(const MessageIdentifier& message) { return message.m_Next; }

private:
    MessageIdentifier* m_First;
    MessageIdentifier* m_Last;
};

// The list that statically declared messages append themselves to.
MessageIdentifierList& GetMessageIdentifierRegistrationList();

// The record sent with a message, built by the sender on its stack.
struct MessageData
{
    MessageData() : parameterType(0), data(0), scriptParameter(nullptr) {}

    template <class T>
    void SetData(T value, int type)
    {
        static_assert(sizeof(T) <= sizeof(data), "message values are at most 64 bits");
        data = 0;
        std::memcpy(&data, &value, sizeof(T));
        parameterType = type;
    }
    template <class T>
    T GetData() const
    {
        static_assert(sizeof(T) <= sizeof(data), "message values are at most 64 bits");
        T value;
        std::memcpy(&value, &data, sizeof(T));
        return value;
    }

    // One of the parameter type codes; 0 for none.
    int parameterType;
    // The int, the bool as 0 or 1, the float, or a pointer (the engine object
    // of a class-id type, the collision record, the velocity).
    uint64_t data;
    // Used only with kScriptObjectParameter.
    ScriptingObject* scriptParameter;
};
