#pragma once

#include "Runtime/BaseClasses/Object.h"

// A reference to an object as serialized data holds it: in memory, an
// instance id. Dereferencing finds the live object without a lock (main
// thread) or, for a positive id, has the persistent manager load it.
//
// An id naming an object of another class (damaged or hostile data) gives
// null rather than a pointer of the wrong type.
template <class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(int instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }

    PPtr& operator=(const T* object)
    {
        m_InstanceID = object != nullptr ? object->GetInstanceID() : 0;
        return *this;
    }

    operator T*() const
    {
        Object* object = ResolveInstanceID(m_InstanceID);
        if (object == nullptr)
            return nullptr;
        if (T::kClassID != ClassID(Object) && !Object::IsDerivedFrom(object->GetCachedClassID(), T::kClassID))
            return nullptr;
        return static_cast<T*>(object);
    }
    T* operator->() const { return *this; }
    T& operator*() const { return *static_cast<T*>(*this); }

    friend bool operator==(const PPtr& a, const PPtr& b) { return a.m_InstanceID == b.m_InstanceID; }
    friend bool operator!=(const PPtr& a, const PPtr& b) { return a.m_InstanceID != b.m_InstanceID; }

private:
    int m_InstanceID;
};
