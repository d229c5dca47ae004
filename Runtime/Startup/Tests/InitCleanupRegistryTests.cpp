#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Startup/InitCleanupTable.h"

namespace
{
std::vector<std::string> s_Calls;

template <int N>
void Init()
{
    s_Calls.push_back("init" + std::to_string(N));
}

template <int N>
void Cleanup()
{
    s_Calls.push_back("cleanup" + std::to_string(N));
}

// Each test works on a table of its own, so the process's registrations stay untouched.
class StartupRegistry : public testing::Test
{
protected:
    void SetUp() override { s_Calls.clear(); }

    InitCleanupTable m_Table = {};
};

TEST_F(StartupRegistry, InitsRunByOrderAndCleanupsMirrorThem)
{
    RegisterInitCleanupCallbacks(m_Table, Init<1>, Cleanup<1>, 1);
    RegisterInitCleanupCallbacks(m_Table, Init<2>, Cleanup<2>, 0);
    RegisterInitCleanupCallbacks(m_Table, Init<3>, Cleanup<3>, 5);
    RegisterInitCleanupCallbacks(m_Table, Init<4>, Cleanup<4>, -3);
    RegisterInitCleanupCallbacks(m_Table, Init<5>, Cleanup<5>, 0);

    ExecuteInitCallbacks(m_Table);
    ExecuteCleanupCallbacks(m_Table);

    const std::vector<std::string> expected = {"init4",    "init2",    "init5",    "init1",    "init3",
                                               "cleanup3", "cleanup1", "cleanup5", "cleanup2", "cleanup4"};
    EXPECT_EQ(s_Calls, expected);
}

TEST_F(StartupRegistry, NullCallbacksAreSkippedAndCleanupIgnoresDoneFlags)
{
    RegisterInitCleanupCallbacks(m_Table, nullptr, Cleanup<1>, 0);
    RegisterInitCleanupCallbacks(m_Table, Init<2>, nullptr, 0);
    RegisterInitCleanupCallbacks(m_Table, nullptr, nullptr, 0);

    // Cleanups run even when no init ever ran.
    ExecuteCleanupCallbacks(m_Table);
    EXPECT_EQ(s_Calls, std::vector<std::string>{"cleanup1"});

    s_Calls.clear();
    ExecuteInitCallbacks(m_Table);
    ExecuteCleanupCallbacks(m_Table);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"init2", "cleanup1"}));
}

TEST_F(StartupRegistry, SecondRunOnlyInitsLaterRegistrations)
{
    RegisterInitCleanupCallbacks(m_Table, Init<1>, Cleanup<1>, 1);
    RegisterInitCleanupCallbacks(m_Table, Init<2>, Cleanup<2>, 0);
    ExecuteInitCallbacks(m_Table);
    ExecuteInitCallbacks(m_Table);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"init2", "init1"}));

    s_Calls.clear();
    RegisterInitCleanupCallbacks(m_Table, Init<3>, Cleanup<3>, 0);
    ExecuteInitCallbacks(m_Table);
    EXPECT_EQ(s_Calls, std::vector<std::string>{"init3"});

    // The late order-0 entry sorts ahead of the order-1 one, so it cleans up after it.
    s_Calls.clear();
    ExecuteCleanupCallbacks(m_Table);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"cleanup1", "cleanup3", "cleanup2"}));
}

TEST_F(StartupRegistry, FullTableRunsAndOneMoreRegistrationStopsTheProcess)
{
    for (int i = 0; i < InitCleanupTable::kCapacity; ++i)
        RegisterInitCleanupCallbacks(m_Table, Init<0>, nullptr, InitCleanupTable::kCapacity - i);
    ExecuteInitCallbacks(m_Table);
    EXPECT_EQ(s_Calls.size(), (size_t)InitCleanupTable::kCapacity);
    for (int i = 1; i < m_Table.count; ++i)
        EXPECT_LE(m_Table.entries[i - 1].order, m_Table.entries[i].order);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(RegisterInitCleanupCallbacks(m_Table, Init<0>, nullptr, 0), "");
}
}  // namespace
