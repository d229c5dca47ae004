/*
 * Checks the networking script API from the script side and the native side at once, with two
 * managers in one process exchanging real traffic. A test calls a static fixture script method
 * through Run, which returns its findings as one string, then compares that string, the captured
 * log and the state of the managers. Sessions are set up in a fixed order: views and scripts first
 * where the test needs them, then InitializeServer, then ConnectAndAdmit, and then frames are
 * pumped before results are read. The manager slot, the log capture and the script RPC hooks are
 * shared state, so tests put back what they replace and clear the log before counting afresh.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/RPCArguments.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"

namespace
{
// Script code talks to the manager in the table slot; a second manager in
// the same process plays the other peer over loopback.
class NetworkScripting : public ScriptWorldTest
{
protected:
    // The base fixture is set up first, and the manager found in the slot is remembered so that
    // TearDown can put it back.
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        m_Previous = GetManagerFromTable(kNetworkManagerSlot);
        SetManagerSlot(kNetworkManagerSlot, &m_Scripted);
    }
    // Undoes SetUp in reverse. Both managers disconnect while m_Scripted is still in the slot,
    // then the old manager returns, and the script world goes last.
    void TearDown() override
    {
        m_Scripted.Disconnect(0, false);
        m_Other.Disconnect(0, false);
        SetManagerSlot(kNetworkManagerSlot, m_Previous);
        ScriptWorldTest::TearDown();
    }
    // Calls a static script method and returns its string. An exception that escapes the method
    // fails the test, so script methods that provoke one catch it themselves and return its name,
    // as in "NullReferenceException". A null argument here means that no argument is passed at
    // all, not that the script receives null.
    std::string Run(const char* method, ScriptingObject* argument = nullptr, const char* klass = "Networking")
    {
        ScriptingInvocation invocation(FixtureMethod(klass, method));
        if (argument != nullptr)
            invocation.arguments.AddObject(argument);
        invocation.logException = false;
        ScriptingException* exception = nullptr;
        ScriptingObject* result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
        return ScriptingStringToUTF8(result);
    }
    // Unlike Run, this passes a missing password as an explicit null object, because the script
    // method takes two arguments either way.
    std::string Connect(int port, const char* password)
    {
        ScriptingInvocation invocation(FixtureMethod("Networking", "Connect"));
        invocation.arguments.AddInt(port);
        if (password != nullptr)
            invocation.arguments.AddString(password);
        else
            invocation.arguments.AddObject(nullptr);
        invocation.logException = false;
        return ScriptingStringToUTF8(invocation.InvokeNoOut());
    }

    // Lines logged from script code carry its stack after the text.
    int Logged(const std::string& text) const
    {
        int count = 0;
        // With a start position of 0, rfind can match only at the beginning of the line. The text
        // therefore has to include the prefix such as "error: ", while the stack that follows it
        // is ignored.
        for (const std::string& line : m_Log.Lines())
            count += line.rfind(text, 0) == 0 ? 1 : 0;
        return count;
    }

    // Declaration order matters in this group. The two manager references are initialised from
    // m_Harness, so it must stand before them, and m_Log, declared first, is destroyed after the
    // harness.
    NetworkLogCapture m_Log;
    NetworkHarness m_Harness;
    NetworkManager& m_Scripted = m_Harness.MakeManager();
    NetworkManager& m_Other = m_Harness.MakeManager();
    Object* m_Previous = nullptr;
};

// The script joins its results with bars, so one comparison checks the values and their order
// together.
TEST_F(NetworkScripting, ValueTypesCompareHashAndReadAsText)
{
    EXPECT_EQ(Run("ValueTypes"), "-1|-1|True|False|AllocatedID: 0|0|True|False|-1|True");
}

TEST_F(NetworkScripting, AServerSeesItsClientsUntilItDisconnects)
{
    // The first two flags are server and client, followed by the connected players in brackets. A
    // fresh server is thus "True False []", and a client further down reads "False True [0]".
    EXPECT_EQ(Run("StartServer"), "NoError True False [] True True");
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(m_Scripted, m_Other));
    // The server's own count is waited for separately, because the script reads its connections
    // from m_Scripted on the next line.
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Scripted.GetConnectionCount() == 1; }));
    EXPECT_EQ(Run("Connections"), "[1] 127.0.0.1 True");
    Run("Disconnect");
    EXPECT_EQ(Run("State"), "False False []");
    // Disconnecting from script also resets the native port, so a stopped server reports 0.
    EXPECT_EQ(m_Scripted.GetPort(), 0);
}

TEST_F(NetworkScripting, AClientConnectsWithOrWithoutAPasswordThatIsNeverLogged)
{
    // The cast gives both list elements the type const char*. A bare nullptr beside a string
    // literal would leave the loop's list type impossible to deduce.
    for (const char* password : {static_cast<const char*>(nullptr), "open-sesame-7"})
    {
        // Port 0 leaves the choice of a free port to the system. The real number is read back with
        // GetPort when connecting, so parallel runs don't compete for a fixed port.
        ASSERT_EQ(m_Other.InitializeServer(4, 0, false), 0);
        if (password != nullptr)
            m_Other.GetPeer().SetIncomingPassword(password, int(std::strlen(password)));
        // Cleared right before connecting, so the scan below covers the lines logged from the
        // connection attempt onwards.
        m_Log.Clear();
        EXPECT_EQ(Connect(m_Other.GetPort(), password), "NoError");
        ASSERT_TRUE(m_Harness.Pump([&] { return m_Scripted.IsClient() && m_Other.GetConnectionCount() == 1; }));
        // A client lists one connection, player 0, which is the server.
        EXPECT_EQ(Run("State"), "False True [0]");
        for (const std::string& line : m_Log.Lines())
            EXPECT_EQ(line.find("open-sesame-7"), std::string::npos) << line;
        Run("Disconnect");
        // The server has to stop as well, since the next pass initialises the same manager again,
        // this time with a password.
        m_Other.Disconnect(0, false);
    }
    // Listed hosts: by address list unless the host has a GUID and uses NAT.
    struct HostCase
    {
        int nat;
        const char* guid;
        const char* expected;
    } hosts[] = {{1, "", "NoError"}, {0, "123", "NoError"}, {1, "no number", "CreateSocketOrThreadFailure"}};
    ASSERT_EQ(m_Other.InitializeServer(4, 0, false), 0);
    // The first case has NAT but no GUID and the second a GUID but no NAT, so both connect by
    // address. The third has both, so its GUID is used, fails to parse and yields the error
    // result. Only the returned value is checked: the script disconnects at once, without waiting
    // to be admitted.
    for (const HostCase& host : hosts)
    {
        ScriptingInvocation invocation(FixtureMethod("Networking", "ConnectToHost"));
        invocation.arguments.AddInt(host.nat);
        invocation.arguments.AddString(host.guid);
        invocation.arguments.AddInt(m_Other.GetPort());
        EXPECT_EQ(ScriptingStringToUTF8(invocation.InvokeNoOut()), host.expected) << host.guid;
        Run("Disconnect");
    }
    EXPECT_EQ(Logged("error: Invalid GUID given in Connect: no number"), 1);

    m_Log.Clear();
    // An empty address list is reported by return value and log line, whereas the other two
    // targets raise. The script catches those exceptions and returns their names.
    EXPECT_EQ(Run("ConnectTargets"), "EmptyConnectTarget NullReferenceException NullReferenceException");
    EXPECT_EQ(Logged("error: Empty host IP list given in Connect"), 1);
}

TEST_F(NetworkScripting, ScriptsSetTheProxyStartAConnectionTestAndQueuePings)
{
    // The script leaves the proxy switched off, and one port it tries is refused with an error.
    // The native checks below confirm that the address still ends up with port 4000.
    EXPECT_EQ(Run("HelperSettings"), "True Undetermined False -1 [] False");
    EXPECT_EQ(Logged("error: The proxy port must lie between 1 and 65535"), 1);
    EXPECT_FALSE(m_Scripted.GetUseProxy());
    EXPECT_EQ(m_Scripted.GetProxyAddress().port, 4000);
    // This must be an ASSERT, because the next line dereferences the tester.
    ASSERT_NE(m_Scripted.GetConnectionTester(), nullptr);
    EXPECT_EQ(m_Scripted.GetConnectionTester()->GetTestMode(), 1);
}

TEST_F(NetworkScripting, TheHostListIsEmptyWithoutAMasterServerAndBadRequestsAreLogged)
{
    MasterServerInterface* master = MakeLiveObject<MasterServerInterface>();
    Object* previous = GetManagerFromTable(kMasterServerInterfaceSlot);
    SetManagerSlot(kMasterServerInterfaceSlot, master);
    // One script run triggers four refusals, each expected once in the log. The last arises
    // because m_Scripted was never started as a server in this test.
    EXPECT_EQ(Run("HostList"), "HostData[] 0");
    EXPECT_EQ(Logged("error: Empty game type given in QueryHostList(), aborting query."), 1);
    EXPECT_EQ(Logged("error: Empty game name given during host registration, aborting"), 1);
    EXPECT_EQ(Logged("error: Empty game type given during host registration, aborting"), 1);
    EXPECT_EQ(Logged("error: It's not possible to register a host until it is running."), 1);
    // The slot is restored before the object is destroyed, so it never points at a dead interface.
    SetManagerSlot(kMasterServerInterfaceSlot, previous);
    DestroySingleObject(master);
}

TEST_F(NetworkScripting, ScriptRPCsWithoutAWireFormAreRefusedOnceByName)
{
    NetworkView* view = MakeLiveObject<NetworkView>();
    ScriptingObject* wrapper = ScriptingWrapperFor(view);
    // No session exists yet, so the sends in this single run fail on the missing connection,
    // giving four lines, before their arguments matter.
    EXPECT_EQ(Run("CallRPC", wrapper), "AllocatedID: 0");
    EXPECT_EQ(Logged("error: Can't send RPC function since no connection was started."), 4);

    ASSERT_EQ(m_Scripted.InitializeServer(4, 0, false), 0);
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(m_Scripted, m_Other));
    m_Harness.PumpFrames(5);
    // The frames pumped just before let the events of the connection itself arrive. These counts
    // are the baseline that shows later that the refused calls put nothing on the wire.
    const size_t heard = m_Harness.Events(m_Other).size();
    const size_t heardByServer = m_Harness.Events(m_Scripted).size();
    m_Log.Clear();
    Run("CallRPC", wrapper);
    Run("CallRPC", wrapper);
    // Int and string arguments have a wire form; a null one has none.
    EXPECT_EQ(Logged("error: RPC Jump was not sent: its argument of type System.Int32 cannot be packed."), 0);
    // Two runs give two of these lines but only one about the null argument below: that refusal is
    // reported once per RPC name, not once per call.
    EXPECT_EQ(Logged("error: Can't send RPC function because the target is not connected to the server."), 2);
    EXPECT_EQ(Logged("error: RPC Shout was not sent: its null argument cannot be packed."), 1);
    m_Harness.PumpFrames(5);
    EXPECT_EQ(m_Harness.Events(m_Other).size(), heard);
    EXPECT_EQ(m_Harness.Events(m_Scripted).size(), heardByServer);

    m_Log.Clear();
    EXPECT_EQ(Run("SetGroups", wrapper), "done");
    EXPECT_EQ(Logged("error: Groups must be between 0 and 31."), 2);
    // The two rejected values leave the group alone, so the view keeps the last valid one, 5.
    EXPECT_EQ(view->GetGroup(), 5);
    EXPECT_EQ(Logged("error: RPC Muted was not sent: its argument of type System.Int32 cannot be packed."), 0);
    // A wrapper whose view is gone raises like a null one.
    DestroySingleObject(view);
    // The wrapper outlives the native view, so the script still holds a non-null reference here
    // while the object behind it is gone.
    EXPECT_EQ(Run("NullView", wrapper), "NullReferenceException");
}
}  // namespace

namespace
{
// Sends calls from the client to the server's scripts, then from a server script, and finally
// checks the removal of buffered calls.
TEST_F(NetworkScripting, ScriptRPCsOfEveryKindReachTheMarkedMethods)
{
    // The server's copy of the view carries the receiving script.
    Vantu::GameObject* door = MakeGameObject("Door");
    NetworkView* view = MakeLiveObject<NetworkView>();
    door->AddComponentInternal(view);
    AddScript(*door, "RPCTarget");
    view->SetViewID(NetworkViewID::SceneID(3));
    m_Scripted.AddView(*view, false);
    ASSERT_EQ(m_Scripted.InitializeServer(4, 0, false), 0);
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(m_Scripted, m_Other));
    // This view is never added to m_Other. It only lends its ID to SendViewRPC, and the server
    // finds its own view because both use scene ID 3.
    NetworkView* remote = MakeLiveObject<NetworkView>();
    remote->SetViewID(NetworkViewID::SceneID(3));

    // One argument of each kind, in the order in which the script's Hit method takes them. In the
    // text it returns, the array of six floats appears as "2:6": two vectors, the last component
    // being 6.
    std::vector<RPCArgument> all{RPCArgument::Int(7),
                                 RPCArgument::Float(2.5f),
                                 RPCArgument::Bool(true),
                                 RPCArgument::String("door"),
                                 RPCArgument::Vector3(1, 2, 3),
                                 RPCArgument::Vector3Array({0, 0, 0, 4, 5, 6}),
                                 RPCArgument::Quaternion(0, 0, 0, 1),
                                 RPCArgument::ViewID(NetworkViewID::AllocatedID(70)),
                                 RPCArgument::Player(1)};
    std::vector<RPCArgument> one{RPCArgument::Int(1)};
    std::vector<RPCArgument> two{RPCArgument::Int(2)};
    // The same digit as a string. It has to be dropped rather than converted, which is why Boom is
    // heard for 1 and 2 only, with one log line for the third call.
    std::vector<RPCArgument> wrong{RPCArgument::String("1")};
    m_Other.SendViewRPC(*remote, "Hit", 0, &all);
    m_Other.SendViewRPC(*remote, "Boom", 0, &one);
    m_Other.SendViewRPC(*remote, "Boom", 0, &two);
    m_Other.SendViewRPC(*remote, "Boom", 0, &wrong);
    m_Harness.PumpFrames(40);
    // "from 1" is the client's player number. Reading the record also empties it, so the next read
    // shows just the call that a script on the server makes, marked "from 0".
    EXPECT_EQ(Run("RPCTargetHeard"), "Hit 7 2.5 True door 1,2,3 2:6 1 AllocatedID: 70 1 from 1 stamped|Boom 1|Boom 2");
    EXPECT_EQ(Logged("error: RPC Boom was dropped: no [RPC] method of that name takes its arguments."), 1);
    // Every kind leaves a script in its wire form too.
    EXPECT_EQ(Run("SendEveryKind", ScriptingWrapperFor(view)), "sent");
    m_Harness.PumpFrames(10);
    EXPECT_EQ(Run("RPCTargetHeard"), "Hit 7 2.5 True door 1,2,3 2:6 1 SceneID: 3 Level Prefix: 0 1 from 0 stamped");

    // The script removals reach the server's buffer: by group, then by view.
    NetKit::BitStream payload;
    NetworkViewID::SceneID(3).Pack(payload);
    // The view handed to the script has ID 3, so removal by view can clear just this first entry.
    // The second, under view 4 and group 3, has to go by its group. An empty buffer therefore
    // shows that both removals worked.
    m_Scripted.AddRPCToBuffer("Hit", 1, NetworkViewID::SceneID(3), 0, payload);
    m_Scripted.AddRPCToBuffer("Hit", 1, NetworkViewID::SceneID(4), 3, payload);
    EXPECT_EQ(Run("RemoveBuffered", ScriptingWrapperFor(view)), "removed");
    EXPECT_TRUE(m_Scripted.GetBufferedRPCs().empty());
    DestroySingleObject(remote);
}
}  // namespace

namespace
{
// A method that destroys its own object ends the call there: the scripts
// after it on the object, and the object, are not touched again.
TEST_F(NetworkScripting, ACallWhoseMethodDestroysItsObjectReachesNoLaterScript)
{
    Vantu::GameObject* item = MakeGameObject("Item");
    NetworkView* view = MakeLiveObject<NetworkView>();
    item->AddComponentInternal(view);
    // The order of the two scripts is the point of the test. With RPCTarget first, it would hear
    // Boom before the object was destroyed.
    AddScript(*item, "RPCSelfDestroyer");
    AddScript(*item, "RPCTarget");
    view->SetViewID(NetworkViewID::SceneID(5));
    m_Scripted.AddView(*view, false);
    ASSERT_EQ(m_Scripted.InitializeServer(4, 0, false), 0);
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(m_Scripted, m_Other));
    NetworkView* remote = MakeLiveObject<NetworkView>();
    remote->SetViewID(NetworkViewID::SceneID(5));
    std::vector<RPCArgument> one{RPCArgument::Int(1)};
    m_Other.SendViewRPC(*remote, "Boom", 0, &one);
    m_Harness.PumpFrames(20);
    // The destroyer ran exactly once, and the empty record below shows that the script after it
    // was not reached.
    EXPECT_EQ(Run("RPCSelfDestroyerCalls"), "1");
    EXPECT_EQ(Run("RPCTargetHeard"), "");
    DestroySingleObject(remote);
}

// The strings and arrays a received call makes live in native memory until
// the methods run: a collection while an earlier script's method runs, or
// while the later arguments are made, must not free them.
TEST_F(NetworkScripting, ReceivedObjectArgumentsOutliveACollectionBetweenScripts)
{
    Vantu::GameObject* door = MakeGameObject("Door");
    NetworkView* view = MakeLiveObject<NetworkView>();
    door->AddComponentInternal(view);
    // The collector must come before RPCTarget, so that its collection happens after the arguments
    // are made but before RPCTarget reads them.
    AddScript(*door, "RPCCollector");
    AddScript(*door, "RPCTarget");
    view->SetViewID(NetworkViewID::SceneID(3));
    m_Scripted.AddView(*view, false);
    ASSERT_EQ(m_Scripted.InitializeServer(4, 0, false), 0);
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(m_Scripted, m_Other));
    NetworkView* remote = MakeLiveObject<NetworkView>();
    remote->SetViewID(NetworkViewID::SceneID(3));
    // Reading empties the record, which discards anything heard earlier.
    Run("RPCTargetHeard");
    std::string expected;
    for (int call = 0; call < 5; ++call)
    {
        // The text differs from call to call, so an argument that was freed or mixed up with
        // another call's would show in the comparison.
        const std::string first = "first-" + std::to_string(call) + "-of-the-call";
        std::vector<RPCArgument> named{RPCArgument::String(first),
                                       RPCArgument::Vector3Array({0, 0, 0, 0, 0, 0, 7, 8, 9})};
        // Seven more strings bring the call to nine arguments, so many objects are created after
        // the first string and the array. The script reports the array as "3:8" (three vectors, 8
        // from the last one) and joins these strings to "cdefghlast".
        for (const char* text : {"c", "d", "e", "f", "g", "h", "last"})
            named.push_back(RPCArgument::String(text));
        m_Other.SendViewRPC(*remote, "Named", 0, &named);
        expected += (call == 0 ? "" : "|") + std::string("Named ") + first + " 3:8 cdefghlast";
    }
    m_Harness.PumpFrames(40);
    EXPECT_EQ(Run("RPCTargetHeard"), expected);
    DestroySingleObject(remote);
}

// Script sends pack into storage kept between calls: every call must still
// arrive whole, after a longer one of other kinds and around a send made by
// the [RPC] method that an own call runs.
std::vector<std::pair<std::string, std::vector<RPCArgument>>> g_Heard;
// The hooks that were installed before the test. HearingInvoke forwards to them, and the test
// restores them afterwards.
ScriptRPCHooks g_Scripts;
// Stands in for the script invoke hook: it unpacks and records the call, then passes it on to the
// real hook only if it is Ping on a view with a game object. Other calls count as handled and
// return true. The hooks are static, so calls on both peers end up in g_Heard in the order they
// run.
bool HearingInvoke(NetworkView& view, const char* name, NetKit::BitStream& payload, NetworkPlayer sender,
                   const NetworkViewID& viewID, double timestamp)
{
    // Unpacking moves a stream's read position. A second stream, advanced to the payload's offset,
    // does the reading, so the payload itself can still be read from the right place by the real
    // hook.
    NetKit::BitStream copy(payload.GetData(), payload.GetNumberOfBytesUsed());
    copy.IgnoreBits(payload.GetReadOffset());
    std::vector<RPCArgument> arguments;
    std::string error;
    EXPECT_TRUE(UnpackRPCArguments(copy, arguments, error)) << name << ": " << error;
    g_Heard.emplace_back(name, std::move(arguments));
    // Only the server's copy carries the answering script.
    return std::string(name) != "Ping" || view.GetGameObject() == nullptr ||
           g_Scripts.invoke(view, name, payload, sender, viewID, timestamp);
}

TEST_F(NetworkScripting, ScriptCallsArriveWholeAfterLongerOnesAndAroundNestedSends)
{
    Vantu::GameObject* door = MakeGameObject("Door");
    NetworkView* view = MakeLiveObject<NetworkView>();
    door->AddComponentInternal(view);
    AddScript(*door, "RPCEcho");
    view->SetViewID(NetworkViewID::SceneID(3));
    m_Scripted.AddView(*view, false);
    // Unlike a view that only sends, this one is added to m_Other, because it has to receive the
    // server's calls. It has no game object, so Ping is recorded there but not answered.
    NetworkView* copy = MakeLiveObject<NetworkView>();
    copy->SetViewID(NetworkViewID::SceneID(3));
    m_Other.AddView(*copy, false);
    // No script on m_Other declares these methods, so their names are registered by hand.
    for (const char* name : {"Hit", "Ping", "Pong"})
        m_Other.RegisterScriptRPCName(name);
    ASSERT_EQ(m_Scripted.InitializeServer(4, 0, false), 0);
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(m_Scripted, m_Other));
    g_Scripts = NetworkManager::GetScriptRPCHooks();
    ScriptRPCHooks hearing = g_Scripts;
    // Only the invoke entry is replaced; the other hooks keep their installed values.
    hearing.invoke = &HearingInvoke;
    NetworkManager::SetScriptRPCHooks(hearing);
    g_Heard.clear();

    EXPECT_EQ(Run("SendShapes", ScriptingWrapperFor(view)), "sent");
    m_Harness.PumpFrames(20);
    // Restored before the first ASSERT that follows, so a failed check cannot leave the recording
    // hook installed for later tests.
    NetworkManager::SetScriptRPCHooks(g_Scripts);
    using Call = std::pair<std::string, std::vector<RPCArgument>>;
    // Ping appears twice because both peers run it. Pong comes before the client's Ping, since the
    // server's own run answers before the outer call goes out. The second Hit is shorter than the
    // first and swaps its kinds, so leftovers in the kept storage would corrupt it.
    const std::vector<Call> expected{
        // The server runs its own copy of the call first, which sends Pong.
        {"Ping", {RPCArgument::String("echo")}},
        {"Hit",
         {RPCArgument::String("a string longer than the next one"),
          RPCArgument::Vector3Array({1, 2, 3, 4, 5, 6, 7, 8, 9}), RPCArgument::Int(5)}},
        {"Hit", {RPCArgument::Int(6), RPCArgument::String("short")}},
        {"Pong", {RPCArgument::String("echo!"), RPCArgument::Float(2.5f)}},
        {"Ping", {RPCArgument::String("echo")}},
        {"Hit", {RPCArgument::Vector3Array({-1, 0, 1})}},
    };
    // The loop indexes both lists by the same number, so a difference in length has to end the
    // test here.
    ASSERT_EQ(g_Heard.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(g_Heard[i].first, expected[i].first) << i;
        EXPECT_TRUE(g_Heard[i].second == expected[i].second) << i << " " << g_Heard[i].first;
    }
    // The view was added to m_Other by hand, so it is taken out before it is destroyed and the
    // manager keeps no pointer to it.
    m_Other.RemoveView(*copy);
    DestroySingleObject(copy);
}

TEST_F(NetworkScripting, AScriptStreamsItsStateThroughTheBitStreamOnlyDuringTheCall)
{
    // Builds one peer's copy of the guarded object. Both copies get scene ID 3, which is how state
    // sent by one finds the other.
    auto guard = [&](NetworkManager& manager)
    {
        Vantu::GameObject* object = MakeGameObject("Guard");
        NetworkView* view = MakeLiveObject<NetworkView>();
        object->AddComponentInternal(view);
        // The view observes the script rather than the object, so the script writes and reads the
        // state itself.
        view->SetObserved(AddScript(*object, "GuardScript"));
        view->AssignViewID(manager, NetworkViewID::SceneID(3));
        // Its wake-up joined the manager in the table slot.
        m_Scripted.RemoveView(*view);
        manager.AddView(*view, true);
        return view;
    };
    NetworkView* served = guard(m_Scripted);
    NetworkView* copy = guard(m_Other);
    m_Scripted.SetSendRate(500);
    // The value is set before the client connects, so the initial state already carries 42.
    ScriptingInvocation set(FixtureMethod("NetworkSpawning", "SetHealth"));
    set.arguments.AddInt(42);
    set.InvokeNoOut();
    ASSERT_EQ(m_Scripted.InitializeServer(4, 0, false), 0);
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(m_Scripted, m_Other));
    ASSERT_TRUE(m_Harness.Pump([&] { return copy->GetInitialStateReceived(); }));
    // These extra frames give the server time to send again. A repeated update would add a second
    // "read" entry to the expected text.
    m_Harness.PumpFrames(3);
    // The initial state; later passes find nothing changed.
    EXPECT_EQ(Run("Heard", nullptr, "NetworkSpawning"), "read 42 42 from 0|stream closed");
    m_Scripted.RemoveView(*served);
    m_Other.RemoveView(*copy);
}

TEST_F(NetworkScripting, ScriptsSpawnAndDestroyPrefabsOnEveryPeer)
{
    // Registers a prefab with one manager. Both peers use the same GUID for different objects, so
    // a spawn sent by GUID creates a clone of each peer's own prefab.
    auto prefab = [&](NetworkManager& manager)
    {
        Vantu::GameObject* object = MakeGameObject("Guard");
        NetworkView* view = MakeLiveObject<NetworkView>();
        object->AddComponentInternal(view);
        // Without state synchronization the view sends no updates, which leaves spawning and
        // destroying as the things under test.
        view->SetStateSynchronization(NetworkView::kNoStateSynch);
        AddScript(*object, "GuardScript");
        NetworkAssetGUID guid;
        guid.data[1] = 99;
        manager.GetAssetToPrefab()[guid] = object;
        manager.OnAfterLoad(0);
        // The prefab is an asset: it takes part in no session (its wake-up
        // joined the manager in the table slot).
        m_Scripted.RemoveView(*view);
        m_Scripted.RemoveFromAllViews(*view);
        return object;
    };
    Vantu::GameObject* ours = prefab(m_Scripted);
    prefab(m_Other);
    ASSERT_EQ(m_Scripted.InitializeServer(4, 0, false), 0);
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(m_Scripted, m_Other));
    EXPECT_EQ(Run("SpawnNull", nullptr, "NetworkSpawning"), "NullReferenceException");

    EXPECT_EQ(Run("Spawn", ScriptingWrapperFor(ours), "NetworkSpawning"), "Guard(Clone)");
    // The prefab's view was taken out of the managers, so the single view counted here is the
    // clone's.
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Other.GetAllViews().size() == 1; }));
    EXPECT_EQ(Run("Heard", nullptr, "NetworkSpawning"),
              "instantiated from 0 stamped|instantiated from 0 stamped|no stream");

    // An object without a network view, passed as the second one to destroy. It must produce a log
    // line, while the first is still destroyed on both peers.
    Vantu::GameObject* plain = MakeGameObject("Plain");
    ScriptingInvocation unspawn(FixtureMethod("NetworkSpawning", "Unspawn"));
    // The server's list holds just the clone's view, so index 0 leads to the spawned object and
    // not to the prefab.
    unspawn.arguments.AddObject(ScriptingWrapperFor(m_Scripted.GetAllViews()[0]->GetGameObject()));
    unspawn.arguments.AddObject(ScriptingWrapperFor(plain));
    m_Log.Clear();
    EXPECT_EQ(ScriptingStringToUTF8(unspawn.InvokeNoOut()), "done");
    // Logged from script code, with the script error's own mode bits.
    EXPECT_EQ(Logged("log: Couldn't destroy game object because no network view is attached to it.\n"), 1);
    EXPECT_TRUE(m_Scripted.GetAllViews().empty());
    EXPECT_TRUE(m_Harness.Pump([&] { return m_Other.GetAllViews().empty(); }));
}
}  // namespace
