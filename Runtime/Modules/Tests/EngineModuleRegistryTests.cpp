#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
std::vector<std::string> s_Calls;
std::vector<std::string> s_Errors;

template <int N>
EngineModuleCallbacks* Callback(EngineModuleCallbacks* table)
{
    s_Calls.push_back("callback" + std::to_string(N));
    return table;
}

void RecordError(const std::string& entry, int, const char*, int, int mode, int, int, void*)
{
    if (mode == kLogModeError)
        s_Errors.push_back(entry);
}

class ModulesEngineModules : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        s_Errors.clear();
        SetLogEntryCallback(RecordError);
    }
    void TearDown() override { SetLogEntryCallback(nullptr); }

    EngineModuleCallbacks m_Table = {};
};

int CountSlots(const EngineModuleCallback (&slots)[EngineModuleCallbacks::kSlotCount])
{
    int count = 0;
    for (EngineModuleCallback slot : slots)
        count += slot != nullptr;
    return count;
}

TEST_F(ModulesEngineModules, EachCallbackTakesTheFirstFreeSlotOfItsArrayAndA23rdIsNotStored)
{
    // A module without a cleanup leaves that array's slot to the next module.
    AddEngineModuleCallbacks(m_Table, Callback<0>, DoNothingEngineModuleCallback, nullptr);
    AddEngineModuleCallbacks(m_Table, Callback<1>, DoNothingEngineModuleCallback, Callback<101>);
    EXPECT_EQ(m_Table.initialize[0], &Callback<0>);
    EXPECT_EQ(m_Table.initialize[1], &Callback<1>);
    EXPECT_EQ(m_Table.cleanup[0], &Callback<101>);
    EXPECT_EQ(m_Table.cleanup[1], nullptr);

    for (int i = 2; i < EngineModuleCallbacks::kSlotCount; ++i)
        AddEngineModuleCallbacks(m_Table, Callback<2>, DoNothingEngineModuleCallback, Callback<102>);
    EXPECT_EQ(CountSlots(m_Table.initialize), 22);
    EXPECT_EQ(CountSlots(m_Table.hook), 22);
    EXPECT_EQ(CountSlots(m_Table.cleanup), 21);
    EXPECT_TRUE(s_Errors.empty());

    // The 23rd module: its initialise and hook are dropped, its cleanup still fits.
    AddEngineModuleCallbacks(m_Table, Callback<3>, DoNothingEngineModuleCallback, Callback<103>);
    EXPECT_EQ(CountSlots(m_Table.initialize), 22);
    EXPECT_EQ(m_Table.initialize[21], &Callback<2>);
    EXPECT_EQ(m_Table.cleanup[21], &Callback<103>);
    EXPECT_EQ(CountSlots(m_Table.completion), 0);
    ASSERT_EQ(s_Errors.size(), 2u);
    EXPECT_NE(s_Errors[0].find("Engine module table is full: initialize callback not stored"), std::string::npos);
    EXPECT_NE(s_Errors[1].find("Engine module table is full: hook callback not stored"), std::string::npos);
}

// What the generated RegisterEngineModules and ExecuteInitCallbacks stand for
// when a test brings its own table.
EngineModuleCallbacks* s_TestTable = nullptr;
int s_ModuleRegistrations = 0;
int s_InitCallbackRuns = 0;

void RegisterTestModules()
{
    ++s_ModuleRegistrations;
    AddEngineModuleCallbacks(*s_TestTable, Callback<1>, DoNothingEngineModuleCallback, Callback<2>);
}

void RunTestInitCallbacks()
{
    ++s_InitCallbackRuns;
    s_Calls.push_back("inits");
}

TEST_F(ModulesEngineModules, CompletingTwiceRegistersTheModulesOnce)
{
    s_TestTable = &m_Table;
    s_ModuleRegistrations = 0;
    s_InitCallbackRuns = 0;
    m_Table.completion[0] = Callback<10>;
    m_Table.completion[3] = Callback<13>;
    m_Table.completion[21] = Callback<31>;

    CompleteEngineModuleRegistration(m_Table, RegisterTestModules, RunTestInitCallbacks);
    CompleteEngineModuleRegistration(m_Table, RegisterTestModules, RunTestInitCallbacks);

    EXPECT_EQ(s_ModuleRegistrations, 1);
    EXPECT_EQ(s_InitCallbackRuns, 1);
    EXPECT_EQ(CountSlots(m_Table.initialize), 1);
    EXPECT_EQ(m_Table.done, 1);
    // Modules first, then the init callbacks, then array 4 in slot order;
    // the module's own callbacks wait for the engine start.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"inits", "callback10", "callback13", "callback31"}));

    s_Calls.clear();
    RunEngineModuleCallbacks(m_Table, m_Table.initialize);
    RunEngineModuleCallbacks(m_Table, m_Table.cleanup);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"callback1", "callback2"}));
}

TEST_F(ModulesEngineModules, ProcessTableIsCompletedOnceWithTheGeneratedModuleList)
{
    EngineModuleCallbacks& table = GetEngineModuleCallbacks();
    EXPECT_EQ(&table, &GetEngineModuleCallbacks());

    CompleteEngineModuleRegistration(table);
    EXPECT_EQ(table.done, 1);
    int registered = CountSlots(table.initialize);
    CompleteEngineModuleRegistration(table);
    EXPECT_EQ(CountSlots(table.initialize), registered);
}
}  // namespace
