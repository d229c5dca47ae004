#include "Runtime/Mono/Coroutine.h"

#include <cstring>
#include <string>

#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Delayed-call modes of the waits: the frame clock not before the next
// frame, the pass after each fixed step, and the pass after rendering.
const int kWaitNextFrameMode = DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame;
const int kWaitFixedStepMode = DelayedCallManager::kRunFixedFrameRate;
const int kWaitEndOfFrameMode = DelayedCallManager::kEndOfFrame;

// Handles finalized on the runtime's finalizer thread, waiting for the main thread.
Mutex s_ReleasedLock;
dynamic_array<CoroutineRecord*>* s_Released = nullptr;
volatile int32_t s_ReleasedCount = 0;
size_t s_FreedRecords = 0;

DelayedCallManager* DelayedCalls()
{
    return static_cast<DelayedCallManager*>(GetManagerFromTable(kDelayedCallManagerSlot));
}

const CommonScriptingClasses* Common()
{
    ScriptManager* manager = GetScriptManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

bool IsInstanceOf(ScriptingObject* object, ScriptingClass* klass)
{
    if (klass == nullptr)
        return false;
    ScriptingClass* objectClass = ScriptingObjectGetClass(object);
    return objectClass == klass || ScriptingClassIsSubclassOf(objectClass, klass);
}

// The first instance field of a class, read straight from the object.
template <class T>
T ReadField(ScriptingObject* object, const char* name)
{
    T value{};
    ScriptingField* field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(object), name);
    if (field != nullptr)
        std::memcpy(&value, reinterpret_cast<const char*>(object) + ScriptingFieldGetOffset(field), sizeof(T));
    return value;
}

// WaitForSeconds as found once per class: the exact-class test and the
// delay's place, so a timed step neither enters the runtime for the class
// nor searches the field by name.
struct WaitForSecondsLayout
{
    ScriptingClass* klass = nullptr;
    const void* vtable = nullptr;
    int secondsOffset = -1;
};
WaitForSecondsLayout s_WaitForSeconds;

const WaitForSecondsLayout& WaitForSecondsOf(const CommonScriptingClasses& common)
{
    if (s_WaitForSeconds.klass != common.waitForSeconds)
    {
        ScriptingClass* klass = common.waitForSeconds;
        ScriptingField* field = klass != nullptr ? ScriptingClassGetFieldByName(klass, "m_Seconds") : nullptr;
        s_WaitForSeconds.vtable = ScriptingClassGetVTable(klass);
        s_WaitForSeconds.secondsOffset = field != nullptr ? ScriptingFieldGetOffset(field) : -1;
        s_WaitForSeconds.klass = klass;
    }
    return s_WaitForSeconds;
}

void FreeRecord(CoroutineRecord* record)
{
    ++s_FreedRecords;
    VANTU_DELETE(record, kMemMono);
}

// What the runtime invoke takes as the instance of an enumerator's method:
// the object, or for a boxed value type the value inside it.
ScriptingObject* StepTarget(ScriptingObject* enumerator)
{
    if (!ScriptingClassIsValueType(ScriptingObjectGetClass(enumerator)))
        return enumerator;
    return static_cast<ScriptingObject*>(ScriptingObjectUnbox(enumerator));
}

int BehaviourID(ScriptBehaviour* behaviour)
{
    return behaviour != nullptr ? behaviour->GetInstanceID() : 0;
}
}  // namespace

