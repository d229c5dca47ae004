/*
 * Translates references between instance ids and the pair of ids a file stores, and holds the
 * parts of the remapping transfer kept out of its header. Without the FromFile option nothing is
 * translated: the instance id itself travels in the fileID field.
 */
#include "Runtime/Serialize/TransferFunctions.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"

FileObjectReference WriteReferenceForFile(int32_t instanceID, uint32_t options)
{
    if ((options & TransferOption::FromFile) != 0)
        return InstanceIDToLocalIdentifierInFile(instanceID);
    return FileObjectReference{instanceID, 0};
}

int32_t ReadReferenceFromFile(const FileObjectReference& reference, uint32_t options, int fieldClassID,
                              const char* fieldName)
{
    int32_t instanceID;
    bool threaded = false;
    if ((options & TransferOption::FromFile) != 0)
    {
        instanceID = LocalIdentifierInFileToInstanceID(reference);
        threaded = (options & TransferOption::LoadingThread) != 0;
    }
    else
        instanceID = reference.fileID;
    if (instanceID == 0)
        return 0;
    // Only an object that was found can fail the class check. When none is found the id is
    // returned as it is, so the reference is not turned into null.
    const Object* object = Object::ReadObjectByInstanceID(instanceID, threaded);
    if (object != nullptr && fieldClassID >= 0 && fieldClassID != ClassID(Object) &&
        !object->IsDerivedFromClassID(fieldClassID))
    {
        WarningString(
            Format(
                "The field '%s' refers to an object of class '%s', which is not a '%s'; the reference reads as null.",
                fieldName, object->GetClassName(), Object::ClassIDToString(fieldClassID))
                .c_str());
        return 0;
    }
    return instanceID;
}

RemapPPtrTransfer::RemapPPtrTransfer(uint32_t options, bool writeBack)
    : TransferBase(options),
      m_Functor(nullptr),
      m_MetaFlags(kMemTempAlloc),
      m_CurrentMetaFlags(0),
      m_WriteBack(writeBack)
{
    m_MetaFlags.reserve(4);
    // This bottom entry gives the first push flags to combine with and the last pop a value to
    // return to.
    m_MetaFlags.push_back(0);
}

void RemapPPtrTransfer::LoadRemappedObject(int32_t instanceID)
{
    Object::ReadObjectByInstanceID(instanceID, false);
}
