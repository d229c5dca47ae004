/*
 * Checks how the state a NetworkView observes travels between a server and its clients, all run in
 * one process by a shared harness. A test usually changes one peer's copy of the object, then
 * pumps until the other copies show the value, or for a fixed number of frames when nothing should
 * arrive. Captured log lines show what the values can't, such as which kind of message went out or
 * why one was dropped. Other tests build a state by hand and give it to ApplyState or send it raw,
 * to see that a bad one changes nothing. The fixture's settings have to be in place before
 * Start(), which builds the peers from them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Math/RigidbodyState.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Network/Tests/NetworkServerTestSupport.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"
#include "Runtime/Startup/IAnimationStateNetworkProvider.h"
#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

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
            // The view leaves its manager before its object is destroyed, so the manager is not
            // left with a dead view. The harness that made the managers is a member and still
            // exists here.
            manager->RemoveView(*view);
            DestroyObjectHighLevel(view->GetGameObject());
        }
    }
    NetworkManager& Peer(const std::string& label, int mode = NetworkView::kReliableDeltaCompressed)
    {
        NetworkManager& manager = m_Harness.MakeManager();
        manager.SetSendRate(500);
        manager.SetDebugLevel(m_DebugLevel);
        // The names end at the first null, so a null m_ObservedClass cuts the list short. The view
        // is then component 1 either way, and component 2 exists only when a class was named.
        Vantu::GameObject* object =
            CreateGameObject(label.c_str(), "Transform", "NetworkView", m_ObservedClass, nullptr);
        NetworkView& view = static_cast<NetworkView&>(object->GetComponentAtIndex(1));
        view.SetObserved(m_ObservedClass != nullptr ? &object->GetComponentAtIndex(2) : object->GetTransform());
        view.SetStateSynchronization(mode);
        // Every peer gives its copy the same scene id. That shared id is what lets a state sent by
        // one manager find its view in another.
        view.AssignViewID(manager, NetworkViewID::SceneID(7));
        manager.AddView(view, mode != NetworkView::kNoStateSynch);
        m_Views[&manager] = &view;
        return manager;
    }
    // The ASSERT macros return from this function only, so a failed start is recorded but does not
    // stop the calling test by itself.
    void Start(int clients, int mode = NetworkView::kReliableDeltaCompressed)
    {
        m_Server = &Peer("server", mode);
        if (m_Proxy != nullptr)
        {
            // Added before anything is sent to the proxy, which answers only while its Service()
            // is being called.
            m_Harness.AddService([this] { m_Proxy->Service(); });
            m_Server->SetProxy(true, "127.0.0.1", m_Proxy->Port(), "");
        }
        ASSERT_EQ(m_Server->InitializeServer(4, 0, false), 0);
        if (m_Proxy != nullptr)
        {
            // The proxy learns the server's address in the same step in which it answers with the
            // relay port. A client that connected sooner would name a server the proxy does not
            // know yet, and its init would be refused.
            ASSERT_TRUE(m_Harness.Pump([&] { return m_Server->GetRelayPort() != 0; }));
        }
        for (int i = 0; i < clients; ++i)
            AddClient(mode);
    }
    NetworkManager& AddClient(int mode = NetworkView::kReliableDeltaCompressed)
    {
        // The size is read before push_back adds the entry, so the first client is "c1", the name
        // the animation test files its first states under.
        m_Clients.push_back(&Peer("c" + std::to_string(m_Clients.size() + 1), mode));
        NetworkManager& client = *m_Clients.back();
        if (m_Proxy == nullptr)
        {
            // EXPECT and not ASSERT, which needs a function that returns void.
            EXPECT_TRUE(m_Harness.ConnectAndAdmit(*m_Server, client));
        }
        else
        {
            client.SetProxy(true, "127.0.0.1", m_Proxy->Port(), "");
            // The client still names the server's own port, since the proxy compares that address
            // with the one the server registered from. The proxy's port goes into SetProxy.
            EXPECT_EQ(client.ConnectToSingleIP("127.0.0.1", m_Server->GetPort(), 0, ""), 0);
            EXPECT_TRUE(m_Harness.Pump([&] { return client.IsClient(); }));
        }
        return client;
    }
    // The manager must come from Peer(); for any other, operator[] would add a null view and the
    // dereference would fail.
    NetworkView& View(NetworkManager& manager) { return *m_Views[&manager]; }
    Transform& TransformOf(NetworkManager& manager) { return *View(manager).GetGameObject()->GetTransform(); }
    float X(NetworkManager& manager) { return TransformOf(manager).GetLocalPosition().x; }
    bool ArrivesAt(NetworkManager& manager, float x)
    {
        // Exact equality is meant: the tests count on a float crossing the wire unchanged, as
        // 3.000001f does for the late player.
        return m_Harness.Pump([&] { return X(manager) == x; });
    }
    // Gives every copy of the view an id of the client's own batches.
    void OwnByClient(NetworkManager& client)
    {
        // The client must already hold a batch of ids, so callers first wait for BatchesNeeded()
        // to reach 0. All copies have to change together, because a peer left with the old id
        // would find no view for states sent under the new one.
        const NetworkViewID id = client.AllocateViewID();
        View(*m_Server).AssignViewID(*m_Server, id);
        for (NetworkManager* other : m_Clients)
            View(*other).AssignViewID(*other, id);
    }
    int LinesContaining(const std::string& text)
    {
        int count = 0;
        // A line counts once however often it holds the text. There is one log for the fixture, so
        // the count is not split by peer.
        for (const std::string& line : m_Log.Lines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    NetworkLogCapture m_Log;
    // Declared before the harness, whose services reach it.
    TestRelayProxy* m_Proxy = nullptr;
    NetworkHarness m_Harness;
    // The class of the observed third component; null observes the transform.
    const char* m_ObservedClass = nullptr;
    // Peer() hands this to each manager it makes, so a change after Start() reaches only later
    // peers.
    int m_DebugLevel = 0;
    NetworkManager* m_Server = nullptr;
    std::vector<NetworkManager*> m_Clients;
    std::map<NetworkManager*, NetworkView*> m_Views;
};

// Rigid-body states kept per body, as a physics module would keep them.
class RecordingPhysics : public IPhysics
{
public:
    void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state) override
    {
        m_States[&body] = state;
        ++m_Sets;
    }
    bool GetRigidbodyState(Rigidbody& body, RigidbodyState& state) override
    {
        auto found = m_States.find(&body);
        // A body without a stored state gives false and leaves the caller's state as it was.
        if (found == m_States.end())
            return false;
        state = found->second;
        return true;
    }
    void* CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}

    std::map<Rigidbody*, RigidbodyState> m_States;
    // Lets a test tell a dropped state from one that wrote the same values again.
    int m_Sets = 0;
};

// Animation states kept per component; each peer may hold its own number.
class RecordingAnimations : public IAnimationStateNetworkProvider
{
public:
    // Has to be the first call for a component. The other two methods look it up with operator[],
    // which would leave an empty entry behind, and the first states would then never be taken from
    // m_Initial.
    int32_t GetNetworkedAnimationStateCount(Animation& component) override
    {
        // A component's first states come by its game object's name.
        if (m_States.count(&component) == 0)
            m_States[&component] = m_Initial[reinterpret_cast<Vantu::Component&>(component).GetGameObject()->GetName()];
        return static_cast<int32_t>(m_States[&component].size());
    }
    void GetNetworkedAnimationState(Animation& component, AnimationStateNetworkRecord* records, int32_t count) override
    {
        const std::vector<AnimationStateNetworkRecord>& states = m_States[&component];
        // Copies the smaller of the two counts. A negative count is raised to 0 first, as -1
        // turned into a size_t would be huge.
        std::copy_n(states.begin(), std::min<size_t>(states.size(), static_cast<size_t>(std::max(count, 0))), records);
    }
    void SetNetworkedAnimationState(Animation& component, const AnimationStateNetworkRecord* records,
                                    int32_t count) override
    {
        std::vector<AnimationStateNetworkRecord>& states = m_States[&component];
        // The stored list never grows or shrinks: with 3 states held, a count of 5 writes 3, and a
        // count of 2 leaves the third alone.
        std::copy_n(records, std::min<size_t>(states.size(), static_cast<size_t>(std::max(count, 0))), states.begin());
    }

    std::map<Animation*, std::vector<AnimationStateNetworkRecord>> m_States;
    std::map<std::string, std::vector<AnimationStateNetworkRecord>> m_Initial;
};

AnimationStateNetworkRecord Record(bool enabled, float weight, float time)
{
    AnimationStateNetworkRecord record{};
    record.enabled = enabled ? 1 : 0;
    record.weight = weight;
    record.time = time;
    return record;
}

// The bytes after a state message's header: a transform in full.
NetKit::BitStream FullTransformState(float x)
{
    NetKit::BitStream stream;
    // Without a StateCopy to compare against, the packer writes the full form, which the
    // unreliable mode reads. The order position, rotation, scale is part of the format.
    StatePacker packer(stream, false);
    Vector3f position(x, 0, 0);
    Quaternionf rotation(0, 0, 0, 1);
    Vector3f scale(1, 1, 1);
    packer.Serialize(position, 0);
    packer.Serialize(rotation, 0);
    packer.Serialize(scale, 0);
    // A new stream over the finished bytes, so that reading starts at the front as it does for a
    // receiver.
    return NetKit::BitStream(stream.GetData(), stream.GetNumberOfBytesUsed());
}
}  // namespace

TEST_F(NetworkState, AdmittedPlayersGetAnInitialStateThenUpdates)
{
    m_DebugLevel = 2;
    Start(1);
    ASSERT_TRUE(m_Harness.Pump([&] { return View(*m_Clients[0]).GetInitialStateReceived(); }));
    // Nothing has moved since the client joined, so the initial state is the only one sent so far.
    EXPECT_EQ(LinesContaining("Sending generic initial state update, broadcast on"), 1);
    EXPECT_EQ(LinesContaining("Sending generic state update"), 0);

    TransformOf(*m_Server).SetLocalPosition(Vector3f(3, 4, 5));
    ASSERT_TRUE(ArrivesAt(*m_Clients[0], 3.0f));
    EXPECT_EQ(TransformOf(*m_Clients[0]).GetLocalPosition().y, 4.0f);
    // The move goes out as one plain update, and the count of initial states stays at 1.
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
    // An initial state holds the server's present values, not those last broadcast: it brings
    // 3.000001f, which the first client did not get in the frames above.
    ASSERT_TRUE(ArrivesAt(late, 3.000001f));
    EXPECT_EQ(LinesContaining("Sending generic initial state update"), 1);
}

TEST_F(NetworkState, UnreliableModeSendsEveryPassAndRateZeroSendsNothing)
{
    Start(1, NetworkView::kUnreliable);
    // Raised on the server alone and only after the start, so the lines counted below are its own.
    m_Server->SetDebugLevel(2);
    TransformOf(*m_Server).SetLocalPosition(Vector3f(1, 0, 0));
    ASSERT_TRUE(ArrivesAt(*m_Clients[0], 1.0f));
    m_Harness.PumpFrames(20);
    // Unchanged, yet every pass sends it in full.
    EXPECT_GE(LinesContaining("Sending generic state update"), 2);

    m_Server->SetSendRate(0);
    // A few frames let updates already on their way arrive before the log is cleared, so that the
    // zero below covers only the time after the rate change.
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
    // Ids come in batches from the server, and OwnByClient needs one to be there.
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Clients[0]->GetAllocator().BatchesNeeded() == 0; }));
    OwnByClient(*m_Clients[0]);
    TransformOf(*m_Clients[0]).SetLocalPosition(Vector3f(9, 0, 0));
    ASSERT_TRUE(ArrivesAt(*m_Server, 9.0f));
    ASSERT_TRUE(ArrivesAt(*m_Clients[1], 9.0f));
    // The server's own copy moving is never streamed: it does not own it.
    TransformOf(*m_Server).SetLocalPosition(Vector3f(1, 0, 0));
    m_Harness.PumpFrames(30);
    EXPECT_EQ(X(*m_Clients[0]), 9.0f);
    // An echo of its own state would leave the owner at 9 as well, so only the log can show that
    // none came back.
    EXPECT_EQ(LinesContaining("owns has been received"), 0);
    EXPECT_EQ(LinesContaining("Ignoring message"), 0);
}

TEST_F(NetworkState, ModeOneWaitsForAnInitialStateAndModeTwoDoesNot)
{
    // No clients are needed: each case makes an unconnected peer and calls ApplyState directly, so
    // no initial state can slip in over the network.
    Start(0);
    struct Case
    {
        int mode;
        uint8_t message;
        // A new object stands at x = 0, so 0 means the state was ignored and 5 that it was
        // applied.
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
        // The body has to fit the mode of the view: the reliable mode expects change bits, which
        // the full form lacks.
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
    // A copy of the bytes, since the view's own buffer is what the calls below might alter.
    const std::vector<uint8_t> before(view.GetLastReceivedState().begin(), view.GetLastReceivedState().end());
    // Changed x, then the stream ends.
    for (int round = 0; round < 2; ++round)
    {
        NetKit::BitStream cut;
        // One bit and 16 more make 17 bits, at most 3 bytes once packed. A change bit and a 32-bit
        // float need 33, so the stream runs out inside x.
        cut.WriteBit(true);
        cut.WriteU16(0x4100);
        NetKit::BitStream received(cut.GetData(), cut.GetNumberOfBytesUsed());
        view.ApplyState(*m_Clients[0], received, NetworkMessageInfo(), kStateUpdateMessage);
    }
    const Vector3f position = TransformOf(*m_Clients[0]).GetLocalPosition();
    EXPECT_EQ(position.x, 2.0f);
    EXPECT_EQ(position.y, 3.0f);
    EXPECT_EQ(position.z, 4.0f);
    // The stored copy must stay whole too, because later updates leave out unchanged fields and
    // take them from it.
    EXPECT_EQ(std::vector<uint8_t>(view.GetLastReceivedState().begin(), view.GetLastReceivedState().end()), before);
    // Both rounds pass a default NetworkMessageInfo and so count as one sender; the second adds no
    // line.
    EXPECT_EQ(LinesContaining("that ended short"), 1);
}

TEST_F(NetworkState, HostileStatesAreDroppedAndThePeersStillServe)
{
    Start(2);
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Clients[1]->GetAllocator().BatchesNeeded() == 0; }));
    // The view now belongs to the second client, so the first one sends states for a view it does
    // not own.
    OwnByClient(*m_Clients[1]);
    const NetworkViewID clientView = View(*m_Server).GetViewID();
    NetworkManager& mallory = *m_Clients[0];
    const NetKit::SystemAddress server = NetworkHarness::Loopback(static_cast<unsigned short>(m_Server->GetPort()));
    // Writes the message by hand, past the client's own view code: id byte, packed view id, then a
    // full transform. Its x of 50 is used nowhere else in this test, so finding it on the server
    // would mean the state was applied.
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
        // The line shows that the server has handled the message. Without this wait the check on x
        // could pass before the message had even arrived.
        ASSERT_TRUE(m_Harness.Pump([&] { return LinesContaining(c.line) > 0; })) << c.line;
        EXPECT_NE(X(*m_Server), 50.0f);
    }
    // The owner's states still reach everybody.
    TransformOf(*m_Clients[1]).SetLocalPosition(Vector3f(8, 0, 0));
    EXPECT_TRUE(ArrivesAt(*m_Server, 8.0f));
    EXPECT_TRUE(ArrivesAt(mallory, 8.0f));
}

TEST_F(NetworkState, ATransformStateThatIsNotFiniteOrHasNoRotationIsDropped)
{
    Start(1);
    NetworkManager& client = *m_Clients[0];
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
        bool applied;
    };
    // The order matters: the first case is the one that is applied, and its x of 5 is what every
    // later case must leave in place. The others use 6 or NaN, so a value that got through would
    // show.
    const Case cases[] = {
        // A long rotation is made unit length.
        {Vector3f(5, 0, 0), Quaternionf(0, 0, 0, 2), Vector3f(1, 1, 1), true},
        {Vector3f(nan, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1), false},
        {Vector3f(6, -inf, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1), false},
        {Vector3f(6, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, inf, 1), false},
        {Vector3f(6, 0, 0), Quaternionf(0, 0, 0, 0), Vector3f(1, 1, 1), false},
        {Vector3f(6, 0, 0), Quaternionf(nan, 0, 0, 1), Vector3f(1, 1, 1), false},
        {Vector3f(6, 0, 0), Quaternionf(inf, 0, 0, 1), Vector3f(1, 1, 1), false},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        NetKit::BitStream stream;
        // A new copy for each case, so that each message is written as a first state, with nothing
        // earlier to leave fields out against.
        StateCopy copy(kMemNetwork);
        StatePacker packer(stream, &copy, nullptr, 0, false);
        Vector3f position = c.position, scale = c.scale;
        Quaternionf rotation = c.rotation;
        packer.Serialize(position, 0);
        packer.Serialize(rotation, 0);
        packer.Serialize(scale, 0);
        NetKit::BitStream bytes(stream.GetData(), stream.GetNumberOfBytesUsed());
        View(client).ApplyState(client, bytes, NetworkMessageInfo(), kStateUpdateInitialMessage);
        // Expected for each dropped state, as the log is cleared per case; the report of a state
        // that ended short comes once per sender.
        EXPECT_EQ(LinesContaining("Dropped a transform state for view ID"), c.applied ? 0 : 1) << c.position.x;
        // A dropped state leaves the last applied one.
        EXPECT_EQ(X(client), 5.0f);
        const Quaternionf applied = TransformOf(client).GetLocalRotation();
        // The first case sends a rotation of length 2, and 2 / 2 gives w = 1.
        EXPECT_FLOAT_EQ(applied.w, 1.0f);
        EXPECT_EQ(TransformOf(client).GetLocalScale(), Vector3f(1, 1, 1));
    }
}

TEST_F(NetworkState, RigidBodiesStreamThroughThePhysicsInterface)
{
    RecordingPhysics physics;
    // Declared after the recorder, so it is destroyed first and the interface is given up while
    // the recorder still exists. It also has to be in place before Start(), as the peers' passes
    // read bodies through it.
    ScopedModuleInterface<IPhysics> scoped(&physics);
    m_ObservedClass = "Rigidbody";
    Start(1);
    // The physics module's classes are not this module's to include.
    auto body = [&](NetworkManager& manager)
    { return reinterpret_cast<Rigidbody*>(static_cast<Vantu::Component*>(View(manager).GetObserved())); };
    NetworkManager& client = *m_Clients[0];
    RigidbodyState sent;
    sent.position = Vector3f(1, 2, 3);
    sent.rotation = Quaternionf(0, 0, 0, 1);
    sent.velocity = Vector3f(0, 0, 4);
    sent.angularVelocity = Vector3f(0, 1, 0);
    // Until now the recorder had no state for this body and answered false. Writing to the map
    // directly leaves m_Sets alone.
    physics.m_States[body(*m_Server)] = sent;
    ASSERT_TRUE(m_Harness.Pump([&] { return physics.m_States[body(client)].velocity.z == 4.0f; }));
    const RigidbodyState received = physics.m_States[body(client)];
    EXPECT_EQ(received.position, Vector3f(1, 2, 3));
    EXPECT_EQ(received.angularVelocity, Vector3f(0, 1, 0));
    EXPECT_EQ(received.rotation.w, 1.0f);

    // Hostile states: a rotation that cannot be made unit length or a value
    // that is not finite never reaches the physics kit; a long one is made
    // unit length.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3f position;
        Quaternionf rotation;
        bool applied;
    };
    const Case cases[] = {
        {Vector3f(5, 0, 0), Quaternionf(0, 0, 0, 2), true},
        {Vector3f(6, 0, 0), Quaternionf(0, 0, 0, 0), false},
        {Vector3f(nan, 0, 0), Quaternionf(0, 0, 0, 1), false},
        {Vector3f(7, 0, 0), Quaternionf(nan, 0, 0, 1), false},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        // The view is in mode 1: an initial state carries every change bit.
        NetKit::BitStream stream;
        StateCopy copy(kMemNetwork);
        StatePacker packer(stream, &copy, nullptr, 0, false);
        // The velocities stay as they were sent, so the position or the rotation alone decides
        // each case.
        RigidbodyState state = sent;
        state.position = c.position;
        state.rotation = c.rotation;
        packer.Serialize(state.position, 0);
        packer.Serialize(state.rotation, 0);
        packer.Serialize(state.velocity, 0);
        packer.Serialize(state.angularVelocity, 0);
        NetKit::BitStream bytes(stream.GetData(), stream.GetNumberOfBytesUsed());
        // No frames are pumped inside this loop, so any change in the count comes from the
        // ApplyState call below.
        const int sets = physics.m_Sets;
        View(client).ApplyState(client, bytes, NetworkMessageInfo(), kStateUpdateInitialMessage);
        EXPECT_EQ(physics.m_Sets, sets + (c.applied ? 1 : 0)) << c.position.x;
        EXPECT_EQ(LinesContaining("is not finite or has no rotation"), c.applied ? 0 : 1) << c.position.x;
    }
    // Still the values of the first case: x = 5, and w = 2 / 2 = 1. The three dropped states
    // changed neither.
    EXPECT_EQ(physics.m_States[body(client)].position.x, 5.0f);
    EXPECT_EQ(physics.m_States[body(client)].rotation.w, 1.0f);
}

TEST_F(NetworkState, AnimationStatesStreamThroughTheProviderAndACountMismatchReadsNoFurther)
{
    RecordingAnimations animations;
    ScopedModuleInterface<IAnimationStateNetworkProvider> scoped(&animations);
    m_ObservedClass = "Animation";
    // The provider files states by component address, so the lookup casts the observed component
    // to the same pointer type.
    auto states = [&](NetworkManager& manager) -> std::vector<AnimationStateNetworkRecord>&
    {
        return animations
            .m_States[reinterpret_cast<Animation*>(static_cast<Vantu::Component*>(View(manager).GetObserved()))];
    };
    // Filed under the labels that Peer() gives the objects. They have to be here before Start(),
    // since each component takes its first states only once.
    animations.m_Initial["server"] = {Record(true, 0.5f, 1.25f), Record(false, 0.0f, 3.0f)};
    // The client holds a third state the server does not send.
    animations.m_Initial["c1"] = {Record(false, 0, 0), Record(true, 1, 0), Record(true, 0.75f, 9.0f)};
    Start(1);
    NetworkManager& client = *m_Clients[0];
    // The client's first state began with time 0, so 1.25 can only have come from the server.
    ASSERT_TRUE(m_Harness.Pump([&] { return states(client)[0].time == 1.25f; }));
    EXPECT_EQ(states(client)[0].enabled, 1);
    EXPECT_EQ(states(client)[0].weight, 0.5f);
    EXPECT_EQ(states(client)[1].enabled, 0);
    EXPECT_EQ(states(client)[1].time, 3.0f);
    // The state past the stream takes its previous copy, which an initial
    // state does not have.
    EXPECT_EQ(states(client)[2].weight, 0.0f);
    EXPECT_EQ(states(client)[2].time, 0.0f);
    EXPECT_EQ(LinesContaining("that ended short"), 1);

    // A time within the tolerance of 0.01 stays; a larger step goes out.
    states(*m_Server)[0].time = 1.255f;
    // The step from 1.25 to 1.255 is 0.005, half the tolerance. The next one, to 1.5, is 0.25 and
    // has to go out.
    m_Harness.PumpFrames(20);
    EXPECT_EQ(states(client)[0].time, 1.25f);
    states(*m_Server)[0].time = 1.5f;
    states(*m_Server)[1].enabled = 1;
    ASSERT_TRUE(m_Harness.Pump([&] { return states(client)[0].time == 1.5f; }));
    EXPECT_EQ(states(client)[1].enabled, 1);
    EXPECT_EQ(states(client)[2].time, 0.0f);
    // Later updates carry two states for the client's three as well, yet the count stays at 1: the
    // report is made once per sender.
    EXPECT_EQ(LinesContaining("that ended short"), 1);
}

TEST_F(NetworkState, StatesTravelBothWaysThroughTheRelayProxy)
{
    TestRelayProxy proxy;
    // Start() reads this pointer, so it is set first. The proxy lives only as long as the test
    // body, and the harness must not be pumped after that.
    m_Proxy = &proxy;
    m_DebugLevel = 2;
    Start(1);
    NetworkManager& client = *m_Clients[0];
    // The size is tested first, so [0] is read only when there is a player.
    ASSERT_TRUE(m_Server->GetPlayers().size() == 1 && m_Server->GetPlayers()[0].throughProxy);

    TransformOf(*m_Server).SetLocalPosition(Vector3f(3, 0, 0));
    ASSERT_TRUE(ArrivesAt(client, 3.0f));
    EXPECT_GE(LinesContaining("Sending initial state relay message through proxy, destination is"), 1);
    EXPECT_GE(LinesContaining("Sending state update relay message through proxy, destination is"), 1);

    // A relayed state for a view the client does not own is a forgery too.
    NetKit::BitStream forged;
    // The proxy takes off this first byte and puts the client's address in its place. What the
    // server unwraps is an initial state for scene view 7, which is the server's own.
    forged.WriteU8(kProxyToServerMessage);
    forged.WriteU8(kStateUpdateInitialMessage);
    View(client).GetViewID().Pack(forged);
    const NetKit::BitStream full = FullTransformState(50.0f);
    forged.WriteBytes(full.GetData(), full.GetNumberOfBytesUsed());
    ASSERT_TRUE(client.GetPeer().Send(&forged, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0,
                                      NetworkHarness::Loopback(proxy.Port()), false));
    ASSERT_TRUE(m_Harness.Pump([&] { return LinesContaining("from player 1, which does not own it") > 0; }));
    // The server's copy stays where the server put it, not at the 50 in the message.
    EXPECT_EQ(X(*m_Server), 3.0f);

    // The client's own view streams to the server framed for the proxy.
    ASSERT_TRUE(m_Harness.Pump([&] { return client.GetAllocator().BatchesNeeded() == 0; }));
    // From here the client owns the view, so the same path that was refused above now has to carry
    // its state.
    OwnByClient(client);
    TransformOf(client).SetLocalPosition(Vector3f(6, 0, 0));
    ASSERT_TRUE(ArrivesAt(*m_Server, 6.0f));
    EXPECT_GE(LinesContaining("State update from client"), 1);
    // The log was not cleared in this test, so this covers the sends of both directions.
    EXPECT_EQ(LinesContaining("Failed to send"), 0);
}
