/*
 * Routes engine messages to per-class handler functions through a table built at start-up.
 * Creating the table gives the message records their ids; handlers are then registered against
 * those ids, and the build step merges base-class handlers into derived classes and works out one
 * support bit per class and message. At run time a sender tests the bit, then has the table pass
 * the message to the class's forwarder, which calls the specific handler or, failing that, the
 * general one. The free functions drive this order on two process-wide objects, and registration
 * before creation or after clean-up is ignored.
 */
#include "Runtime/BaseClasses/MessageHandler.h"

#include <string>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
MessageHandlerTable* g_MessageHandlerTable = nullptr;
MessageHandlerRegistration* g_MessageHandlerRegistration = nullptr;

// Two nulls count as equal and a null never equals a string, which keeps null away from strcmp.
bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}
}  // namespace

bool MessageForwarder::HasMessageCallback(const MessageIdentifier& message) const
{
    if (GetHandler(message.messageID) != nullptr)
        return true;
    // The general handler stands in only for messages flagged kSendToScripts; without the flag the
    // class does not count as handling them.
    if (m_GeneralHandler != nullptr)
        return (message.options & MessageIdentifier::kSendToScripts) != 0;
    return false;
}

bool MessageForwarder::WillHandleMessage(Object* receiver, const MessageIdentifier& message) const
{
    if (GetHandler(message.messageID) != nullptr)
        return true;
    if (m_GeneralHandler != nullptr && (message.options & MessageIdentifier::kSendToScripts) != 0)
    {
        // Without a query the general handler cannot say whether this receiver wants the message,
        // so the answer is no.
        if (m_GeneralQuery == nullptr)
            return false;
        MessageData data;
        return m_GeneralQuery(receiver, message.messageID, data);
    }
    return false;
}

// Neither kSendToScripts nor the parameter type is tested here; with no handler at all the message
// is dropped.
void MessageForwarder::HandleMessage(Object* receiver, int messageID, MessageData& data) const
{
    if (MessageHandlerFunction handler = GetHandler(messageID))
        handler(receiver, messageID, data);
    else if (m_GeneralHandler != nullptr)
        m_GeneralHandler(receiver, messageID, data);
}

void MessageForwarder::RegisterMessageCallback(int messageID, MessageHandlerFunction handler, int parameterType)
{
    if (messageID < 0)
        return;
    // Both vectors grow together so that one index serves both: registering id 4 on an empty
    // forwarder makes five entries, with null handlers and type 0 at 0 to 3. Registering an id
    // again replaces its entry.
    if ((size_t)messageID >= m_Handlers.size())
    {
        m_Handlers.resize((size_t)messageID + 1, nullptr);
        m_ParameterTypes.resize((size_t)messageID + 1, 0);
    }
    m_Handlers[(size_t)messageID] = handler;
    m_ParameterTypes[(size_t)messageID] = parameterType;
}

void MessageForwarder::RegisterAllMessagesCallback(MessageHandlerFunction handler, MessageQueryFunction query)
{
    m_GeneralHandler = handler;
    m_GeneralQuery = query;
}

void MessageForwarder::AddBaseMessages(const MessageForwarder& base)
{
    if (base.m_Handlers.size() > m_Handlers.size())
    {
        m_Handlers.resize(base.m_Handlers.size(), nullptr);
        m_ParameterTypes.resize(base.m_Handlers.size(), 0);
    }
    for (size_t i = 0; i < base.m_Handlers.size(); ++i)
    {
        // Only gaps are filled, so a handler already present wins over the base's. An inherited
        // handler brings its parameter type along.
        if (m_Handlers[i] == nullptr && base.m_Handlers[i] != nullptr)
        {
            m_Handlers[i] = base.m_Handlers[i];
            m_ParameterTypes[i] = base.m_ParameterTypes[i];
        }
    }
    // Handler and query are taken as a pair, so a query never answers for another class's handler.
    if (m_GeneralHandler == nullptr)
    {
        m_GeneralHandler = base.m_GeneralHandler;
        m_GeneralQuery = base.m_GeneralQuery;
    }
}

