#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Testing/TestAllocators.h"

namespace
{
// The allocator names its label through a variable, as engine code does.
MemLabelIdentifier s_RecordedLabel = 0;
}  // namespace

TEST(ContainersStlAllocator, ContainersCountTheirMemoryUnderTheLabel)
{
    RecordingAllocator recording;
    s_RecordedLabel = recording.Label();
    {
        std::vector<char, stl_allocator<char, s_RecordedLabel, 16>> bytes;
        bytes.resize(100);
        ASSERT_EQ(1u, recording.Requests().size());
        EXPECT_EQ(100u, recording.Requests()[0].size);
        EXPECT_EQ(16, recording.Requests()[0].align);

        // Rebound node allocations keep the label and the alignment.
        std::map<int, int, std::less<int>, stl_allocator<std::pair<const int, int>, s_RecordedLabel, 32>> nodes;
        nodes[1] = 2;
        EXPECT_EQ(2u, recording.Requests().size());
        EXPECT_EQ(32, recording.Requests()[1].align);
    }
    EXPECT_EQ(0u, recording.LiveBlocks());
    EXPECT_EQ(2, recording.Frees());
}
