#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"

namespace
{
using Strings = std::vector<std::string>;

// A server and clients on 127.0.0.1, each with its copy of one networked
// game object whose view observes its transform.
class NetworkState : public testing::Test
{
protected:
    void TearDown() override
    {
        for (auto& [manager, view] : m_Views)
        {
            manager->RemoveView(*view);
            DestroyObjectHighLevel(view->GetGameObject());
        }
    }
    NetworkManager& Peer(const std::string& label, int mode = NetworkView::kReliableDeltaCompressed)
    {
        NetworkManager& manager = m_Harness.MakeManager();
        manager.SetSendRate(500);
        manager.SetDebugLevel(m_DebugLevel);
        Vantu::GameObject* object = CreateGameObject(label.c_str(), "Transform", "NetworkView", nullptr);
        NetworkView& view = static_cast<NetworkView&>(object->GetComponentAtIndex(1));
        view.SetObserved(object->GetTransform());
        view.SetStateSynchronization(mode);
        view.AssignViewID(manager, NetworkViewID::SceneID(7));
        manager.AddView(view, mode != NetworkView::kNoStateSynch);
        m_Views[&manager] = &view;
        return manager;
    }
    void Start(int clients, int mode = NetworkView::kReliableDeltaCompressed)
    {
        m_Server = &Peer("server", mode);
        ASSERT_EQ(m_Server->InitializeServer(4, 0, false), 0);
        for (int i = 0; i < clients; ++i)
            AddClient(mode);
    }
    NetworkManager& AddClient(int mode = NetworkView::kReliableDeltaCompressed)
    {
        m_Clients.push_back(&Peer("c" + std::to_string(m_Clients.size() + 1), mode));
        EXPECT_TRUE(m_Harness.ConnectAndAdmit(*m_Server, *m_Clients.back()));
        return *m_Clients.back();
    }
    NetworkView& View(NetworkManager& manager) { return *m_Views[&manager]; }
    Transform& TransformOf(NetworkManager& manager) { return *View(manager).GetGameObject()->GetTransform(); }
    float X(NetworkManager& manager) { return TransformOf(manager).GetLocalPosition().x; }
    bool ArrivesAt(NetworkManager& manager, float x)
    {
        return m_Harness.Pump([&] { return X(manager) == x; });
    }
    // Gives every copy of the view an id of the client's own batches.
    void OwnByClient(NetworkManager& client)
    {
        const NetworkViewID id = client.AllocateViewID();
        View(*m_Server).AssignViewID(*m_Server, id);
        for (NetworkManager* other : m_Clients)
            View(*other).AssignViewID(*other, id);
    }
    int LinesContaining(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : m_Log.Lines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    NetworkLogCapture m_Log;
    NetworkHarness m_Harness;
    int m_DebugLevel = 0;
    NetworkManager* m_Server = nullptr;
    std::vector<NetworkManager*> m_Clients;
    std::map<NetworkManager*, NetworkView*> m_Views;
};

// The bytes after a state message's header: a transform in full.
NetKit::BitStream FullTransformState(float x)
{
    NetKit::BitStream stream;
    StatePacker packer(stream, false);
    Vector3f position(x, 0, 0);
    Quaternionf rotation(0, 0, 0, 1);
    Vector3f scale(1, 1, 1);
    packer.Serialize(position, 0);
    packer.Serialize(rotation, 0);
    packer.Serialize(scale, 0);
    return NetKit::BitStream(stream.GetData(), stream.GetNumberOfBytesUsed());
}
}  // namespace

TEST_F(NetworkState, AdmittedPlayersGetAnInitialStateThenUpdates)
{
    m_DebugLevel = 2;
    Start(1);
    ASSERT_TRUE(m_Harness.Pump([&] { return View(*m_Clients[0]).GetInitialStateReceived(); }));
    EXPECT_EQ(LinesContaining("Sending generic initial state update, broadcast on"), 1);
    EXPECT_EQ(LinesContaining("Sending generic state update"), 0);

    TransformOf(*m_Server).SetLocalPosition(Vector3f(3, 4, 5));
    ASSERT_TRUE(ArrivesAt(*m_Clients[0], 3.0f));
    EXPECT_EQ(TransformOf(*m_Clients[0]).GetLocalPosition().y, 4.0f);
    EXPECT_EQ(LinesContaining("Sending generic state update, broadcast on"), 1);
    EXPECT_EQ(LinesContaining("Sending generic initial state update"), 1);

    // Nothing moved by more than the tolerance: no update goes out.
    m_Log.Clear();
    TransformOf(*m_Server).SetLocalPosition(Vector3f(3.000001f, 4, 5));
    m_Harness.PumpFrames(20);
    EXPECT_EQ(LinesContaining("Sending generic state update"), 0);
    EXPECT_EQ(X(*m_Clients[0]), 3.0f);

    // A late player gets the whole state first.
    NetworkManager& late = AddClient();
    ASSERT_TRUE(ArrivesAt(late, 3.000001f));
    EXPECT_EQ(LinesContaining("Sending generic initial state update"), 1);
}

TEST_F(NetworkState, UnreliableModeSendsEveryPassAndRateZeroSendsNothing)
{
    Start(1, NetworkView::kUnreliable);
    m_Server->SetDebugLevel(2);
    TransformOf(*m_Server).SetLocalPosition(Vector3f(1, 0, 0));
    ASSERT_TRUE(ArrivesAt(*m_Clients[0], 1.0f));
    m_Harness.PumpFrames(20);
    // Unchanged, yet every pass sends it in full.
    EXPECT_GE(LinesContaining("Sending generic state update"), 2);

    m_Server->SetSendRate(0);
    m_Harness.PumpFrames(5);
    m_Log.Clear();
    TransformOf(*m_Server).SetLocalPosition(Vector3f(2, 0, 0));
    m_Harness.PumpFrames(30);
    EXPECT_EQ(LinesContaining("Sending generic"), 0);
    EXPECT_EQ(X(*m_Clients[0]), 1.0f);
}

TEST_F(NetworkState, OwnersStreamThroughTheServerButNeverBackToThemselves)
{
    Start(2);
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Clients[0]->GetAllocator().BatchesNeeded() == 0; }));
    OwnByClient(*m_Clients[0]);
    TransformOf(*m_Clients[0]).SetLocalPosition(Vector3f(9, 0, 0));
    ASSERT_TRUE(ArrivesAt(*m_Server, 9.0f));
    ASSERT_TRUE(ArrivesAt(*m_Clients[1], 9.0f));
    // The server's own copy moving is never streamed: it does not own it.
    TransformOf(*m_Server).SetLocalPosition(Vector3f(1, 0, 0));
    m_Harness.PumpFrames(30);
    EXPECT_EQ(X(*m_Clients[0]), 9.0f);
    EXPECT_EQ(LinesContaining("owns has been received"), 0);
    EXPECT_EQ(LinesContaining("Ignoring message"), 0);
}

