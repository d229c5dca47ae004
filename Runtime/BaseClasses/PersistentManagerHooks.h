#pragma once

#include "Runtime/BaseClasses/Object.h"

// What the object code asks of the persistent manager. The persistent manager
// installs its functions when it is created and removes them when it is
// destroyed; until then every object that is not live counts as not loaded.
// Each function is called without the object-table lock held, so that the
// persistent manager can take its own mutexes first.
struct PersistentManagerHooks
{
    // A reference to a positive id that is not live: load the object from its
    // file (recursive loading is the persistent manager's error to report).
    Object* (*loadObjectOnDemand)(int instanceID);
    // The loading thread's read: the live object, else the one queued for
    // loading, else a newly produced one.
    Object* (*getOrProduceObjectThreaded)(int instanceID);
    // An object read on the loading thread that awaits integration, or null.
    Object* (*findCompletedLoadingObject)(int instanceID);
    // Whether the id names an object its file can produce.
    bool (*isObjectLoadable)(int instanceID);
    // Forgets the link between the id and its file; mode 1 records the object
    // as destroyed in its file.
    void (*detachFromFile)(int instanceID, int mode);
    // Reference translation relative to the file being read or written.
    FileObjectReference (*makeFileReference)(int instanceID);
    int (*resolveFileReference)(const FileObjectReference& reference);
};

// Installs the hooks; null restores the state without a persistent manager.
void SetPersistentManagerHooks(const PersistentManagerHooks* hooks);
