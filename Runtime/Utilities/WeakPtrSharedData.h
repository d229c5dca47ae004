#pragma once

#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

// The control block of weak pointers: shared by an object and every weak
// pointer to it, it outlives the object and tells the pointers whether the
// object is still there. It remembers the label it was allocated with, so the
// last holder frees it correctly.
class WeakPtrSharedData : public ThreadSharedObject
{
public:
    explicit WeakPtrSharedData(MemLabelIdentifier label) : m_Label(label) {}

    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }
    // Drops one reference; the last one frees the block under its own label.
    void Release() { ThreadSharedObject::Release(m_Label); }

private:
    MemLabelIdentifier m_Label;
};
