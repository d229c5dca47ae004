#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/HandleAllocator.h"

namespace
{
uint32_t MakeHandle(uint32_t index, uint32_t version)
{
    return index | version << 24;
}

TEST(UtilitiesHandleAllocator, ReuseRaisesTheVersionAndRetiresTheOldHandle)
{
    HandleAllocator handles(kMemDefault);
    uint32_t first = handles.AllocateHandle();
    uint32_t second = handles.AllocateHandle();
    EXPECT_EQ(first, MakeHandle(1, 1));
    EXPECT_EQ(second, MakeHandle(2, 1));
    EXPECT_FALSE(handles.IsValid(0));
    EXPECT_FALSE(handles.IsValid(MakeHandle(3, 1)));

    handles.FreeHandle(first);
    EXPECT_FALSE(handles.IsValid(first));
    uint32_t again = handles.AllocateHandle();
    EXPECT_EQ(again, MakeHandle(1, 2));
    EXPECT_TRUE(handles.IsValid(again));
    EXPECT_FALSE(handles.IsValid(first));
    EXPECT_TRUE(handles.IsValid(second));

    // Freed entries come back last freed first, then the list grows.
    handles.FreeIndex(2);
    handles.FreeHandle(again);
    EXPECT_EQ(handles.AllocateIndex(), 1u);
    EXPECT_EQ(handles.AllocateHandle(), MakeHandle(2, 2));
    EXPECT_EQ(handles.AllocateHandle(), MakeHandle(3, 1));
}

TEST(UtilitiesHandleAllocator, TheVersionWrapsAfter256Reuses)
{
    HandleAllocator handles(kMemDefault);
    uint32_t handle = handles.AllocateHandle();
    for (int i = 0; i < 255; ++i)
    {
        handles.FreeHandle(handle);
        handle = handles.AllocateHandle();
    }
    EXPECT_EQ(handle, MakeHandle(1, 0));
    handles.FreeHandle(handle);
    EXPECT_EQ(handles.AllocateHandle(), MakeHandle(1, 1));
}

TEST(UtilitiesHandleAllocator, FreeingTwiceOrFreeingStaleHandlesChangesNothing)
{
    HandleAllocator handles(kMemDefault);
    uint32_t a = handles.AllocateHandle();
    uint32_t b = handles.AllocateHandle();
    handles.FreeHandle(a);
    handles.FreeHandle(a);
    handles.FreeIndex(1);
    handles.FreeIndex(0);
    handles.FreeIndex(99);
    handles.FreeHandle(MakeHandle(2, 7));
    EXPECT_TRUE(handles.IsValid(b));

    // Each index is handed out once.
    std::set<uint32_t> indices = {HandleAllocator::GetIndex(b)};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(indices.insert(handles.AllocateIndex()).second);
}

TEST(UtilitiesHandleAllocator, FreeAllReleasesEveryAllocatedEntry)
{
    HandleAllocator handles(kMemDefault);
    std::vector<uint32_t> allocated;
    for (int i = 0; i < 6; ++i)
        allocated.push_back(handles.AllocateHandle());
    handles.FreeHandle(allocated[1]);
    handles.FreeHandle(allocated[4]);
    handles.FreeAll();
    for (uint32_t handle : allocated)
        EXPECT_FALSE(handles.IsValid(handle));

    std::set<uint32_t> reused;
    for (int i = 0; i < 6; ++i)
    {
        uint32_t handle = handles.AllocateHandle();
        reused.insert(HandleAllocator::GetIndex(handle));
        EXPECT_GE(HandleAllocator::GetVersion(handle), 2u);
    }
    EXPECT_EQ(reused, (std::set<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(handles.AllocateIndex(), 7u);
}

std::vector<std::string>* s_Errors = nullptr;
void RecordError(const std::string& entry, int, const char*, int, int mode, int, int, void*)
{
    if (s_Errors != nullptr && mode == kLogModeError)
        s_Errors->push_back(entry);
}

TEST(UtilitiesHandleAllocator, AllIndicesTakenGivesTheInvalidHandle)
{
    HandleAllocator handles(kMemDefault);
    uint32_t last = 0;
    for (uint32_t i = 0; i < HandleAllocator::kMaxHandles; ++i)
        last = handles.AllocateHandle();
    ASSERT_EQ(last, MakeHandle(0xFFFFFF, 1));

    std::vector<std::string> errors;
    s_Errors = &errors;
    SetLogEntryCallback(RecordError);
    EXPECT_EQ(handles.AllocateHandle(), 0u);
    SetLogEntryCallback(nullptr);
    s_Errors = nullptr;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("all 16777215 handles are in use"), std::string::npos);
    EXPECT_TRUE(handles.IsValid(MakeHandle(1, 1)));

    // A freed index is the only one to be had; then none again.
    handles.FreeHandle(MakeHandle(0x123456, 1));
    EXPECT_EQ(handles.AllocateHandle(), MakeHandle(0x123456, 2));
    SetLogEntryCallback(RecordError);
    EXPECT_EQ(handles.AllocateHandle(), 0u);
    SetLogEntryCallback(nullptr);
}
}  // namespace
