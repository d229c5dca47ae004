#pragma once

#include <utility>

#include "Runtime/Memory/MemoryManager.h"

// Sole owner of one object made with VANTU_NEW under the "Utility" label:
// destroying the holder (or resetting it) destroys the object and frees its
// block under that label, so the records that keep such a pointer need no
// destructor of their own.
template <class T>
class OwningPtr
{
public:
    OwningPtr() : m_Object(nullptr) {}
    explicit OwningPtr(T* object) : m_Object(object) {}
    OwningPtr(OwningPtr&& other) noexcept : m_Object(other.Release()) {}
    OwningPtr& operator=(OwningPtr&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    OwningPtr(const OwningPtr&) = delete;
    OwningPtr& operator=(const OwningPtr&) = delete;
    ~OwningPtr() { VANTU_DELETE(m_Object, kMemUtility); }

    // Frees the held object, if any, and holds the given one.
    void Reset(T* object = nullptr)
    {
        T* old = m_Object;
        m_Object = object;
        VANTU_DELETE(old, kMemUtility);
    }
    // Gives up ownership without freeing.
    T* Release() { return std::exchange(m_Object, nullptr); }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }

private:
    T* m_Object;
};