void CoroutineLinks::Unlink()
{
    if (next == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    next = nullptr;
    previous = nullptr;
}

void CoroutineLinks::InsertAtFront(CoroutineLinks& head)
{
    if (next != nullptr)
        Unlink();
    if (head.next == nullptr)
        head.MakeHead();
    next = head.next;
    previous = &head;
    head.next->previous = this;
    head.next = this;
}

CoroutineRecord::CoroutineRecord()
{
    next = nullptr;
    previous = nullptr;
    m_Method.method = nullptr;
    m_MoveNext.method = nullptr;
    m_Current.method = nullptr;
    m_MoveNextThunk = nullptr;
    m_CurrentThunk = nullptr;
    m_Done = false;
}

void CoroutineRecord::MakeStepThunks()
{
    m_MoveNextThunk = ScriptingMethodGetCachedUnmanagedThunk(m_MoveNext);
    m_CurrentThunk = ScriptingMethodGetCachedUnmanagedThunk(m_Current);
    // Both or neither, so a step takes one path.
    if (m_MoveNextThunk == nullptr || m_CurrentThunk == nullptr)
        m_MoveNextThunk = m_CurrentThunk = nullptr;
}

bool CoroutineRecord::MoveNextStep(bool& threw)
{
    if (m_MoveNextThunk != nullptr)
    {
        typedef uint8_t (*MoveNextEntry)(ScriptingObject*, ScriptingException**);
        ScriptingException* exception = nullptr;
        const uint8_t more = reinterpret_cast<MoveNextEntry>(m_MoveNextThunk)(m_Enumerator, &exception);
        threw = exception != nullptr;
        if (threw)
        {
            LogScriptingExceptionFromNativeEntry(exception, BehaviourID(m_Behaviour));
            return false;
        }
        return more != 0;
    }
    ScriptingInvocationNoArgs invocation(m_MoveNext);
    invocation.object = StepTarget(m_Enumerator);
    invocation.objectInstanceIDContextForException = BehaviourID(m_Behaviour);
    invocation.logException = true;
    ScriptingObject* result = invocation.InvokeNoOut();
    threw = invocation.exception != nullptr;
    if (threw || result == nullptr)
        return false;
    return *static_cast<const uint8_t*>(ScriptingObjectUnbox(result)) != 0;
}

void CoroutineRecord::Run()
{
    ProcessReleasedCoroutineHandles();
    // The step runs script code, which may stop this coroutine or destroy
    // its behaviour; the count read afterwards tells what is left.
    AddReference();
    bool threw = false;
    bool continuing = MoveNextStep(threw);
    int count = m_RefCount;
    Release(this);
    if (count == 1 || threw)
        return;
    if (continuing)
    {
        if (m_Behaviour != nullptr)
            ScheduleNext();
        return;
    }
    if (m_Waiter != nullptr)
    {
        CoroutineRecord* waiter = m_Waiter;
        waiter->m_WaitingFor = nullptr;
        m_Waiter = nullptr;
        if (waiter->m_Behaviour != nullptr)
            waiter->Run();
        Release(waiter);
    }
}

void CoroutineRecord::ScheduleWait(int mode, float delay)
{
    DelayedCallManager* calls = DelayedCalls();
    if (calls == nullptr || m_Behaviour == nullptr)
        return;
    AddReference();
    calls->CallDelayed(Continue, m_Behaviour->GetInstanceID(), this, Release, mode, delay, 0.0f);
}

void CoroutineRecord::ScheduleNext()
{
    if (m_CurrentThunk != nullptr)
    {
        typedef ScriptingObject* (*CurrentEntry)(ScriptingObject*, ScriptingException**);
        ScriptingException* exception = nullptr;
        ScriptingObject* current = reinterpret_cast<CurrentEntry>(m_CurrentThunk)(m_Enumerator, &exception);
        if (exception != nullptr)
        {
            LogScriptingExceptionFromNativeEntry(exception, BehaviourID(m_Behaviour));
            return;
        }
        if (current != nullptr)
            HandleYieldInstruction(current);
        else
            ScheduleWait(kWaitNextFrameMode, 0.0f);
        return;
    }
    ScriptingInvocationNoArgs invocation(m_Current);
    invocation.object = StepTarget(m_Enumerator);
    invocation.objectInstanceIDContextForException = BehaviourID(m_Behaviour);
    invocation.logException = true;
    ScriptingObject* current = invocation.InvokeNoOut();
    if (invocation.exception != nullptr)
        return;
    if (current != nullptr)
        HandleYieldInstruction(current);
    else
        ScheduleWait(kWaitNextFrameMode, 0.0f);
}

void CoroutineRecord::HandleYieldInstruction(ScriptingObject* value)
{
    const CommonScriptingClasses* common = Common();
    if (common == nullptr)
    {
        ScheduleWait(kWaitNextFrameMode, 0.0f);
        return;
    }
    const WaitForSecondsLayout& seconds = WaitForSecondsOf(*common);
    if (seconds.vtable != nullptr && ScriptingObjectGetVTable(value) == seconds.vtable)
    {
        float delay = 0.0f;
        if (seconds.secondsOffset >= 0)
            std::memcpy(&delay, reinterpret_cast<const char*>(value) + seconds.secondsOffset, sizeof(delay));
        ScheduleWait(kWaitNextFrameMode, delay);
        return;
    }
    if (IsInstanceOf(value, common->waitForSeconds))
    {
        ScheduleWait(kWaitNextFrameMode, ReadField<float>(value, "m_Seconds"));
        return;
    }
    if (IsInstanceOf(value, common->waitForFixedUpdate))
    {
        ScheduleWait(kWaitFixedStepMode, 0.0f);
        return;
    }
    if (IsInstanceOf(value, common->waitForEndOfFrame))
    {
        ScheduleWait(kWaitEndOfFrameMode, -1.0f);
        return;
    }
    if (IsInstanceOf(value, common->coroutine))
    {
        CoroutineRecord* awaited = FromHandle(value);
        // A handle without a record (never made by the engine) waits a frame.
        if (awaited == nullptr)
        {
            ScheduleWait(kWaitNextFrameMode, 0.0f);
            return;
        }
        if (awaited->m_Done)
        {
            Continue(m_Behaviour, this);
            return;
        }
        if (awaited->m_Waiter != nullptr)
        {
            LogMessage(
                "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for "
                "another coroutine!",
                0, "", 0, kLogModeLog, BehaviourID(m_Behaviour));
            return;
        }
        AddReference();
        awaited->m_Waiter = this;
        m_WaitingFor = awaited;
        return;
    }
    if (IsInstanceOf(value, common->asyncOperation))
    {
        AsyncOperation* operation = static_cast<AsyncOperation*>(ReadField<void*>(value, "m_Ptr"));
        // Done already, or never made by the engine: the next frame goes on.
        if (operation == nullptr || operation->IsDone())
        {
            ScheduleWait(kWaitNextFrameMode, 0.0f);
            return;
        }
        if (operation->HasCompletionCallback())
        {
            LogMessage(
                "This asynchronous operation is already being yielded from another coroutine. An asynchronous "
                "operation can only be yielded once.",
                0, "", 0, kLogModeError, BehaviourID(m_Behaviour));
            ScheduleWait(kWaitNextFrameMode, 0.0f);
            return;
        }
        // The operation's completion continues the coroutine; both keep each
        // other until then.
        AddReference();
        operation->Retain();
        m_AsyncOperation = operation;
        operation->SetCompletionCallback(Continue, m_Behaviour, this, ReleaseAfterOperation);
        return;
    }
    ScheduleWait(kWaitNextFrameMode, 0.0f);
}

void CoroutineRecord::ReleaseAfterOperation(void* userData)
{
    CoroutineRecord* record = static_cast<CoroutineRecord*>(userData);
    AsyncOperation* operation = static_cast<AsyncOperation*>(record->m_AsyncOperation);
    record->m_AsyncOperation = nullptr;
    Release(record);
    if (operation != nullptr)
        operation->Release();
}

void CoroutineRecord::Continue(Object* behaviour, void* userData)
{
    CoroutineRecord* record = static_cast<CoroutineRecord*>(userData);
    if (behaviour != nullptr && record->m_Behaviour == behaviour)
        record->Run();
    else
        ErrorString("Coroutine continue failure");
}

void CoroutineRecord::Release(void* userData)
{
    CoroutineRecord* record = static_cast<CoroutineRecord*>(userData);
    if (--record->m_RefCount > 0)
        return;
    record->m_Done = true;
    if (record->m_Waiter != nullptr)
    {
        CoroutineRecord* waiter = record->m_Waiter;
        record->m_Waiter = nullptr;
        waiter->m_WaitingFor = nullptr;
        Release(waiter);
    }
    if (record->m_WaitingFor != nullptr)
    {
        record->m_WaitingFor->m_Waiter = nullptr;
        record->m_WaitingFor = nullptr;
    }
    record->Unlink();
    record->m_AsyncOperation = nullptr;
    ScriptingGCHandleFree(record->m_EnumeratorHandle);
    record->m_EnumeratorHandle = 0;
    record->m_Enumerator = nullptr;
    if (record->m_HasHandle == 0)
        FreeRecord(record);
}

void CoroutineRecord::Stop()
{
    Unlink();
    m_Behaviour = nullptr;
    if (m_AsyncOperation != nullptr)
    {
        // Detached without its clean-up, which is done here instead.
        AsyncOperation* operation = static_cast<AsyncOperation*>(m_AsyncOperation);
        m_AsyncOperation = nullptr;
        operation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
        Release(this);
        return;
    }
    if (m_WaitingFor != nullptr)
    {
        m_WaitingFor->m_Waiter = nullptr;
        m_WaitingFor = nullptr;
        // The awaited coroutine's link held a reference on this one.
        Release(this);
    }
}

bool CoroutineRecord::MatchesEnumerator(void* userData, void* enumerator)
{
    return static_cast<CoroutineRecord*>(userData)->m_Enumerator == enumerator;
}

bool CoroutineRecord::MatchesRecord(void* userData, void* other)
{
    return userData == other;
}

ScriptingObject* CoroutineRecord::CreateHandle(CoroutineRecord* record)
{
    const CommonScriptingClasses* common = Common();
    if (record == nullptr || common == nullptr || common->coroutine == nullptr)
        return nullptr;
    ScriptingObject* handle = ScriptingObjectNew(common->coroutine);
    if (handle == nullptr)
        return nullptr;
    record->m_HasHandle = 1;
    ScriptingField* pointer = ScriptingClassGetFieldByName(common->coroutine, "m_Ptr");
    if (pointer != nullptr)
        std::memcpy(reinterpret_cast<char*>(handle) + ScriptingFieldGetOffset(pointer), &record, sizeof(record));
    return handle;
}

CoroutineRecord* CoroutineRecord::FromHandle(ScriptingObject* handle)
{
    if (handle == nullptr)
        return nullptr;
    CoroutineRecord* record = nullptr;
    ScriptingField* pointer = ScriptingClassGetFieldByName(ScriptingObjectGetClass(handle), "m_Ptr");
    if (pointer != nullptr)
        std::memcpy(&record, reinterpret_cast<const char*>(handle) + ScriptingFieldGetOffset(pointer), sizeof(record));
    return record;
}

void CoroutineRecord::ReleaseHandle(CoroutineRecord* record)
{
    if (record == nullptr)
        return;
    ScopedMutexLock lock(s_ReleasedLock);
    if (s_Released == nullptr)
        s_Released = VANTU_NEW(dynamic_array<CoroutineRecord*>, kMemMono, kMemMono);
    s_Released->push_back(record);
    AtomicStore(&s_ReleasedCount, (int32_t)s_Released->size());
}

void CoroutineRecord::ReleaseHandleOnMainThread()
{
    if (m_HasHandle == 0)
        return;
    if (m_RefCount != 0)
    {
        // The last release frees the record.
        m_HasHandle = 0;
        return;
    }
    FreeRecord(this);
}

void ProcessReleasedCoroutineHandles()
{
    if (AtomicLoad<kAtomicRelaxed>(&s_ReleasedCount) == 0)
        return;
    // Swapped with the queue, so it shares its label.
    dynamic_array<CoroutineRecord*> records(kMemMono);
    {
        ScopedMutexLock lock(s_ReleasedLock);
        records.swap(*s_Released);
        AtomicStore(&s_ReleasedCount, 0);
    }
    for (CoroutineRecord* record : records)
        record->ReleaseHandleOnMainThread();
}

size_t GetFreedCoroutineRecordCount()
{
    return s_FreedRecords;
}
