#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Jobs/Thread.h"
#include "Runtime/Testing/TestAllocators.h"
#include "Runtime/Utilities/WeakPtr.h"

namespace
{
// An object the way the engine's objects use weak pointers: it makes its
// block when made and clears it when it goes.
class Channel
{
public:
    explicit Channel(MemLabelIdentifier label) : m_Self(this, label) {}
    ~Channel() { m_Self.Clear(); }
    WeakPtr<Channel> GetWeakPtr() const { return m_Self; }
    int value = 7;

private:
    WeakPtr<Channel> m_Self;
};

const size_t kBlockSize = sizeof(WeakPtr<Channel>::SharedData);

TEST(UtilitiesWeakPtr, CopiesReadNullOnceTheObjectIsGoneAndTheLastFreesTheBlock)
{
    RecordingAllocator memory;
    WeakPtr<Channel> kept;
    WeakPtr<Channel> empty;
    EXPECT_EQ(empty.get(), nullptr);
    {
        Channel channel(memory.Label());
        EXPECT_EQ(memory.Allocations(kBlockSize), 1);
        kept = channel.GetWeakPtr();
        WeakPtr<Channel> copy(kept);
        EXPECT_EQ(copy.get(), &channel);
        EXPECT_EQ(kept->value, 7);

        copy = empty;
        EXPECT_EQ(copy.get(), nullptr);
        copy = kept;
        const WeakPtr<Channel>& itself = copy;
        copy = itself;
        EXPECT_EQ(copy.get(), &channel);
    }
    EXPECT_EQ(kept.get(), nullptr);
    EXPECT_EQ(memory.Frees(kBlockSize), 0);

    WeakPtr<Channel> last(kept);
    kept = empty;
    EXPECT_EQ(memory.Frees(kBlockSize), 0);
    last = empty;
    EXPECT_EQ(memory.Frees(kBlockSize), 1);
}

struct CopyWork
{
    WeakPtr<Channel>* source;
    int rounds;
};

void* CopyAndDrop(void* data)
{
    CopyWork* work = static_cast<CopyWork*>(data);
    for (int i = 0; i < work->rounds; ++i)
    {
        WeakPtr<Channel> copy(*work->source);
        WeakPtr<Channel> another;
        another = copy;
    }
    return nullptr;
}

TEST(UtilitiesWeakPtr, ReferencesTakenAndDroppedOnManyThreadsFreeTheBlockOnce)
{
    RecordingAllocator memory;
    Channel* channel = VANTU_NEW(Channel, kMemDefault, memory.Label());
    WeakPtr<Channel> source = channel->GetWeakPtr();

    const int kThreads = 4;
    CopyWork work = {&source, 20000};
    Thread threads[kThreads];
    for (Thread& thread : threads)
        thread.Run(CopyAndDrop, &work);
    for (Thread& thread : threads)
        thread.WaitForExit();

    EXPECT_EQ(memory.Frees(kBlockSize), 0);
    VANTU_DELETE(channel, kMemDefault);
    EXPECT_EQ(source.get(), nullptr);
    EXPECT_EQ(memory.Frees(kBlockSize), 0);
    source = WeakPtr<Channel>();
    EXPECT_EQ(memory.Frees(kBlockSize), 1);
}
}  // namespace