MessageHandlerFunction MessageForwarder::GetHandler(int messageID) const
{
    if (messageID < 0 || (size_t)messageID >= m_Handlers.size())
        return nullptr;
    return m_Handlers[(size_t)messageID];
}

int MessageForwarder::GetParameterType(int messageID) const
{
    // An id beyond the vector was never registered, and 0 tells Initialize to skip the type check.
    if (messageID < 0 || (size_t)messageID >= m_ParameterTypes.size())
        return 0;
    return m_ParameterTypes[(size_t)messageID];
}

MessageHandlerTable::MessageHandlerTable(MemLabelIdentifier label)
    : m_Supported(label), m_ClassCount(0), m_MessageCount(0)
{
}

// Works in three passes: keep the first record of each name in a sorted map, copy those into
// m_Messages with their position as id, then write the ids back to the records. Awake, OnEnable
// and Start, declared in any order, become 0, 1 and 2. m_Names keeps the records' own name
// pointers, so those strings must outlive the table.
void MessageHandlerTable::InitializeMessageIdentifiers(MessageIdentifierList& list)
{
    m_Messages.clear();
    m_Names.clear();

    // The first definition of each name, in name order.
    std::map<const char*, MessageIdentifier, NameLess,
             stl_allocator<std::pair<const char* const, MessageIdentifier>, kMemBaseObject>>
        firstDefinitions;
    for (MessageIdentifier* message = list.First(); message != nullptr; message = MessageIdentifierList::Next(*message))
    {
        if ((message->options & MessageIdentifier::kExcludeFromMessageTable) != 0)
            continue;
        auto found = firstDefinitions.find(message->messageName);
        if (found == firstDefinitions.end())
        {
            firstDefinitions.emplace(message->messageName, *message);
            continue;
        }
        const MessageIdentifier& first = found->second;
        const std::string conflict = std::string("There are conflicting definitions of the message: ") +
                                     message->messageName +
                                     ". The parameter of one message has to be the same across all definitions of "
                                     "that message.";
        if (first.parameterType != message->parameterType)
            ErrorString(conflict);
        if (!SameText(first.parameterClassName, message->parameterClassName))
            ErrorString(conflict);
        if (first.options != message->options)
            ErrorString(std::string("There are conflicting options of the message: ") + message->messageName);
    }

    m_Messages.reserve(firstDefinitions.size());
    for (auto& entry : firstDefinitions)
    {
        MessageIdentifier copy(entry.second);
        copy.messageID = (int)m_Messages.size();
        m_Messages.push_back(copy);
        m_Names.emplace(m_Messages.back().messageName, copy.messageID);
    }
    m_MessageCount = (int)m_Messages.size();

    // Repeated definitions are visited too, so all records of one name carry the same id.
    for (MessageIdentifier* message = list.First(); message != nullptr; message = MessageIdentifierList::Next(*message))
        message->messageID = MessageNameToID(message->messageName);
}

// Runs after InitializeMessageIdentifiers, because the message count and the types checked below
// come from it. The forwarders are copied, so the caller may empty its own afterwards.
void MessageHandlerTable::Initialize(const MessageForwarders& forwarders)
{
    m_Forwarders = forwarders;
    m_ClassCount = (int)m_Forwarders.size();
    m_MessageCount = (int)m_Names.size();
    m_Supported.resize(0);
    m_Supported.resize((size_t)m_ClassCount * (size_t)m_MessageCount);
    for (int classID = 0; classID < m_ClassCount; ++classID)
    {
        const MessageForwarder& forwarder = m_Forwarders[(size_t)classID];
        for (int messageID = 0; messageID < m_MessageCount; ++messageID)
        {
            const MessageIdentifier& message = m_Messages[(size_t)messageID];
            bool supported = forwarder.HasMessageCallback(message);
            int expected = forwarder.GetParameterType(messageID);
            // A registered type of 0 turns the check off. A handler registered with 100000 for a
            // message declared with 100002 is reported and its bit stays clear, so callers that
            // test the bit do not send it a value it would misread.
            if (supported && expected != 0 && expected != message.parameterType)
            {
                ErrorString(
                    Format("The message: %s in the class with classID: %d uses a parameter type that is "
                           "different from the message's parameter type: %d != %d.",
                           message.messageName, classID, expected, message.parameterType));
                supported = false;
            }
            // Bits are grouped by message: with 3 classes, class 1 and message 2 use bit 1 + 3 * 2
            // = 7. HasMessageCallback and SetMessageSupported must use the same formula.
            m_Supported.set((size_t)classID + (size_t)m_ClassCount * (size_t)messageID, supported);
        }
    }
}

