#pragma once

#include "Runtime/Memory/MemoryLabels.h"

// Shared, reference-counted, immutable text: one pointer. It points either
// into the common-string buffer (shared, never counted or freed) or just past
// the header of a counted heap block:
//   label (32 bits), count (32 bits), the characters, a terminating zero.
// The count has a word of its own so that no number of holders can reach the
// label, which the last holder needs to free the block.
class ConstString
{
public:
    // The common empty string.
    ConstString();
    ConstString(const char* text, MemLabelIdentifier label);
    ConstString(const ConstString& other);
    ~ConstString() { Release(); }
    ConstString& operator=(const ConstString& other)
    {
        AssignShared(other);
        return *this;
    }

    // A common name points at the buffer's copy; any other text is copied into
    // a new block under the label. A null text gives the empty string.
    void Assign(const char* text, MemLabelIdentifier label);
    // Shares the other's text, counting one more holder of a heap block.
    void AssignShared(const ConstString& other);
    // Drops this holder (the last one frees the block) and leaves the pointer null.
    void Release();
    // Release, then the empty string.
    void Reset();

    const char* c_str() const { return m_Buffer; }
    bool empty() const { return m_Buffer == nullptr || m_Buffer[0] == 0; }

private:
    const char* m_Buffer;
};
