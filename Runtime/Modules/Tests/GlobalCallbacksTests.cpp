#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
std::vector<int> s_Calls;

template <int N>
void Plain()
{
    s_Calls.push_back(N);
}

template <int N>
GlobalCallbackVelocity AddToVelocity(Camera&, GlobalCallbackVelocity velocity)
{
    s_Calls.push_back(N);
    return {velocity.x + float(N), velocity.y * 2.0f, velocity.z};
}

void UnregistersPlain2()
{
    s_Calls.push_back(100);
    UnregisterGlobalCallback(kAfterLevelLiveCallbacks, &Plain<2>);
}

// Twenty-three distinct functions for filling one array past its end.
template <int... N>
std::vector<GlobalCallback> MakeCallbacks(std::integer_sequence<int, N...>)
{
    return {&Plain<N>...};
}

// The registry is process-wide and the engine's own modules fill it: each
// test starts from an empty one and gives the engine's back afterwards.
class ModulesGlobalCallbacks : public testing::Test
{
protected:
    void SetUp() override
    {
        std::memcpy(static_cast<void*>(&m_Saved), &GetGlobalCallbacks(), sizeof(m_Saved));
        ClearGlobalCallbacks();
        s_Calls.clear();
    }
    void TearDown() override { std::memcpy(static_cast<void*>(&GetGlobalCallbacks()), &m_Saved, sizeof(m_Saved)); }

    GlobalCallbacks m_Saved;
};

TEST_F(ModulesGlobalCallbacks, RunsSlotsInOrderAndUnregistrationFreesTheSlotForTheNext)
{
    EXPECT_TRUE(RegisterGlobalCallback(kAfterLevelLiveCallbacks, &Plain<1>));
    EXPECT_TRUE(RegisterGlobalCallback(kAfterLevelLiveCallbacks, &Plain<2>));
    EXPECT_TRUE(RegisterGlobalCallback(kAfterLevelLiveCallbacks, &Plain<3>));
    EXPECT_TRUE(UnregisterGlobalCallback(kAfterLevelLiveCallbacks, &Plain<1>));
    EXPECT_FALSE(UnregisterGlobalCallback(kAfterLevelLiveCallbacks, &Plain<1>));
    RunGlobalCallbacks(kAfterLevelLiveCallbacks);
    EXPECT_EQ((std::vector<int>{2, 3}), s_Calls);

    // The freed first slot is the first empty one again.
    RegisterGlobalCallback(kAfterLevelLiveCallbacks, &Plain<4>);
    EXPECT_EQ(&Plain<4>, GetGlobalCallbackArray(kAfterLevelLiveCallbacks)[0]);
    s_Calls.clear();
    RunGlobalCallbacks(kAfterLevelLiveCallbacks);
    EXPECT_EQ((std::vector<int>{4, 2, 3}), s_Calls);

    // Other arrays stay apart.
    s_Calls.clear();
    RunGlobalCallbacks(kAfterLevelAwakeCallbacks);
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(ModulesGlobalCallbacks, ACallbackUnregisteringALaterOneStopsItRunning)
{
    RegisterGlobalCallback(kAfterLevelLiveCallbacks, &UnregistersPlain2);
    RegisterGlobalCallback(kAfterLevelLiveCallbacks, &Plain<2>);
    RunGlobalCallbacks(kAfterLevelLiveCallbacks);
    EXPECT_EQ((std::vector<int>{100}), s_Calls);
}

TEST_F(ModulesGlobalCallbacks, TheTwentyThirdRegistrationIsDroppedAndLoggedOnce)
{
    const std::vector<GlobalCallback> callbacks = MakeCallbacks(std::make_integer_sequence<int, 24>());
    for (int i = 0; i < kGlobalCallbackSlots; ++i)
        ASSERT_TRUE(RegisterGlobalCallback(kPlayerCleanupCallbacks, callbacks[size_t(i)]));
    ConsoleCapture console;
    EXPECT_FALSE(RegisterGlobalCallback(kPlayerCleanupCallbacks, callbacks[22]));
    EXPECT_FALSE(RegisterGlobalCallback(kPlayerCleanupCallbacks, callbacks[23]));
    const std::string text = console.Text();
    const std::string message = "Global callback array 11 is full: the callback was not registered";
    ASSERT_NE(std::string::npos, text.find(message)) << text;
    EXPECT_EQ(std::string::npos, text.find(message, text.find(message) + 1)) << text;

    RunGlobalCallbacks(kPlayerCleanupCallbacks);
    std::vector<int> expected;
    for (int i = 0; i < kGlobalCallbackSlots; ++i)
        expected.push_back(i);
    EXPECT_EQ(expected, s_Calls);
}

TEST_F(ModulesGlobalCallbacks, RefusesNullFunctionsAndArraysOutOfRange)
{
    ConsoleCapture console;
    EXPECT_FALSE(RegisterGlobalCallback(kAfterLevelLiveCallbacks, nullptr));
    EXPECT_FALSE(RegisterGlobalCallback(-1, &Plain<1>));
    EXPECT_FALSE(RegisterGlobalCallback(kPlainGlobalCallbackArrays, &Plain<1>));
    EXPECT_EQ(nullptr, GetGlobalCallbackArray(kAfterCullingCallbacks));
    RunGlobalCallbacks(kGlobalCallbackArrays);
    EXPECT_TRUE(console.Text().empty());
}

TEST_F(ModulesGlobalCallbacks, CameraVelocityIsChainedThroughTheCallbacks)
{
    RegisterBeforeCameraRenderCallback(&AddToVelocity<1>);
    RegisterBeforeCameraRenderCallback(&AddToVelocity<10>);
    // The callbacks never look at the camera: any storage stands for one.
    alignas(16) unsigned char storage[16] = {};
    Camera& camera = *reinterpret_cast<Camera*>(storage);
    const GlobalCallbackVelocity result = RunBeforeCameraRenderCallbacks(camera, {1.0f, 1.0f, 5.0f});
    EXPECT_EQ((std::vector<int>{1, 10}), s_Calls);
    EXPECT_FLOAT_EQ(12.0f, result.x);
    EXPECT_FLOAT_EQ(4.0f, result.y);
    EXPECT_FLOAT_EQ(5.0f, result.z);
    EXPECT_TRUE(UnregisterBeforeCameraRenderCallback(&AddToVelocity<1>));
    EXPECT_FLOAT_EQ(11.0f, RunBeforeCameraRenderCallbacks(camera, {1.0f, 1.0f, 5.0f}).x);
}
}  // namespace
