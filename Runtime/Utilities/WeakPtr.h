#pragma once

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/WeakPtrSharedData.h"

// A pointer that reads null once its object is gone. The object makes the
// shared block in its constructor (holding the first reference), hands out
// copies, and clears the block in its destructor before dropping its own
// reference. The object pointer is set and read on the main thread; only the
// reference count is shared with other threads.
template <class T>
class WeakPtr
{
public:
    class SharedData : public WeakPtrSharedData
    {
    public:
        SharedData(T* object, MemLabelIdentifier label) : WeakPtrSharedData(label), m_Object(object) {}
        T* get() const { return m_Object; }
        void Clear() { m_Object = nullptr; }

    private:
        T* m_Object;
    };

    WeakPtr() : m_Data(nullptr) {}
    // The object's own pointer: makes the block under the label.
    WeakPtr(T* object, MemLabelIdentifier label) : m_Data(VANTU_NEW(SharedData, label, object, label)) {}
    WeakPtr(const WeakPtr& other) : m_Data(other.m_Data)
    {
        if (m_Data != nullptr)
            m_Data->AddRef();
    }
    WeakPtr& operator=(const WeakPtr& other)
    {
        if (other.m_Data != nullptr)
            other.m_Data->AddRef();
        if (m_Data != nullptr)
            m_Data->Release();
        m_Data = other.m_Data;
        return *this;
    }
    ~WeakPtr()
    {
        if (m_Data != nullptr)
            m_Data->Release();
    }

    // Null once the object has cleared the block.
    T* get() const { return m_Data != nullptr ? m_Data->get() : nullptr; }
    T* operator->() const { return get(); }
    // What the object's destructor calls: every copy then reads null.
    void Clear()
    {
        if (m_Data != nullptr)
            m_Data->Clear();
    }

private:
    SharedData* m_Data;
};
