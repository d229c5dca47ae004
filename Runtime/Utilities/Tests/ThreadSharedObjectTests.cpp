#include <gtest/gtest.h>

#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

namespace
{
volatile int32_t s_Destroyed = 0;

class CountedData : public ThreadSharedObject
{
public:
    ~CountedData() override { AtomicAdd(&s_Destroyed, 1); }
};

struct ReleaseWork
{
    CountedData* data;
    int references;
};

void* ReleaseReferences(void* userData)
{
    ReleaseWork* work = static_cast<ReleaseWork*>(userData);
    for (int i = 0; i < work->references; ++i)
        work->data->Release(kMemDefault);
    return nullptr;
}

TEST(UtilitiesThreadSharedObject, LastReleaseOnAnyThreadDestroysOnce)
{
    const int kThreads = 4;
    const int kReferencesPerThread = 10000;
    s_Destroyed = 0;
    CountedData* data = VANTU_NEW(CountedData, kMemDefault);
    EXPECT_EQ(data->GetRefCount(), 1);
    for (int i = 0; i < kThreads * kReferencesPerThread; ++i)
        data->AddRef();
    EXPECT_EQ(data->GetRefCount(), 1 + kThreads * kReferencesPerThread);

    Thread threads[kThreads];
    ReleaseWork work = {data, kReferencesPerThread};
    for (Thread& thread : threads)
        thread.Run(ReleaseReferences, &work);
    for (Thread& thread : threads)
        thread.WaitForExit();
    EXPECT_EQ(s_Destroyed, 0);
    EXPECT_EQ(data->GetRefCount(), 1);
    data->Release(kMemDefault);
    EXPECT_EQ(s_Destroyed, 1);
}
}  // namespace