bool MessageHandlerTable::WillHandleMessage(Object* receiver, int classID, int messageID) const
{
    // The unsigned casts let one comparison reject both ends: -1, the id of an unassigned message,
    // becomes the largest unsigned value.
    if ((unsigned)classID >= (unsigned)m_ClassCount || (unsigned)messageID >= (unsigned)m_MessageCount)
        return false;
    // This asks the forwarder and not the support bit, so a query can answer for the individual
    // receiver.
    return m_Forwarders[(size_t)classID].WillHandleMessage(receiver, m_Messages[(size_t)messageID]);
}

void MessageHandlerTable::SetMessageSupported(int classID, const MessageIdentifier& message, bool supported)
{
    const int messageID = message.messageID;
    if ((unsigned)classID >= (unsigned)m_ClassCount || (unsigned)messageID >= (unsigned)m_MessageCount)
        return;
    // Only the bit changes; the forwarder keeps its handlers, so setting the bit again restores
    // delivery without registering anew.
    m_Supported.set((size_t)classID + (size_t)m_ClassCount * (size_t)messageID, supported);
}

void MessageHandlerTable::HandleMessage(Object* receiver, int classID, int messageID, MessageData& data) const
{
    if ((unsigned)classID >= (unsigned)m_ClassCount || (unsigned)messageID >= (unsigned)m_MessageCount)
        return;
    // The support bit is not looked at here, so a type mismatch or a switched-off message is held
    // back only by the caller's own test.
    m_Forwarders[(size_t)classID].HandleMessage(receiver, messageID, data);
}

const char* MessageHandlerTable::GetMessageName(int messageID) const
{
    if ((unsigned)messageID >= (unsigned)m_MessageCount)
        return "";
    return m_Messages[(size_t)messageID].messageName;
}

int MessageHandlerTable::GetMessageParameterType(int messageID) const
{
    if ((unsigned)messageID >= (unsigned)m_MessageCount)
        return 0;
    return m_Messages[(size_t)messageID].parameterType;
}

// Unlike the other lookups this has no fallback value: at throws std::out_of_range for a bad id,
// -1 included. The returned copy belongs to no registration list.
MessageIdentifier MessageHandlerTable::GetMessageIdentifier(int messageID) const
{
    return m_Messages.at((size_t)messageID);
}

int MessageHandlerTable::MessageNameToID(const char* name) const
{
    if (name == nullptr)
        return -1;
    auto found = m_Names.find(name);
    return found != m_Names.end() ? found->second : -1;
}

// Only ever grows, so forwarders already filled in keep their contents.
void MessageHandlerRegistration::Cover(size_t count)
{
    if (m_Forwarders.size() < count)
        m_Forwarders.resize(count);
}

void MessageHandlerRegistration::RegisterMessageHandler(const ClassRegistry& classes, int classID,
                                                        const MessageIdentifier& message,
                                                        MessageHandlerFunction handler, int parameterType)
{
    // Ids come from InitializeMessageIdentifiers, so a handler registered before that has run is
    // dropped.
    if (classID < 0 || classID >= kClassIDCount || message.messageID < 0)
        return;
    // Components are sent messages through their game object, so every
    // component class gets a forwarder, handlers or not.
    int largest = classID;
    // The scan runs down from the top and stops at the first class derived from Component, which
    // is the largest. For classID 5 with the highest such id at 20, 21 forwarders are made; if
    // none lies above 5, 6 are enough.
    for (int id = kClassIDCount - 1; id > largest; --id)
    {
        if (classes.IsDerivedFrom(id, ClassID(Component)))
        {
            largest = id;
            break;
        }
    }
    Cover((size_t)largest + 1);
    m_Forwarders[(size_t)classID].RegisterMessageCallback(message.messageID, handler, parameterType);
}

