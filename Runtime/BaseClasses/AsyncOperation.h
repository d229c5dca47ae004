#pragma once

#include <cstdint>

class Object;

// A reference-counted work item that scripts and coroutines can wait for,
// with a one-shot completion callback. The count changes atomically: script
// wrappers let go of their reference from the script runtime's finaliser
// thread. A last release off the main thread does not destroy the operation
// there; it is handed to the main thread, which destroys it at its next
// ProcessReleasedAsyncOperations.
class AsyncOperation
{
public:
    typedef void (*CompletionCallback)(Object* target, void* userData);
    typedef void (*CompletionCleanup)(void* userData);

    AsyncOperation();
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int) {}
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool) {}

    void Retain();
    void Release();
    int32_t GetReferenceCount() const;

    // All four null detach a waiting coroutine.
    void SetCompletionCallback(CompletionCallback callback, Object* target, void* userData, CompletionCleanup cleanup);
    bool HasCompletionCallback() const { return m_Callback != nullptr; }
    // Calls the callback with the target when the target still exists, then
    // the clean-up; at most once.
    void RunCompletionCallback();
    // The clean-up only, without the callback.
    void DropCompletionCallback();

    // Operations are made with VANTU_NEW under kMemDefault; the last Release
    // destroys them.
    virtual ~AsyncOperation();

private:
    friend void ProcessReleasedAsyncOperations();

    volatile int32_t m_RefCount;
    CompletionCallback m_Callback;
    CompletionCleanup m_Cleanup;
    void* m_UserData;
    int32_t m_TargetInstanceID;
    // Link of the list of operations released off the main thread.
    AsyncOperation* m_NextReleased;
};

// Main thread: destroys the operations whose last reference was released on
// another thread. Cheap when none waits.
void ProcessReleasedAsyncOperations();
