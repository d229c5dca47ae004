/*
 * Implements renaming for NamedObject and registers its class record, with null for the other
 * callbacks.
 */
#include "Runtime/BaseClasses/NamedObject.h"

#include <cstring>

#include "Runtime/BaseClasses/ClassRegistration.h"

NamedObject::NamedObject(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

NamedObject::~NamedObject() = default;

void NamedObject::SetName(const char* name)
{
    // strcmp must not receive null, so SetName(nullptr) clears the name just as an empty text
    // does.
    if (name == nullptr)
        name = "";
    if (std::strcmp(m_Name.c_str(), name) == 0)
        return;
    m_Name.Assign(name, GetMemoryLabel());
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(NamedObject, "NamedObject")

VANTU_CORE_CLASS_REGISTRATION(NamedObject)
{
    RegisterClassCallbacks(ClassID(NamedObject), &NamedObject::RegisterClassRecord, nullptr, nullptr, nullptr);
}