void MessageHandlerRegistration::RegisterAllMessagesHandler(int classID, MessageHandlerFunction handler,
                                                            MessageQueryFunction query)
{
    if (classID < 0 || classID >= kClassIDCount)
        return;
    Cover((size_t)classID + 1);
    m_Forwarders[(size_t)classID].RegisterAllMessagesCallback(handler, query);
}

void MessageHandlerRegistration::Build(const ClassRegistry& classes, MessageHandlerTable& table)
{
    // Stays -1 when no class has a record, so Cover gets 0 and the merging loop does not run.
    int largest = -1;
    for (int id = 0; id < kClassIDCount; ++id)
    {
        if (classes.FindClassRecord(id) != nullptr)
            largest = id;
    }
    Cover((size_t)(largest + 1));

    // Each class walks its whole base chain, so the result does not depend on whether a base has a
    // lower id and was merged earlier.
    for (int id = 0; id <= largest; ++id)
    {
        // An id without a class record keeps its forwarder slot, so that the class id stays a
        // direct index.
        if (classes.FindClassRecord(id) == nullptr)
            continue;
        // The nearest base first, so that its handler wins; Object has none.
        for (int base = classes.GetSuperClassID(id); base != 0; base = classes.GetSuperClassID(base))
            m_Forwarders[(size_t)id].AddBaseMessages(m_Forwarders[(size_t)base]);
    }

    table.Initialize(m_Forwarders);
    m_Forwarders.clear();
    m_Forwarders.shrink_to_fit();
}

void CreateMessageHandlerTable()
{
    // Names a declared message so that any program that builds the table also
    // links the file that declares the engine's messages.
    (void)&kForceRecreateCollider;
    // A repeated call keeps the existing objects but assigns the message ids again.
    if (g_MessageHandlerTable == nullptr)
        g_MessageHandlerTable = VANTU_NEW(MessageHandlerTable, kMemBaseObject, kMemBaseObject);
    if (g_MessageHandlerRegistration == nullptr)
        g_MessageHandlerRegistration = VANTU_NEW(MessageHandlerRegistration, kMemBaseObject);
    g_MessageHandlerTable->InitializeMessageIdentifiers(GetMessageIdentifierRegistrationList());
}

void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageHandlerFunction handler,
                            int parameterType)
{
    if (g_MessageHandlerRegistration != nullptr)
        g_MessageHandlerRegistration->RegisterMessageHandler(GetClassRegistry(), classID, message, handler,
                                                             parameterType);
}

void RegisterAllMessagesHandler(int classID, MessageHandlerFunction handler, MessageQueryFunction query)
{
    if (g_MessageHandlerRegistration != nullptr)
        g_MessageHandlerRegistration->RegisterAllMessagesHandler(classID, handler, query);
}

// Handlers registered after this go into the emptied registration and do not reach the table just
// built.
void BuildMessageHandlerTable()
{
    if (g_MessageHandlerTable == nullptr || g_MessageHandlerRegistration == nullptr)
        return;
    g_MessageHandlerRegistration->Build(GetClassRegistry(), *g_MessageHandlerTable);
}

// Valid only between CreateMessageHandlerTable and CleanupMessageHandlerTable; outside that span
// there is no table to refer to.
MessageHandlerTable& GetMessageHandlerTable()
{
    return *g_MessageHandlerTable;
}

void CleanupMessageHandlerTable()
{
    VANTU_DELETE(g_MessageHandlerRegistration, kMemBaseObject);
    g_MessageHandlerRegistration = nullptr;
    VANTU_DELETE(g_MessageHandlerTable, kMemBaseObject);
    g_MessageHandlerTable = nullptr;
    // Emptying the list clears each record's link to it, so the static records' destructors have
    // nothing left to remove.
    GetMessageIdentifierRegistrationList().Clear();
}
