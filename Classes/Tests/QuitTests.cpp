#include <gtest/gtest.h>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
int g_QuitMessages = 0;
bool g_Veto = false;
int g_AudioStops = 0;

// A native component of the scene that hears "OnApplicationQuit" and may
// clear the quit flag, as a script does to cancel the quit.
void OnQuit(Object*, int, MessageData&)
{
    ++g_QuitMessages;
    if (g_Veto)
        GetInputManagerPtr()->quitRequested = false;
}

class ClassesQuit : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineClassesInitialized();
        RegisterMessageHandler(ClassID(MeshFilter), kOnApplicationQuit, OnQuit, 0);
        BuildMessageHandlerTable();
    }
    void SetUp() override
    {
        SetManagerSlot(kPlayerSettingsSlot,
                       Object::Produce(ClassID(PlayerSettings), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kInputManagerSlot,
                       Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        CreateScreenManager();
        ResetPlayerStartupState();
        GetPlayerEngineHooks().stopAudio = []() { ++g_AudioStops; };
        g_QuitMessages = g_AudioStops = 0;
        m_Scene.Build("Root(Child)").Activate();
    }
    void TearDown() override
    {
        GetPlayerEngineHooks() = PlayerEngineHooks();
        ReleaseScreenManager();
        ResetPlayerStartupState();
    }

    ManagerTableScope m_Scope;
    TestScene m_Scene;
};

TEST_F(ClassesQuit, AComponentVetoesTheQuitUnlessItIsForced)
{
    InputManager& input = *GetInputManagerPtr();
    g_Veto = true;
    EXPECT_FALSE(PlayerRequestQuit(false));
    EXPECT_EQ(g_QuitMessages, 2) << "every active game object hears it";
    EXPECT_FALSE(input.quitRequested);
    EXPECT_EQ(g_AudioStops, 0);
    EXPECT_TRUE(GetScreenManager().GetAllowCursorLock()) << "nothing was stopped";

    EXPECT_FALSE(PlayerCleanup(false));
    EXPECT_EQ(PlayerGetPauseState(), 0) << "a vetoed clean-up leaves the player running";

    EXPECT_TRUE(PlayerRequestQuit(true));
    EXPECT_EQ(g_AudioStops, 1) << "a forced quit stops everything regardless";
    EXPECT_FALSE(GetScreenManager().GetAllowCursorLock());

    g_Veto = false;
    GetScreenManager().SetAllowCursorLock(true);
    EXPECT_TRUE(PlayerRequestQuit(false));
    EXPECT_TRUE(input.quitRequested);
    EXPECT_EQ(g_AudioStops, 2);
    EXPECT_FALSE(GetScreenManager().GetCursorInsideWindow());
}
}  // namespace