TEST_F(NetworkState, ModeOneWaitsForAnInitialStateAndModeTwoDoesNot)
{
    Start(0);
    struct Case
    {
        int mode;
        uint8_t message;
        float expected;
        int errors;
    };
    const Case cases[] = {
        {NetworkView::kReliableDeltaCompressed, kStateUpdateMessage, 0.0f, 1},
        {NetworkView::kUnreliable, kStateUpdateMessage, 5.0f, 0},
        {NetworkView::kReliableDeltaCompressed, kStateUpdateInitialMessage, 5.0f, 0},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        NetworkManager& peer = Peer("p" + std::to_string(c.mode) + std::to_string(c.message), c.mode);
        NetKit::BitStream state = FullTransformState(5.0f);
        if (c.mode == NetworkView::kReliableDeltaCompressed)
        {
            // The delta form against an empty copy.
            state.Reset();
            StateCopy copy;
            StatePacker delta(state, &copy, nullptr, 0, false);
            Vector3f position(5, 0, 0);
            Quaternionf rotation(0, 0, 0, 1);
            Vector3f scale(1, 1, 1);
            delta.Serialize(position, 0);
            delta.Serialize(rotation, 0);
            delta.Serialize(scale, 0);
        }
        View(peer).ApplyState(peer, state, NetworkMessageInfo(), c.message);
        EXPECT_EQ(X(peer), c.expected) << c.mode << " " << int(c.message);
        EXPECT_EQ(LinesContaining("no initial state has ever been sent. Ignoring message."), c.errors);
    }
}

