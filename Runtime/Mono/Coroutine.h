#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class Object;
class ScriptBehaviour;

// Membership of a behaviour's coroutine list: a circular list whose head is a
// bare pair of links owned by the behaviour. A null next link means the
// record is in no list.
struct CoroutineLinks
{
    CoroutineLinks* next = nullptr;
    CoroutineLinks* previous = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void MakeHead() { next = previous = this; }
    bool IsEmptyHead() const { return next == nullptr || next == this; }
    void Unlink();
    // Links right after the head, so the newest record comes first.
    void InsertAtFront(CoroutineLinks& head);
};

// A script enumerator that a behaviour steps: each step calls MoveNext, reads
// Current and schedules the next step by the yielded value. The record is
// kept by references: the creation reference, one around each step and one
// per pending wait. A VantuEngine.Coroutine handle keeps the memory (not the
// enumerator) alive until its finalizer lets go.
class CoroutineRecord : public CoroutineLinks
{
public:
    // Leaves the record in no list, without methods and not done; the start
    // of the coroutine writes everything else.
    CoroutineRecord();
    void SetMoveNext(ScriptingMethodHandle* method, uint8_t flags)
    {
        m_MoveNext.method = method;
        m_MoveNext.flags = flags;
    }
    void SetCurrent(ScriptingMethodHandle* method, uint8_t flags)
    {
        m_Current.method = method;
        m_Current.flags = flags;
    }
    // Makes the native entries of both methods; the enumerator must be of a
    // reference type, whose entries take the object itself.
    void MakeStepThunks();

    ScriptingObject* m_Enumerator;
    ScriptingGCHandle m_EnumeratorHandle;
    ScriptingMethod m_Method;
    ScriptingMethod m_MoveNext;
    ScriptingMethod m_Current;
    // The native entries of MoveNext and Current, or null where a step goes
    // through the runtime invoke: a step runs every frame, and the invoke
    // costs several times a direct call (and boxes MoveNext's result).
    void* m_MoveNextThunk;
    void* m_CurrentThunk;
    ScriptBehaviour* m_Behaviour;
    int32_t m_RefCount;
    int32_t m_HasHandle;
    bool m_Done;
    CoroutineRecord* m_Waiter;
    CoroutineRecord* m_WaitingFor;
    void* m_AsyncOperation;

    // One step; the next is scheduled by the yielded value.
    void Run();
    // Detaches the record from its behaviour and from what it waits for.
    void Stop();
    void AddReference() { ++m_RefCount; }

    // Delayed-call entries: the continuation and its clean-up.
    static void Continue(Object* behaviour, void* record);
    static void Release(void* record);
    // The clean-up of a wait on an asynchronous operation.
    static void ReleaseAfterOperation(void* record);
    static bool MatchesEnumerator(void* record, void* enumerator);
    static bool MatchesRecord(void* record, void* other);

    // A VantuEngine.Coroutine that points at the record.
    static ScriptingObject* CreateHandle(CoroutineRecord* record);
    // Behind the handle's finalizer, which runs on the runtime's finalizer
    // thread: the record is queued and the main thread lets go of it in
    // ProcessReleasedCoroutineHandles, so no coroutine state is touched off
    // the main thread.
    static void ReleaseHandle(CoroutineRecord* record);
    // The record of a VantuEngine.Coroutine; null for null or an empty handle.
    static CoroutineRecord* FromHandle(ScriptingObject* handle);

private:
    bool MoveNextStep(bool& threw);
    void ScheduleNext();
    void HandleYieldInstruction(ScriptingObject* value);
    void ScheduleWait(int mode, float delay);
    void ReleaseHandleOnMainThread();
    friend void ProcessReleasedCoroutineHandles();
};

// Main thread: lets go of the records whose handles were finalized. Runs at
// every per-frame script call and coroutine step; cheap when nothing waits.
void ProcessReleasedCoroutineHandles();
// Records freed so far in this process (tests follow the release rules with it).
size_t GetFreedCoroutineRecordCount();
