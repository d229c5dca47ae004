// The game manager's host list (Refresh) against the stub master server: the
// list of the game type "vantu_coop" arrives, other types stay out, and an
// empty list keeps the manager refreshing. The master server's address is an
// engine setting no script names, so the test sets it here.
#include <gtest/gtest.h>
#include <mono/metadata/object.h>

#include <string>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/Tests/NetworkServerTestSupport.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"

namespace
{
// Nothing here advances this value, so the interface sees the same wall time however many frames a
// test pumps.
double g_Clock = 100.0;

double Clock()
{
    return g_Clock;
}

void IgnoreEvent(const MessageIdentifier&, int) {}

// Looks through the images in assembly order and stops at the first that has the class. Without a
// script manager or the class it returns an empty method, which Call reports as text.
ScriptingMethod FixtureCall(const char* name)
{
    ScriptingClass* klass = nullptr;
    if (ScriptManager* scripts = GetScriptManagerPtr())
        for (size_t i = 0; i < scripts->GetAssemblyNames().size() && klass == nullptr; ++i)
            if (ScriptingImage* image = scripts->GetImage((int)i))
                klass = ScriptingClassFromName(image, "GameNetworkFixtures", "RefreshFixture");
    return klass != nullptr ? ScriptingClassFindMethod(klass, name, 0, 0) : ScriptingMethod();
}

// The method is invoked with neither object nor arguments, so it must be static and take none.
// Trouble comes back as a text in parentheses, which a failed comparison then prints; a null
// result, as from a void method, gives an empty string.
std::string Call(const char* name)
{
    ScriptingMethod method = FixtureCall(name);
    if (method.IsNull())
        return "(no method)";
    MonoObject* exception = nullptr;
    MonoObject* result =
        mono_runtime_invoke(reinterpret_cast<MonoMethod*>(method.method), nullptr, nullptr, &exception);
    if (exception != nullptr)
        return "(exception)";
    if (result == nullptr)
        return "";
    // Mono allocates this buffer, so the text is copied before mono_free releases it.
    char* text = mono_string_to_utf8(reinterpret_cast<MonoString*>(result));
    std::string copy = text;
    mono_free(text);
    return copy;
}

class TestsGameRefresh : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ListSharedScriptingAssembly("GameScripts.dll"));
        ASSERT_TRUE(ListSharedScriptingAssembly("GameNetworkTestFixtures.dll"));
        m_PreviousNetwork = GetManagerFromTable(kNetworkManagerSlot);
        m_PreviousMaster = GetManagerFromTable(kMasterServerInterfaceSlot);
        m_Master = MakeLiveObject<MasterServerInterface>();
        m_Master->SetScriptNotifier(&IgnoreEvent);
        m_Master->SetWallClock(&Clock);
        m_Master->SetMasterServerEndpoint("127.0.0.1", m_Stub.Port());
        SetManagerSlot(kNetworkManagerSlot, &m_Server);
        SetManagerSlot(kMasterServerInterfaceSlot, m_Master);
        // The service uses m_Master through this, so nothing may pump the harness once TearDown
        // has destroyed it.
        m_Harness.AddService(
            [this]
            {
                m_Master->NetworkUpdate();
                m_Stub.Service();
            });
    }
    void TearDown() override
    {
        // The slots go back first, so the table no longer points to the interface when it is
        // destroyed.
        SetManagerSlot(kMasterServerInterfaceSlot, m_PreviousMaster);
        SetManagerSlot(kNetworkManagerSlot, m_PreviousNetwork);
        DestroySingleObject(m_Master);
    }
    // Registers this peer's game under a type and waits for the master server's row.
    void Register(const char* gameType, const char* gameName)
    {
        m_Master->RegisterHost(gameType, gameName, "");
        // A row ID of -1 means that there is no row yet. Waiting here makes sure the game is
        // listed before a test asks for the list.
        ASSERT_TRUE(m_Harness.Pump([&] { return m_Master->GetRowID() != -1; }));
    }

    NetworkLogCapture m_Log;
    NetworkHarness m_Harness;
    TestMasterServer m_Stub;
    // Bound through m_Harness during construction, so it must stay declared below it.
    NetworkManager& m_Server = m_Harness.MakeManager();
    MasterServerInterface* m_Master = nullptr;
    Object* m_PreviousNetwork = nullptr;
    Object* m_PreviousMaster = nullptr;
};

TEST_F(TestsGameRefresh, TheGameTypesListArrivesAndEndsTheRefresh)
{
    ASSERT_EQ(m_Server.InitializeServer(4, 0, false), 0);
    Register("vantu_coop", "World here  Desktop");
    ASSERT_EQ(Call("Setup"), "");
    ASSERT_EQ(Call("Refresh"), "");
    EXPECT_EQ(Call("Frame"), "True none") << "nothing before the master server answers";
    std::string state;
    EXPECT_TRUE(m_Harness.Pump(
        [&]
        {
            // Kept outside the lambda, so that the first text that differs can be compared in full
            // after the pump.
            state = Call("Frame");
            return state != "True none";
        }));
    EXPECT_EQ(state, "False [World here  Desktop]");
    EXPECT_EQ(m_Stub.m_Queries, 1);
}

TEST_F(TestsGameRefresh, AnEmptyListOfTheGameTypeKeepsRefreshing)
{
    ASSERT_EQ(m_Server.InitializeServer(4, 0, false), 0);
    Register("another_game", "World elsewhere");
    ASSERT_EQ(Call("Setup"), "");
    ASSERT_EQ(Call("Refresh"), "");
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Stub.m_Queries == 1; }));
    // The stub has counted the query, but its answer may still be on the way; the extra frames let
    // it arrive, or the check below could pass merely for being early.
    m_Harness.PumpFrames(20);
    EXPECT_EQ(Call("Frame"), "True none") << "only the game type's hosts are asked for";
}
}  // namespace
