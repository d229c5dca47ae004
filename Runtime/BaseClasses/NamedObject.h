#pragma once

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Strings/ConstString.h"

// The base of every asset: a serialized name ("m_Name") behind GetName and SetName.
class NamedObject : public EditorExtension
{
    VANTU_DECLARE_OBJECT_CLASS(NamedObject, EditorExtension, NamedObject)

public:
    NamedObject(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NamedObject() override;

    const char* GetName() const override { return m_Name.c_str(); }
    // A text equal to the current name changes nothing; another one is stored
    // under the object's own memory label.
    void SetName(const char* name) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ConstString m_Name;
};
