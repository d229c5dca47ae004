#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Object.h"

// What the object code asks of the persistent manager: loading objects that
// are not live from their files, and the link between instance ids and files.
// Implemented by PersistentManager (Runtime/Serialize/PersistentManager.h),
// which registers itself in the module interface registry when it is created
// and clears the registration when it is destroyed. Without it every object
// that is not live counts as not loaded: lookups give null or false, nothing
// is detached and file references are 0 (GetPersistentManagerOrNone's answer).
//
// Each operation is called without the object-table lock held, so that the
// persistent manager can take its own mutexes first.
class IPersistentManager
{
public:
    // A reference to a positive id that is not live: load the object from its
    // file (recursive loading is the persistent manager's error to report).
    virtual Object* LoadObjectOnDemand(int32_t instanceID) = 0;
    // The loading thread's read: the live object, else the one queued for
    // loading, else a newly produced one.
    virtual Object* GetOrProduceObjectThreaded(int32_t instanceID) = 0;
    // An object read on the loading thread that awaits integration, or null.
    virtual Object* FindCompletedLoadingObject(int32_t instanceID) = 0;
    // Whether the id names an object its file can produce.
    virtual bool IsObjectLoadable(int32_t instanceID) = 0;
    // Forgets the link between the id and its file; mode 1 records the object
    // as destroyed in its file.
    virtual void DetachFromFile(int32_t instanceID, int mode) = 0;
    // Reference translation relative to the file being read or written.
    virtual FileObjectReference MakeFileReference(int32_t instanceID) = 0;
    virtual int32_t ResolveFileReference(const FileObjectReference& reference) = 0;
    // A script field of the object being read names a behaviour produced
    // before its script was read: with no instance to point at yet, the
    // reference reads as null, so the object is read again once that script
    // is. Without files nothing is being read.
    virtual void RereadOnceScriptIsRead(int32_t /*behaviourInstanceID*/) {}

protected:
    ~IPersistentManager() = default;
};

// The registered persistent manager, or the object model's own stand-in that
// knows no files: the object code asks one of them and never tests for none.
IPersistentManager& GetPersistentManagerOrNone();