TEST_F(NetworkState, ATruncatedStateKeepsTheOldValuesAndIsReportedOncePerSender)
{
    Start(1);
    TransformOf(*m_Server).SetLocalPosition(Vector3f(2, 3, 4));
    ASSERT_TRUE(ArrivesAt(*m_Clients[0], 2.0f));
    NetworkView& view = View(*m_Clients[0]);
    const std::vector<uint8_t> before(view.GetLastReceivedState().begin(), view.GetLastReceivedState().end());
    // Changed x, then the stream ends.
    for (int round = 0; round < 2; ++round)
    {
        NetKit::BitStream cut;
        cut.WriteBit(true);
        cut.WriteU16(0x4100);
        NetKit::BitStream received(cut.GetData(), cut.GetNumberOfBytesUsed());
        view.ApplyState(*m_Clients[0], received, NetworkMessageInfo(), kStateUpdateMessage);
    }
    const Vector3f position = TransformOf(*m_Clients[0]).GetLocalPosition();
    EXPECT_EQ(position.x, 2.0f);
    EXPECT_EQ(position.y, 3.0f);
    EXPECT_EQ(position.z, 4.0f);
    EXPECT_EQ(std::vector<uint8_t>(view.GetLastReceivedState().begin(), view.GetLastReceivedState().end()), before);
    EXPECT_EQ(LinesContaining("that ended short"), 1);
}

TEST_F(NetworkState, HostileStatesAreDroppedAndThePeersStillServe)
{
    Start(2);
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Clients[1]->GetAllocator().BatchesNeeded() == 0; }));
    OwnByClient(*m_Clients[1]);
    const NetworkViewID clientView = View(*m_Server).GetViewID();
    NetworkManager& mallory = *m_Clients[0];
    const NetKit::SystemAddress server = NetworkHarness::Loopback(static_cast<unsigned short>(m_Server->GetPort()));
    auto state = [&](uint8_t message, const NetworkViewID& id, bool body)
    {
        NetKit::BitStream stream;
        stream.WriteU8(message);
        id.Pack(stream);
        if (body)
        {
            NetKit::BitStream full = FullTransformState(50.0f);
            stream.WriteBytes(full.GetData(), full.GetNumberOfBytesUsed());
        }
        return stream;
    };
    struct Case
    {
        NetKit::BitStream bytes;
        std::string line;
    };
    const Case cases[] = {
        // Another player's view, and a view nobody has.
        {state(kStateUpdateInitialMessage, clientView, true), "from player 1, which does not own it"},
        {state(kStateUpdateMessage, NetworkViewID::SceneID(99), true), "SceneID: 99 Level Prefix: 0' but the"},
        // Short payloads.
        {NetKit::BitStream(std::vector<uint8_t>{kStateUpdateMessage}.data(), 1), "Dropped a malformed state update"},
        {NetKit::BitStream(std::vector<uint8_t>{27, 0, 0}.data(), 3), "Unhandled message 27"},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        ASSERT_TRUE(
            mallory.GetPeer().Send(&c.bytes, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, server, false));
        ASSERT_TRUE(m_Harness.Pump([&] { return LinesContaining(c.line) > 0; })) << c.line;
        EXPECT_NE(X(*m_Server), 50.0f);
    }
    // The owner's states still reach everybody.
    TransformOf(*m_Clients[1]).SetLocalPosition(Vector3f(8, 0, 0));
    EXPECT_TRUE(ArrivesAt(*m_Server, 8.0f));
    EXPECT_TRUE(ArrivesAt(mallory, 8.0f));
}
