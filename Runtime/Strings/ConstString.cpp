#include "Runtime/Strings/ConstString.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Strings/CommonString.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
struct Header
{
    MemLabelIdentifier label;
    int32_t count;
};
static_assert(sizeof(Header) == 8, "the characters follow the header directly");

// The source line the out-of-memory report names for a text block.
const int kTextLine = 86;

Header* HeaderOf(const char* text)
{
    return reinterpret_cast<Header*>(const_cast<char*>(text) - sizeof(Header));
}

bool IsCounted(const char* text)
{
    return text != nullptr && !IsCommonStringPointer(text);
}

void Retain(const char* text)
{
    if (IsCounted(text))
        AtomicAdd(&HeaderOf(text)->count, 1);
}

void Drop(const char* text)
{
    if (!IsCounted(text))
        return;
    Header* header = HeaderOf(text);
    // The label is read before the count drops: afterwards another holder may
    // free the block.
    MemLabelIdentifier label = header->label;
    if (AtomicAdd(&header->count, -1) == 0)
        FreeWithLabel(header, label);
}

const char* MakeText(const char* text, MemLabelIdentifier label)
{
    if (text == nullptr)
        return CommonString::kEmpty;
    if (const char* common = CommonStringTable::Find(text))
        return common;
    size_t length = strlen(text);
    Header* header = static_cast<Header*>(
        AllocateWithLabel(sizeof(Header) + length + 1, 16, label, kAllocateOptionNone, "", kTextLine));
    if (header == nullptr)
        throw std::bad_alloc();
    header->label = label;
    header->count = 1;
    char* characters = reinterpret_cast<char*>(header + 1);
    memcpy(characters, text, length + 1);
    return characters;
}
}  // namespace

ConstString::ConstString() : m_Buffer(CommonString::kEmpty) {}

ConstString::ConstString(const char* text, MemLabelIdentifier label) : m_Buffer(MakeText(text, label)) {}

ConstString::ConstString(const ConstString& other) : m_Buffer(other.m_Buffer)
{
    Retain(m_Buffer);
}

void ConstString::Assign(const char* text, MemLabelIdentifier label)
{
    // The new text is made first: the old one may be what it is made from.
    const char* made = MakeText(text, label);
    Drop(m_Buffer);
    m_Buffer = made;
}

void ConstString::AssignShared(const ConstString& other)
{
    // Counting the new holder before dropping the old one keeps a text alive
    // when it is assigned to itself.
    const char* shared = other.m_Buffer;
    Retain(shared);
    Drop(m_Buffer);
    m_Buffer = shared;
}

void ConstString::Release()
{
    Drop(m_Buffer);
    m_Buffer = nullptr;
}

void ConstString::Reset()
{
    Release();
    m_Buffer = CommonString::kEmpty;
}
