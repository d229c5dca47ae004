/*
 * Links message records into a doubly linked list that runs through the records themselves,
 * without allocating. Constructing a record from its name and options appends it to a list, by
 * default the process-wide one, and destroying it takes it out. Copies carry only the data, so
 * storing them elsewhere leaves the list unchanged.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"

namespace
{
// Filled at static initialisation, before anything can be allocated: the list
// lives in the records themselves.
constinit MessageIdentifierList g_MessageIdentifiers;
}  // namespace

MessageIdentifierList& GetMessageIdentifierRegistrationList()
{
    return g_MessageIdentifiers;
}

// The process-wide list is constant-initialised, so records in any source file can append to it
// whatever the order of static constructors.
MessageIdentifier::MessageIdentifier(const char* name, int options_, int parameterType_,
                                     const char* parameterClassName_)
    : MessageIdentifier(name, options_, parameterType_, parameterClassName_, g_MessageIdentifiers)
{
}

MessageIdentifier::MessageIdentifier(const char* name, int options_, int parameterType_,
                                     const char* parameterClassName_, MessageIdentifierList& list)
    : messageName(name),
      parameterClassName(parameterClassName_),
      messageID(-1),
      parameterType(parameterType_),
      options(options_),
      m_List(nullptr),
      m_Previous(nullptr),
      m_Next(nullptr)
{
    list.Append(*this);
}

MessageIdentifier::MessageIdentifier(const MessageIdentifier& other)
    : messageName(other.messageName),
      parameterClassName(other.parameterClassName),
      messageID(other.messageID),
      parameterType(other.parameterType),
      options(other.options),
      m_List(nullptr),
      m_Previous(nullptr),
      m_Next(nullptr)
{
}

// The link fields are left alone: a listed record keeps its place and takes over only the data.
MessageIdentifier& MessageIdentifier::operator=(const MessageIdentifier& other)
{
    messageName = other.messageName;
    parameterClassName = other.parameterClassName;
    messageID = other.messageID;
    parameterType = other.parameterType;
    options = other.options;
    return *this;
}

MessageIdentifier::~MessageIdentifier()
{
    if (m_List != nullptr)
        m_List->Remove(*this);
}

void MessageIdentifierList::Append(MessageIdentifier& message)
{
    // Must come before m_Last is read: appending B again to the list A, B first makes A the last
    // record; otherwise B would link to itself.
    if (message.m_List != nullptr)
        message.m_List->Remove(message);
    message.m_List = this;
    message.m_Previous = m_Last;
    message.m_Next = nullptr;
    if (m_Last != nullptr)
        m_Last->m_Next = &message;
    else
        m_First = &message;
    m_Last = &message;
}

void MessageIdentifierList::Remove(MessageIdentifier& message)
{
    // A record of another list, or of none, is left untouched, so removing twice does nothing.
    if (message.m_List != this)
        return;
    if (message.m_Previous != nullptr)
        message.m_Previous->m_Next = message.m_Next;
    else
        m_First = message.m_Next;
    if (message.m_Next != nullptr)
        message.m_Next->m_Previous = message.m_Previous;
    else
        m_Last = message.m_Previous;
    message.m_List = nullptr;
    message.m_Previous = nullptr;
    message.m_Next = nullptr;
}

void MessageIdentifierList::Clear()
{
    // Remove moves m_First on to the next record, which ends the loop.
    while (m_First != nullptr)
        Remove(*m_First);
}
