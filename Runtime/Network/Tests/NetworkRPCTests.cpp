/*
 * Runs several network managers inside one process and checks what remote calls, view id batches,
 * stored settings and the relay proxy do between them. The fixture for calls swaps the script
 * invoker for one that writes to file-level lists, so a test sends a call, pumps the harness until
 * enough entries have arrived, and then compares the lists. Those lists are shared by the peers of
 * a test and are emptied in SetUp, and also between the steps of a test that counts again.
 * Refusals are checked through captured log lines whose text must match. The settings tests
 * compare serialized bytes directly, and the last test feeds hand-built bytes to the proxy message
 * reader without a network.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/RPCArguments.h"
#include "Runtime/Network/Tests/NetworkServerTestSupport.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
using Strings = std::vector<std::string>;

// What the invoker saw: which peer ran which call with which arguments.
struct Invocation
{
    std::string peer;
    std::string name;
    std::vector<RPCArgument> arguments;
    NetworkPlayer sender;
    double timestamp;
};

// Peers hold copies of the view under the same view id, so the object's address is what tells one
// peer from another here.
std::map<const NetworkView*, std::string> s_PeerOfView;
std::vector<Invocation> s_Invocations;
// Kept apart from the invocations, so that a call whose arguments fail to unpack leaves its reason
// here and adds nothing to the count that Settle waits for.
std::vector<std::string> s_UnpackErrors;

// Takes the place of the script invoker for every peer of the fixture. It unpacks the arguments
// first and records the call only if that worked; otherwise it stores the error text and returns
// false.
bool InvokeArguments(NetworkView& view, const char* name, NetKit::BitStream& payload, NetworkPlayer sender,
                     const NetworkViewID&, double timestamp)
{
    // Indexing the map adds an empty label for a view that Peer did not register, so such a call
    // would show up with an empty peer name.
    Invocation invocation{s_PeerOfView[&view], name, {}, sender, timestamp};
    std::string error;
    if (!UnpackRPCArguments(payload, invocation.arguments, error))
    {
        s_UnpackErrors.push_back(error);
        return false;
    }
    s_Invocations.push_back(invocation);
    return true;
}

// A server and clients on 127.0.0.1, each with its copy of one view.
class NetworkRPC : public testing::Test
{
protected:
    void SetUp() override
    {
        // Script calls' own packing, with an invoker that records.
        NetworkManager::ResetScriptRPCHooks();
        // Only the invoke hook is replaced. The other hooks come from the reset set just above, so
        // calls are packed as script calls are, and nothing left by an earlier test gets in.
        ScriptRPCHooks hooks = NetworkManager::GetScriptRPCHooks();
        hooks.invoke = &InvokeArguments;
        NetworkManager::SetScriptRPCHooks(hooks);
        s_Invocations.clear();
        s_UnpackErrors.clear();
        s_PeerOfView.clear();
    }
    void TearDown() override
    {
        // The views go while the managers still exist: m_Harness is a member and is destroyed
        // after TearDown. Each view is taken out of its manager before it is destroyed, so that
        // the manager is not left with a dead object.
        for (auto& [manager, view] : m_Views)
        {
            manager->RemoveView(*view);
            DestroySingleObject(view);
        }
        // The hooks are global to the process, so the recording invoker must not stay installed
        // for tests that follow.
        NetworkManager::ResetScriptRPCHooks();
    }
    // Makes a manager that knows the call "Hit" and owns one view. The label is what Invokers
    // reports for it, so it should be unique within a test.
    NetworkManager& Peer(const std::string& label)
    {
        NetworkManager& manager = m_Harness.MakeManager();
        manager.RegisterScriptRPCName("Hit");
        NetworkView* view = MakeLiveObject<NetworkView>();
        // The same scene id on every peer lets a call sent for one copy of the view find the copy
        // on the receiver.
        view->SetViewID(NetworkViewID::SceneID(7));
        manager.AddView(*view, false);
        m_Views[&manager] = view;
        s_PeerOfView[view] = label;
        return manager;
    }
    // Brings up the server and then admits the clients one at a time. The order matters: "c1"
    // becomes player 1 and "c2" player 2, and the tests rely on those numbers. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void Start(int clients)
    {
        m_Server = &Peer("server");
        ASSERT_EQ(m_Server->InitializeServer(4, 0, false), 0);
        for (int i = 0; i < clients; ++i)
        {
            m_Clients.push_back(&Peer("c" + std::to_string(i + 1)));
            ASSERT_TRUE(m_Harness.ConnectAndAdmit(*m_Server, *m_Clients.back()));
        }
    }
    // The manager must come from Peer. For another one the map would add a null entry, which is
    // then dereferenced.
    NetworkView& View(NetworkManager& manager) { return *m_Views[&manager]; }
    Strings Invokers()
    {
        Strings peers;
        for (const Invocation& invocation : s_Invocations)
            peers.push_back(invocation.peer);
        // Peers receive in no fixed order, so the labels are sorted and expected lists must be
        // written in sorted order: "c1", "c2", "server". A peer that ran the call twice appears
        // twice.
        std::sort(peers.begin(), peers.end());
        return peers;
    }
    // Pumps until count invocations arrived, then a few frames for strays.
    void Settle(size_t count)
    {
        // The result of the pump is not looked at. If too few calls arrive, the comparison after
        // Settle reports it. The count covers all that was recorded since the last clear, so a
        // test clears the list before each new step.
        m_Harness.Pump([&] { return s_Invocations.size() >= count; });
        // Without these frames a call that reaches one peer too many could arrive after the check
        // and go unnoticed.
        m_Harness.PumpFrames(20);
    }

    // Declared before the harness, so it is constructed first and destroyed last, and is still
    // there while the managers are torn down.
    NetworkLogCapture m_Log;
    NetworkHarness m_Harness;
    NetworkManager* m_Server = nullptr;
    std::vector<NetworkManager*> m_Clients;
    std::map<NetworkManager*, NetworkView*> m_Views;
};

TEST_F(NetworkRPC, EveryModeReachesWhoItNames)
{
    Start(2);
    struct Case
    {
        int sender;  // 0 the server, else the client's number
        int mode;    // -1: to the player below
        NetworkPlayer player;
        Strings invokers;
    };
    // Mode 0 is the server, 1 everybody but the sender, 2 everybody. For example {1, 1, 0} is
    // client 1 sending with mode 1: "c2" and "server" run it, "c1" does not. When the server
    // itself sends with mode 0, the clients run it and the server does not, so its rows for modes
    // 0 and 1 are alike.
    const Case cases[] = {
        {1, 0, 0, {"server"}},   {1, 1, 0, {"c2", "server"}}, {1, 2, 0, {"c1", "c2", "server"}},
        {0, 0, 0, {"c1", "c2"}}, {0, 1, 0, {"c1", "c2"}},     {0, 2, 0, {"c1", "c2", "server"}},
        {1, -1, 2, {"c2"}},      {1, -1, 0, {"server"}},      {0, -1, 1, {"c1"}},
    };
    for (const Case& c : cases)
    {
        s_Invocations.clear();
        // Players count from 1 and the vector from 0, so sender 1 is m_Clients[0].
        NetworkManager& sender = c.sender == 0 ? *m_Server : *m_Clients[c.sender - 1];
        std::vector<RPCArgument> arguments{RPCArgument::Int(c.mode), RPCArgument::String("pellet")};
        if (c.mode >= 0)
            sender.SendViewRPC(View(sender), "Hit", c.mode, &arguments);
        else
            sender.SendViewRPCToPlayer(View(sender), "Hit", c.player, &arguments);
        Settle(c.invokers.size());
        EXPECT_EQ(Invokers(), c.invokers) << "sender " << c.sender << " mode " << c.mode << " player " << c.player;
        for (const Invocation& invocation : s_Invocations)
        {
            EXPECT_EQ(invocation.arguments, arguments);
            // Every receiver names the player who sent the call, also where
            // the server passed it on.
            EXPECT_EQ(invocation.sender, c.sender) << invocation.peer;
        }
    }
    EXPECT_TRUE(s_UnpackErrors.empty());
    // Modes 0 to 2 and calls to a single player leave nothing behind for later clients.
    EXPECT_TRUE(m_Server->GetBufferedRPCs().empty());
}

TEST_F(NetworkRPC, ARelayToEverybodyKeepsTheSendersTimestamp)
{
    Start(2);
    std::vector<RPCArgument> arguments{RPCArgument::Float(2.5f)};
    m_Clients[0]->SendViewRPC(View(*m_Clients[0]), "Hit", 1, &arguments);
    Settle(2);
    // An ASSERT, because the next line reads entries 0 and 1.
    ASSERT_EQ(Invokers(), (Strings{"c2", "server"}));
    // One entry is the server's own run and the other the copy it relayed to c2. They agree only
    // if the relay passes the first timestamp on instead of taking a new one.
    EXPECT_EQ(s_Invocations[0].timestamp, s_Invocations[1].timestamp);
}

TEST_F(NetworkRPC, BufferedCallsReplayToALateClientAndRemoveRPCsClearsThem)
{
    Start(1);
    std::vector<RPCArgument> first{RPCArgument::Int(1)};
    std::vector<RPCArgument> second{RPCArgument::Int(2)};
    // Modes 5 and 6 are 1 and 2 with 4 added, which makes the server buffer the call as well as
    // deliver it.
    m_Server->SendViewRPC(View(*m_Server), "Hit", 6, &first);
    m_Clients[0]->SendViewRPC(View(*m_Clients[0]), "Hit", 5, &second);
    // Three runs: mode 6 from the server runs on "server" and "c1", and mode 5 from the only
    // client runs on "server".
    Settle(3);
    ASSERT_EQ(m_Server->GetBufferedRPCs().size(), 2u);
    EXPECT_EQ(m_Server->GetBufferedRPCs()[0].player, 0);
    EXPECT_EQ(m_Server->GetBufferedRPCs()[1].player, 1);

    // Emptied before the late client joins, so that entries 0 and 1 below can only come from the
    // replay.
    s_Invocations.clear();
    m_Clients.push_back(&Peer("c2"));
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(*m_Server, *m_Clients.back()));
    Settle(2);
    ASSERT_EQ(s_Invocations.size(), 2u);
    // The replay keeps the order of the buffer and names the original senders, 0 and 1, although
    // both calls now come from the server.
    EXPECT_EQ(s_Invocations[0].peer, "c2");
    EXPECT_EQ(s_Invocations[0].arguments, first);
    EXPECT_EQ(s_Invocations[1].arguments, second);
    EXPECT_EQ(s_Invocations[0].sender, 0);
    EXPECT_EQ(s_Invocations[1].sender, 1);

    // A client's removal goes to the server; only the player's own entries go.
    m_Clients[0]->RemoveRPCs(1, NetworkViewID::GetUnassigned(), ~0u);
    // The removal crosses the network, so the server's buffer shrinks some frames later. Player
    // 1's entry goes, and the server's stays.
    m_Harness.Pump([&] { return m_Server->GetBufferedRPCs().size() == 1; });
    ASSERT_EQ(m_Server->GetBufferedRPCs().size(), 1u);
    EXPECT_EQ(m_Server->GetBufferedRPCs()[0].player, 0);

    // By view and by group on the server.
    m_Server->RemoveRPCs(-1, NetworkViewID::SceneID(8), ~0u);
    // No entry belongs to view 8, so the full group mask removes nothing.
    EXPECT_EQ(m_Server->GetBufferedRPCs().size(), 1u);
    // The last argument is a mask of groups. The remaining call is in group 0, which is bit 0, so
    // a mask holding only bit 3 misses it. An unassigned view id does not narrow the removal to
    // one view.
    m_Server->RemoveRPCs(-1, NetworkViewID::GetUnassigned(), 1u << 3);
    EXPECT_EQ(m_Server->GetBufferedRPCs().size(), 1u);
    // The line about removed calls is an info line and appears from level 1 on, so the level is
    // raised before the removal that is counted.
    m_Server->SetDebugLevel(1);
    m_Server->RemoveRPCs(-1, NetworkViewID::SceneID(7), 1u << 0);
    EXPECT_TRUE(m_Server->GetBufferedRPCs().empty());
    EXPECT_EQ(m_Log.Count("log: 1 RPC function were removed with RemoveRPC"), 1);
}

TEST_F(NetworkRPC, HostilePeersAreRefusedAndTheGameGoesOn)
{
    Start(2);
    std::vector<RPCArgument> kept{RPCArgument::Int(5)};
    // Mode 4 is mode 0 plus buffering. It leaves one entry of player 0, which the removal command
    // below tries to delete.
    m_Server->SendViewRPC(View(*m_Server), "Hit", 4, &kept);

    // A client names the server's entries in its removal command.
    NetKit::BitStream forged;
    // The command is written by hand in the order the server reads it: message byte, player, view
    // id, group mask. Player 0 is the server, while the sending client is player 1.
    forged.WriteU8(kRemoveRPCsMessage);
    forged.WriteS32(0);
    NetworkViewID::GetUnassigned().Pack(forged);
    forged.WriteU32(~0u);
    m_Clients[0]->GetPeer().Send(&forged, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0,
                                 m_Clients[0]->GetServerAddress(), false);
    // A relay to a player who is not there.
    m_Clients[0]->SendViewRPCToPlayer(View(*m_Clients[0]), "Hit", 9, &kept);
    // A name nobody registered, and arguments cut short.
    NetKit::BitStream header;
    // A view call starts with the view id and three bits of mode, here mode 0. This header is used
    // for both raw calls, so each fails for the reason meant and not for its header.
    NetworkViewID::SceneID(7).Pack(header);
    header.WriteValueBits(0, 3);
    m_Clients[0]->GetPeer().RPC("Unknown", &header, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0,
                                m_Clients[0]->GetServerAddress(), false, nullptr);
    NetKit::BitStream truncated = header;
    // Announces one argument, a string of 4096 bytes, and then ends. The unpacker must compare the
    // length with what is left in the stream before it reads.
    truncated.WriteU8(1);
    truncated.WriteU8(kRPCArgumentString);
    truncated.WriteU16(4096);
    m_Clients[0]->GetPeer().RPC("Hit", &truncated, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0,
                                m_Clients[0]->GetServerAddress(), false, nullptr);
    // A fixed number of frames, since these messages should produce no invocation that could be
    // waited for.
    m_Harness.PumpFrames(40);

    EXPECT_EQ(m_Server->GetBufferedRPCs().size(), 1u);
    // The first player in the list is the first one admitted, c1, which sent all of the messages
    // above.
    const std::string client = m_Server->GetPlayers()[0].address.ToString();
    EXPECT_EQ(
        m_Log.Count("error: Dropped a remove-RPCs command from " + client + " for player 0, which is not its own"), 1);
    EXPECT_EQ(m_Log.Count("error: Couldn't relay RPC call 'Hit' because the player 9 is not connected"), 1);
    EXPECT_EQ(m_Log.Count("error: Unknown remote procedure call 'Unknown' from " + client), 1);
    EXPECT_EQ(s_UnpackErrors, Strings{"argument 0 is a string of 4096 bytes that does not fit"});

    // Still serving: a proper call goes through.
    s_Invocations.clear();
    // Sent by the other client, to show that the server still runs calls after the refusals.
    m_Clients[1]->SendViewRPC(View(*m_Clients[1]), "Hit", 0, &kept);
    Settle(1);
    EXPECT_EQ(Invokers(), Strings{"server"});
}

TEST_F(NetworkRPC, TheBufferKeepsAtMost4096EntriesPerPlayerAndWarnsOnce)
{
    Start(0);
    // Entries are put into the buffer directly under chosen player numbers, so no client has to be
    // connected.
    NetKit::BitStream payload;
    NetworkViewID::SceneID(7).Pack(payload);
    payload.WriteValueBits(4, 3);
    // Two calls more than the limit: both are left out of the buffer, yet the log line below is
    // expected once.
    for (size_t i = 0; i < kMaxBufferedRPCsPerPlayer + 2; ++i)
        m_Server->AddRPCToBuffer("Hit", 1, NetworkViewID::SceneID(7), 0, payload);
    // The limit counts per player, so player 2 still gets an entry while player 1 is full. That
    // gives 4096 + 1.
    m_Server->AddRPCToBuffer("Hit", 2, NetworkViewID::SceneID(7), 0, payload);
    EXPECT_EQ(m_Server->GetBufferedRPCs().size(), kMaxBufferedRPCsPerPlayer + 1);
    EXPECT_EQ(m_Log.Count("log: The RPC buffer of player 1 is full: RPC 'Hit' was relayed but not buffered."), 1);

    // The byte bound holds for big calls.
    NetKit::BitStream big;
    big.WriteBytes(std::vector<uint8_t>(300 * 1024).data(), 300 * 1024);
    // Of these four calls of 300 KiB three fit: the total rises from 4097 to 4100. Three make 900
    // KiB and a fourth would make 1200 KiB, so the bound lies between the two, although player 3
    // is far from the entry limit.
    for (int i = 0; i < 4; ++i)
        m_Server->AddRPCToBuffer("Hit", 3, NetworkViewID::SceneID(7), 0, big);
    EXPECT_EQ(m_Server->GetBufferedRPCs().size(), kMaxBufferedRPCsPerPlayer + 4);
}

TEST_F(NetworkRPC, NamesTheKitCannotCarryAreRefused)
{
    NetworkManager& manager = m_Harness.MakeManager();
    // 255 characters is the longest name accepted; one more, or none at all, is refused.
    EXPECT_TRUE(manager.RegisterScriptRPCName(std::string(255, 'a')));
    EXPECT_FALSE(manager.RegisterScriptRPCName(std::string(256, 'a')));
    EXPECT_FALSE(manager.RegisterScriptRPCName(""));
}
}  // namespace

namespace
{
// Works on managers without views, since ids are dealt out by the managers alone.
class NetworkViewIDBatches : public testing::Test
{
protected:
    NetworkLogCapture m_Log;
    NetworkHarness m_Harness;
};

TEST_F(NetworkViewIDBatches, AServerTopsUpItsOwnIdsAndAClientAsksAheadOfNeed)
{
    NetworkManager& server = m_Harness.MakeManager();
    ASSERT_EQ(server.InitializeServer(2, 0, false), 0);
    // 49 free ids of batch 0: two more batches make the minimum of 100.
    EXPECT_EQ(server.AllocateViewID(), NetworkViewID::AllocatedID(1));
    // Batches hold 50 ids. Batch 0 gives 49, as the first id handed out is 1. One more batch would
    // make 99, still below 100, so a second is added and ids up to 149 belong to the server.
    EXPECT_EQ(server.GetAllocator().GetBatchCount(), 3);
    EXPECT_EQ(server.GetOwner(NetworkViewID::AllocatedID(149)), 0);
    EXPECT_EQ(server.AllocateViewID(), NetworkViewID::AllocatedID(2));

    NetworkManager& client = m_Harness.MakeManager();
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(server, client));
    // Batches 3 and 4: exactly the minimum, nothing asked for.
    EXPECT_EQ(client.AllocateViewID(), NetworkViewID::AllocatedID(150));
    // The two batches hold ids 150 to 249, which is 100 free ids when the first call checks. The
    // second call finds 99 and asks for one more batch, but still returns 151 at once from what
    // the client holds.
    EXPECT_EQ(client.GetAllocator().GetRequestedBatches(), 0);
    EXPECT_EQ(client.AllocateViewID(), NetworkViewID::AllocatedID(151));
    EXPECT_EQ(client.GetAllocator().GetRequestedBatches(), 1);
    // The request counter returns to 0 when the answer is in. The new batch is number 5, ids 250
    // to 299.
    ASSERT_TRUE(m_Harness.Pump([&] { return client.GetAllocator().GetRequestedBatches() == 0; }));
    EXPECT_TRUE(client.IsMine(NetworkViewID::AllocatedID(250)));
    EXPECT_EQ(server.GetOwner(NetworkViewID::AllocatedID(250)), 1);
    // A client sees every batch it does not hold as the server's.
    EXPECT_EQ(client.GetOwner(NetworkViewID::AllocatedID(60)), 0);
    // Id 600 would be in batch 12, which has not been dealt out, so the server reports -1 for no
    // owner.
    EXPECT_EQ(server.GetOwner(NetworkViewID::AllocatedID(50 * 12)), -1);

    // Only a peer that holds no ids left is told so.
    const std::string exhausted =
        "error: Failed to allocate view id because no NetworkView's were available to allocate from. You should "
        "increase the minimum client NetworkViewID count.";
    EXPECT_EQ(m_Log.Count(exhausted), 0);
    // This manager neither runs a server nor joined one, so it has no batch to draw from and
    // nobody to ask. It returns the unassigned id and logs the error once.
    NetworkManager& idle = m_Harness.MakeManager();
    EXPECT_EQ(idle.AllocateViewID(), NetworkViewID::GetUnassigned());
    EXPECT_EQ(m_Log.Count(exhausted), 1);
}

TEST_F(NetworkViewIDBatches, AFloodOfRequestsAndForeignAnswersAreRefused)
{
    NetworkManager& server = m_Harness.MakeManager();
    ASSERT_EQ(server.InitializeServer(2, 0, false), 0);
    NetworkManager& client = m_Harness.MakeManager();
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(server, client));
    NetKit::BitStream empty;
    // Calls the request by its name to get past the client's own accounting. The client already
    // holds two batches from joining, so of 256 requests 254 are granted and the last two refused,
    // which gives the two log lines below.
    for (int i = 0; i < kMaxViewIDBatchesPerPlayer; ++i)
        client.GetPeer().RPC("__RPCRequestViewIDBatch", &empty, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0,
                             client.GetServerAddress(), false, nullptr);
    ASSERT_TRUE(m_Harness.Pump([&] { return server.GetAllocator().CountBatchesOf(1) == kMaxViewIDBatchesPerPlayer; }));
    // The count reaches its limit before the last two requests are handled, so more frames are
    // needed for their refusals.
    m_Harness.PumpFrames(20);
    EXPECT_EQ(server.GetAllocator().CountBatchesOf(1), kMaxViewIDBatchesPerPlayer);
    // The 257 are the client's 256 and the server's batch 0. The server has allocated no id in
    // this test, so it has not topped up.
    EXPECT_EQ(m_Log.Count("error: Refused a view id batch to player 1: it holds 256 batches and 257 are dealt out in "
                          "all"),
              2);

    // An answer from anybody but the server changes nothing.
    NetKit::BitStream batch;
    batch.WriteS32(100000);
    NetKit::RPCParameters call;
    // The parameters point into the stream instead of copying it, so batch has to outlive the
    // call. The 32 bits are the one batch number written above.
    call.input = batch.GetData();
    call.numberOfBitsOfData = 32;
    // A loopback address with port 1, which is not the address of the client's server. The handler
    // is called directly, so the sender is the only thing wrong with the answer.
    call.sender = NetworkHarness::Loopback(1);
    client.ReceiveViewIDBatch(call);
    EXPECT_FALSE(client.IsMine(NetworkViewID::AllocatedID(100000 * 50)));
    EXPECT_EQ(m_Log.Count("error: Failed receiving RPC batch index"), 1);
}
}  // namespace

namespace
{
// Serialization and lookup run on single managers, and no connection is made.
class NetworkSettings : public testing::Test
{
protected:
    NetworkLogCapture m_Log;
    NetworkHarness m_Harness;
};

TEST_F(NetworkSettings, TheStoredFormIsDebugLevelSendRateAndTheGUIDMapInOrder)
{
    NetworkManager& written = m_Harness.MakeManager();
    written.SetDebugLevel(2);
    written.SetSendRate(30);
    NetworkAssetGUID high;
    high.data[0] = 2;
    NetworkAssetGUID low;
    low.data[0] = 1;
    low.data[3] = 9;
    written.GetAssetToPrefab()[high] = PPtr<Vantu::GameObject>();
    written.GetAssetToPrefab()[low] = PPtr<Vantu::GameObject>();
    std::vector<uint8_t> bytes = SerializeWrite(written);
    // Debug level, send rate and pair count take 4 bytes each. A pair is 28 bytes: 16 for the GUID
    // and 12 for the prefab pointer. Two pairs make 12 + 56 = 68.
    ASSERT_EQ(bytes.size(), 4u + 4 + 4 + 2 * (16 + 4 + 8));
    // Little-endian: level 2, then 30.0f as 00 00 f0 41, then the count 2, then the first word of
    // the smaller GUID. That GUID was inserted second, so the order comes from the map.
    const uint8_t head[] = {2, 0, 0, 0, 0, 0, 0xf0, 0x41, 2, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof(head)), 0);
    // The smaller GUID first, its last word 9.
    EXPECT_EQ(bytes[12 + 12], 9);
    EXPECT_EQ(bytes[12 + 28], 2);

    // A GUID stored twice keeps its first pair.
    std::vector<uint8_t> twice = bytes;
    // Copies the first GUID over the second, at offset 12 + 28 = 40. The count still says two
    // pairs, but both now have the same key.
    std::memcpy(twice.data() + 12 + 28, twice.data() + 12, 16);
    twice[12 + 16] = 5;  // the first pair's file id
    NetworkManager& read = m_Harness.MakeManager();
    SerializeRead<StreamReadTransfer>(read, twice);
    EXPECT_EQ(read.GetDebugLevel(), 2);
    EXPECT_EQ(read.GetSendRate(), 30.0f);
    ASSERT_EQ(read.GetAssetToPrefab().size(), 1u);
    EXPECT_EQ(read.GetAssetToPrefab().begin()->first, low);
}

TEST_F(NetworkSettings, TheTypeTreeAndTheSwappedFormReadTheSameSettings)
{
    NetworkManager& written = m_Harness.MakeManager();
    written.SetDebugLevel(1);
    written.SetSendRate(20);
    NetworkAssetGUID guid;
    // Four different bytes, so a word read in the wrong byte order cannot compare equal.
    guid.data[0] = 0x01020304;
    guid.data[3] = 8;
    written.GetAssetToPrefab()[guid] = PPtr<Vantu::GameObject>();

    TypeTree tree;
    GenerateTypeTree(written, tree, 0);
    Strings fields;
    // Walks only the direct children of the root. The names and their order are part of the stored
    // form.
    for (TypeTreeIterator field = tree.Root().FirstChild(); !field.IsNull(); field = field.NextSibling())
        fields.push_back(std::string(field.GetTypeName()) + " " + field.GetFieldName());
    EXPECT_EQ(fields, (Strings{"int m_DebugLevel", "float m_Sendrate", "map m_AssetToPrefab"}));
    EXPECT_FALSE(tree.Root().FindByPath("m_AssetToPrefab").IsNull());

    struct Form
    {
        const char* name;
        std::function<void(NetworkManager&)> read;
    };
    const std::vector<uint8_t> plain = SerializeWrite(written);
    // The same bytes as a machine of the other byte order stores them.
    std::vector<uint8_t> swapped = plain;
    // The tree tells the swap how wide each field is. The check after it makes sure the swap
    // changed something, as otherwise the swapped case would prove nothing.
    SwapObjectBytesForTests(tree, swapped);
    EXPECT_NE(plain, swapped);
    const Form forms[] = {
        {"type tree",
         [&](NetworkManager& read)
         {
             SerializeTestBytes source(plain, 8);
             // Reads by the tree that describes the stored data, while the swapped form below is
             // read straight through in field order. Both must end in the same settings.
             SafeReadTransfer transfer(tree.Root(), 0, plain.size(), 0, kMemTempAlloc);
             transfer.GetCachedReader().Init(source.Cacher(), 0, plain.size());
             read.VirtualTransferSafeRead(transfer);
             transfer.GetCachedReader().End();
         }},
        {"swapped",
         [&](NetworkManager& read)
         {
             SerializeTestBytes source(swapped, 8);
             SwappedReadTransfer transfer(TransferOption::SwapBytes, kMemTempAlloc);
             transfer.GetCachedReader().Init(source.Cacher(), 0, swapped.size());
             read.VirtualTransferSwappedRead(transfer);
             transfer.GetCachedReader().End();
         }},
    };
    for (const Form& form : forms)
    {
        // A new manager for each form, so values read by the first cannot hide a failure of the
        // second.
        NetworkManager& read = m_Harness.MakeManager();
        form.read(read);
        EXPECT_EQ(read.GetDebugLevel(), 1) << form.name;
        EXPECT_EQ(read.GetSendRate(), 20.0f) << form.name;
        ASSERT_EQ(read.GetAssetToPrefab().size(), 1u) << form.name;
        EXPECT_EQ(read.GetAssetToPrefab().begin()->first, guid) << form.name;
    }
}

TEST_F(NetworkSettings, OfTwoGUIDsNamingOnePrefabTheSmallerGoesOnTheWire)
{
    NetworkManager& manager = m_Harness.MakeManager();
    // GUIDs compare from the first word on: a is smaller because its first word is below b's,
    // although the 7 in its second word is larger than b's 1. The larger GUID is inserted first,
    // so insertion order cannot explain the result.
    NetworkAssetGUID a;
    a.data[1] = 7;
    NetworkAssetGUID b;
    b.data[0] = 1;
    PPtr<Vantu::GameObject> prefab;
    prefab.SetInstanceID(42);
    manager.GetAssetToPrefab()[b] = prefab;
    manager.GetAssetToPrefab()[a] = prefab;
    // The lookup by instance id is made only after this step has run over the filled map.
    manager.OnAfterLoad(0);
    NetworkAssetGUID sent;
    ASSERT_TRUE(manager.GetPrefabGUID(42, sent));
    EXPECT_EQ(sent, a);
    EXPECT_FALSE(manager.GetPrefabGUID(43, sent));
}

TEST_F(NetworkSettings, TheDebugLevelGatesInfoAndDetailLines)
{
    NetworkManager& manager = m_Harness.MakeManager();
    // Errors pass at every level, info lines from 1 and detail lines from 2. The log is cleared
    // each round, so the counts do not add up across levels.
    for (int level = 0; level < 3; ++level)
    {
        m_Log.Clear();
        manager.SetDebugLevel(level);
        manager.NetworkError("e");
        manager.NetworkInfo("i");
        manager.NetworkDetail("d");
        EXPECT_EQ(m_Log.Count("error: e"), 1) << level;
        EXPECT_EQ(m_Log.Count("log: i"), level >= 1 ? 1 : 0) << level;
        EXPECT_EQ(m_Log.Count("log: d"), level >= 2 ? 1 : 0) << level;
    }
}
TEST_F(NetworkRPC, CallsTravelBothWaysThroughTheRelayProxy)
{
    TestRelayProxy proxy;
    // The proxy is served from inside the harness's frames. The callback refers to the local
    // proxy, so the proxy must outlive each pump.
    m_Harness.AddService([&] { proxy.Service(); });
    m_Server = &Peer("server");
    // Start is not used here, because the proxy has to be set on each manager before it
    // initializes or connects.
    m_Server->SetProxy(true, "127.0.0.1", proxy.Port(), "");
    ASSERT_EQ(m_Server->InitializeServer(4, 0, false), 0);
    // With a proxy the server does not announce itself at once. The event comes when the proxy has
    // answered, with -2 in place of 0, and the relay port is known by then.
    EXPECT_FALSE(m_Harness.HasEvent(*m_Server, "OnServerInitialized 0"));
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Harness.HasEvent(*m_Server, "OnServerInitialized -2"); }));
    EXPECT_EQ(m_Server->GetRelayPort(), 40000);

    m_Clients.push_back(&Peer("c1"));
    NetworkManager& client = *m_Clients.back();
    client.SetProxy(true, "127.0.0.1", proxy.Port(), "");
    ASSERT_EQ(client.ConnectToSingleIP("127.0.0.1", m_Server->GetPort(), 0, ""), 0);
    ASSERT_TRUE(m_Harness.Pump([&] { return client.IsClient(); }));
    ASSERT_EQ(m_Server->GetPlayers().size(), 1u);
    EXPECT_TRUE(m_Server->GetPlayers()[0].throughProxy);
    // The client asked for the server's own port but talks to the proxy, so the address it holds
    // for the server is the proxy's.
    EXPECT_EQ(client.GetServerAddress(), NetworkHarness::Loopback(proxy.Port()));

    std::vector<RPCArgument> arguments{RPCArgument::Int(4), RPCArgument::String("flare")};
    client.SendViewRPC(View(client), "Hit", 0, &arguments);
    Settle(1);
    ASSERT_EQ(Invokers(), (Strings{"server"}));
    EXPECT_EQ(s_Invocations[0].sender, 1);
    EXPECT_EQ(s_Invocations[0].arguments, arguments);

    s_Invocations.clear();
    // The server's mode 0 reaches the clients, so this is the way back through the proxy.
    m_Server->SendViewRPC(View(*m_Server), "Hit", 0, &arguments);
    Settle(1);
    ASSERT_EQ(Invokers(), (Strings{"c1"}));
    EXPECT_EQ(s_Invocations[0].sender, 0);
    EXPECT_TRUE(s_UnpackErrors.empty());

    // The client leaves: the proxy tells the server.
    client.Disconnect(200, true);
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Server->GetPlayers().empty(); }));
}

TEST_F(NetworkRPC, AProxyWithoutFreePortsStillInitializesTheServer)
{
    TestRelayProxy proxy;
    // Port 0 makes the test proxy answer that it has none to give. Initialization still returns 0,
    // and the event carries -1 while the relay port stays 0.
    proxy.m_RelayPort = 0;
    m_Harness.AddService([&] { proxy.Service(); });
    m_Server = &Peer("server");
    m_Server->SetProxy(true, "127.0.0.1", proxy.Port(), "");
    ASSERT_EQ(m_Server->InitializeServer(4, 0, false), 0);
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Harness.HasEvent(*m_Server, "OnServerInitialized -1"); }));
    EXPECT_EQ(m_Server->GetRelayPort(), 0);
}

TEST(NetworkRelayProxyInit, ThePasswordLengthIsBoundedBeforeUse)
{
    // Builds an init message whose password length is claimed separately from the characters
    // written, so the two can disagree. The bytes are copied out because the stream ends with the
    // lambda.
    const auto init = [](uint64_t claimed, size_t actual)
    {
        NetKit::BitStream stream;
        stream.WriteU8(kProxyClientInitMessage);
        stream.WriteS32(1);
        stream.WriteRaw32(~0x0100007Fu);
        stream.WriteU16(25000);
        stream.WriteBit(true);
        stream.WriteU64(claimed);
        for (size_t i = 0; i < actual; ++i)
            stream.WriteU8('p');
        stream.WriteBit(false);
        stream.WriteS32(1);
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    };
    const struct
    {
        uint64_t claimed;
        size_t actual;
        // 255 is the longest password accepted, and 256 is refused even with all its characters
        // present. The length 40 is within the limit, but only 4 characters and a few further
        // bytes follow, so it must be checked against the rest of the message too. ~0ull is the
        // largest length 64 bits can claim.
        bool accepted;
    } cases[] = {{5, 5, true}, {255, 255, true}, {256, 256, false}, {~0ull, 4, false}, {40, 4, false}};
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> bytes = init(c.claimed, c.actual);
        NetKit::SystemAddress server;
        std::string password;
        EXPECT_EQ(ReadProxyClientInit(bytes.data(), bytes.size(), server, password), c.accepted) << c.claimed;
        // The outputs are compared only for accepted messages; for a refused one only the return
        // value counts.
        if (c.accepted)
        {
            EXPECT_EQ(password.size(), c.actual);
            EXPECT_EQ(server.port, 25000);
        }
    }
}
}  // namespace
