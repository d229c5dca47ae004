#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

// What loading the global managers from a file needs of the persistent
// manager: the objects a file lists and their instance ids. Implemented over
// the persistent manager by ManagerLoadingHooks, which the player installs
// when it creates the persistent manager; tests register their own. Without
// it a file lists no objects and run-time ids are reserved by the object code
// alone.
class IManagerLoading
{
public:
    // The persistent manager's lock, held while a file's object list is read.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The local ids and class ids of the objects of a file; false when the
    // file cannot be listed.
    virtual bool ListLocalAndClassIDs(const char* path, dynamic_array<int64_t>& localIDs,
                                      dynamic_array<int>& classIDs) = 0;
    // The instance id of a file's object, registering the file when needed.
    virtual int FileObjectKeyToInstanceID(const char* path, int64_t localID) = 0;
    // File ids continue above 10000 and run-time ids below -10000.
    virtual void ReserveLowInstanceIDs() = 0;

protected:
    ~IManagerLoading() = default;
};
