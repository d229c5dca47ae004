/*
 * Checks that objects instantiated or destroyed over the network come out the same on a server and
 * its clients, all living in one process. Each peer registers its own crate prefab under the same
 * asset GUID, so a call from one peer finds the matching copy on another. Tests use Instantiate or
 * write a raw call with InstantiateCall, pump until the view counts agree, and then compare ids
 * and owners. A crate carries two views, so the counts move in steps of two. Start must run first,
 * because it creates the server that later clients join.
 */
#include <gtest/gtest.h>

#include <algorithm>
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

// Every peer has its own copy of the prefab asset: a crate with a view and a
// lid child with a second view.
class NetworkInstantiate : public testing::Test
{
protected:
    // The notifier is static and so shared by the managers of the whole process; TearDown puts the
    // regular one back for tests that follow.
    void SetUp() override { NetworkManager::SetInstantiateNotifier(nullptr); }
    void TearDown() override
    {
        // One object at a time from the current list: destroying a crate
        // takes its lid's view with it.
        for (NetworkManager* manager : m_Peers)
            for (size_t pass = manager->GetAllViews().size(); pass > 0; --pass)
            {
                // The list is read again in each pass because a destroy changes it. The number of
                // passes is fixed beforehand, so the loop ends even if a destroy removes nothing.
                // With two crates there are 4 views; two destroys can empty the list and the third
                // pass then breaks out.
                const std::vector<NetworkView*>& views = manager->GetAllViews();
                // Destruction goes by id, so a view is chosen only if looking up its id leads back
                // to that same view. Otherwise a shared or unassigned id could hit a different
                // object or none.
                auto listed =
                    std::find_if(views.begin(), views.end(),
                                 [&](NetworkView* view) { return manager->FindView(view->GetViewID()) == view; });
                if (listed == views.end())
                    break;
                manager->DestroyNetworkObject((*listed)->GetViewID());
            }
        for (auto& [manager, prefab] : m_Prefabs)
            DestroyObjectHighLevel(prefab);
        NetworkManager::SetInstantiateNotifier(&SendOnNetworkInstantiate);
    }
    // Builds a manager with its own crate and lid. The GUID words set here, 0xC0FFEE first and 7
    // last, are the ones InstantiateCall writes by default, so both must be changed together.
    NetworkManager& Peer()
    {
        NetworkManager& manager = m_Harness.MakeManager();
        Vantu::GameObject* crate = CreateGameObject("Crate", "Transform", "NetworkView", nullptr);
        Vantu::GameObject* lid = CreateGameObject("Lid", "Transform", "NetworkView", nullptr);
        lid->GetTransform()->SetParent(crate->GetTransform());
        NetworkAssetGUID guid;
        guid.data[0] = 0xC0FFEE;
        guid.data[3] = 7;
        manager.GetAssetToPrefab()[guid] = crate;
        manager.OnAfterLoad(0);
        m_Prefabs[&manager] = crate;
        m_Peers.push_back(&manager);
        return manager;
    }
    // A failed assertion in here leaves only this helper, not the test that called it.
    void Start(int clients)
    {
        m_Server = &Peer();
        ASSERT_EQ(m_Server->InitializeServer(4, 0, false), 0);
        for (int i = 0; i < clients; ++i)
            AddClient();
    }
    // Returns a reference, so it has to use EXPECT: the ASSERT macros need a function returning
    // void. A failed admission therefore lets the test run on.
    NetworkManager& AddClient()
    {
        m_Clients.push_back(&Peer());
        EXPECT_TRUE(m_Harness.ConnectAndAdmit(*m_Server, *m_Clients.back()));
        // Being admitted is not enough: the client must also hold its full stock of id batches, so
        // that an object made right afterwards gets assigned ids.
        EXPECT_TRUE(m_Harness.Pump([&] { return m_Clients.back()->GetAllocator().BatchesNeeded() == 0; }));
        return *m_Clients.back();
    }
    Vantu::GameObject& Prefab(NetworkManager& manager) { return *m_Prefabs[&manager]; }
    // The ids of the views a manager holds, in list order.
    static Strings Views(NetworkManager& manager)
    {
        Strings ids;
        // The object name is added to each id, so a crate and a lid with swapped ids would not
        // compare as equal.
        for (NetworkView* view : manager.GetAllViews())
            ids.push_back(view->GetViewID().ToString() + " " + view->GetGameObject()->GetName());
        return ids;
    }
    // Waits until each peer, the server included, holds exactly this many views, and gives false
    // if that does not happen while pumping. It passes at once when the counts already match, so
    // it proves something only after a step that changes them.
    bool AllHave(size_t count)
    {
        return m_Harness.Pump(
            [&]
            {
                for (NetworkManager* manager : m_Peers)
                    if (manager->GetAllViews().size() != count)
                        return false;
                return true;
            });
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
    NetworkManager* m_Server = nullptr;
    std::vector<NetworkManager*> m_Clients;
    // Holds the server first and then the clients in joining order, while m_Clients leaves the
    // server out. These are plain pointers to managers made by the harness.
    std::vector<NetworkManager*> m_Peers;
    std::map<NetworkManager*, Vantu::GameObject*> m_Prefabs;
};

// A raw instantiation call as a hostile client would write it.
NetKit::BitStream InstantiateCall(const std::vector<NetworkViewID>& ids, int32_t count, uint32_t guidWord = 0xC0FFEE)
{
    // The write order is the wire layout: group, four GUID words, one byte, position, rotation,
    // count, ids. The count is written as given and not taken from the list, so a call can claim
    // 1000 ids and carry none.
    NetKit::BitStream stream;
    StatePacker packer(stream, false);
    int32_t group = 0;
    packer.Serialize(group);
    // Only the first word varies; passing 0xBAD gives a GUID that no peer has registered.
    int32_t words[4] = {static_cast<int32_t>(guidWord), 0, 0, 7};
    for (int32_t& word : words)
        packer.Serialize(word);
    uint8_t whole = 255;
    packer.Serialize(whole);
    Vector3f position(0, 0, 0);
    Quaternionf rotation(0, 0, 0, 1);
    packer.Serialize(position, 0);
    packer.Serialize(rotation, 0);
    packer.Serialize(count);
    for (NetworkViewID id : ids)
        packer.Serialize(id);
    return stream;
}
}  // namespace

TEST_F(NetworkInstantiate, AClientsObjectAppearsEverywhereAndIsReplayedToLatePlayers)
{
    Start(2);
    NetworkManager& owner = *m_Clients[0];
    Object* made = owner.Instantiate(Prefab(owner), Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), 0);
    ASSERT_NE(made, nullptr);
    Vantu::GameObject& clone = static_cast<Vantu::GameObject&>(*made);
    EXPECT_STREQ(clone.GetName(), "Crate(Clone)");
    EXPECT_EQ(clone.GetTransform()->GetPosition().y, 2.0f);
    ASSERT_EQ(owner.GetAllViews().size(), 2u);
    const Strings ids = Views(owner);
    EXPECT_TRUE(owner.IsMine(owner.GetAllViews()[0]->GetViewID()));
    // Nothing has been pumped since Instantiate, so the server cannot know the object yet. It
    // answers from the id batches it gave to player 1.
    EXPECT_EQ(m_Server->GetOwner(owner.GetAllViews()[1]->GetViewID()), 1);
    ASSERT_TRUE(AllHave(2));
    EXPECT_EQ(Views(*m_Server), ids);
    EXPECT_EQ(Views(*m_Clients[1]), ids);
    // One call is buffered for the whole crate, not one for each view, and this is what a late
    // player gets replayed.
    ASSERT_EQ(m_Server->GetBufferedRPCs().size(), 1u);
    EXPECT_EQ(m_Server->GetBufferedRPCs()[0].player, 1);

    NetworkManager& late = AddClient();
    ASSERT_TRUE(AllHave(2));
    EXPECT_EQ(Views(late), ids);

    // Destroyed by its owner: gone everywhere, the buffered call stays.
    owner.DestroyNetworkObject(owner.GetAllViews()[0]->GetViewID());
    ASSERT_TRUE(AllHave(0));
    EXPECT_EQ(m_Server->GetBufferedRPCs().size(), 1u);
    // The prefix "AllocatedID: " is 13 characters long, so an entry such as "AllocatedID: 50
    // Crate(Clone)" yields "50". A count of 0 shows that no peer was told to destroy a view it had
    // already removed.
    EXPECT_EQ(m_Log.Count("error: Couldn't perform remote Network.Destroy because the network view 'AllocatedID: " +
                          ids[0].substr(13, ids[0].find(' ', 13) - 13) + "' could not be located."),
              0);
}

TEST_F(NetworkInstantiate, AComponentIsClonedByItsIndexAndTheHookHearsItsInfo)
{
    // The hook below is a lambda without captures and can reach this list only because it is
    // static. It therefore outlives the test body and is cleared before use.
    static std::vector<std::string> heard;
    heard.clear();
    Start(1);
    // The hook's info, as a script's OnNetworkInstantiate would see it.
    NetworkManager::SetInstantiateNotifier(
        [](ScriptBehaviour&, const NetworkMessageInfo& info)
        { heard.push_back(std::to_string(info.sender) + " " + info.viewID.ToString()); });
    // Index 1 is the view because CreateGameObject was given the transform first. Instantiate
    // clones the whole crate and returns the component at that place in the clone.
    Vantu::Component& view = Prefab(*m_Server).GetComponentAtIndex(1);
    Object* made = m_Server->Instantiate(view, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsDerivedFromClassID(ClassID(NetworkView)));
    ASSERT_TRUE(AllHave(2));
    EXPECT_EQ(Views(*m_Clients[0]), Views(*m_Server));
    // No scripts on the crate: the hook is not called.
    EXPECT_TRUE(heard.empty());

    // A call naming fewer ids than the prefab has views still makes the
    // clone; the view past the end keeps its cloned id.
    NetKit::BitStream one = InstantiateCall({NetworkViewID::AllocatedID(1)}, 1);
    NetKit::BitStream read(one.GetData(), one.GetNumberOfBytesUsed());
    // Handing the payload to the server directly skips the network, so no client hears of this
    // clone.
    Object* partial = m_Server->InstantiateFromPayload(read, NetworkHarness::Loopback(1), 0);
    EXPECT_NE(partial, nullptr);
    EXPECT_EQ(
        m_Log.Count("error: Network.Instantiate received non-matching number of view id's as contained in prefab"), 1);
    // Two views from the first crate plus both views of the partial clone.
    EXPECT_EQ(m_Server->GetAllViews().size(), 4u);

    // Unlisted objects are refused.
    Vantu::GameObject* stray = CreateGameObject("Stray", "Transform", nullptr);
    EXPECT_EQ(m_Server->Instantiate(*stray, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0), nullptr);
    EXPECT_EQ(m_Log.Count("error: The object Stray must be a prefab in the project view."), 1);
    // The fixture knows only the prefabs and the networked views, so this object has to be freed
    // here.
    DestroyObjectHighLevel(stray);
}

TEST_F(NetworkInstantiate, DestroyPlayerObjectsRemovesOnlyThatPlayersObjects)
{
    Start(2);
    m_Server->Instantiate(Prefab(*m_Server), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0);
    m_Clients[0]->Instantiate(Prefab(*m_Clients[0]), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0);
    m_Clients[1]->Instantiate(Prefab(*m_Clients[1]), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0);
    // Three owners with one crate each, two views per crate.
    ASSERT_TRUE(AllHave(6));

    m_Clients[0]->DestroyPlayerObjects(2);
    EXPECT_EQ(m_Log.Count("error: A client can only destroy his own player objects, 2 is a remote player"), 1);
    // Nothing is expected to happen, so there is no condition to wait for; the frames give a
    // wrongly sent destroy time to show.
    m_Harness.PumpFrames(10);
    EXPECT_EQ(m_Clients[0]->GetAllViews().size(), 6u);

    // Unlike a client, the server may remove another player's objects: 6 views less the 2 of
    // player 2 leave 4.
    m_Server->DestroyPlayerObjects(2);
    ASSERT_TRUE(AllHave(4));
    for (NetworkView* view : m_Server->GetAllViews())
        EXPECT_NE(m_Server->GetOwner(view->GetViewID()), 2);
    // Player 1 removes its own crate, which leaves only the server's two views.
    m_Clients[0]->DestroyPlayerObjects(1);
    ASSERT_TRUE(AllHave(2));
    m_Log.Clear();
    m_Server->SetDebugLevel(1);
    // Player 3 never joined. Finding nothing to delete is reported as a log line, not as an error.
    m_Server->DestroyPlayerObjects(3);
    EXPECT_EQ(m_Log.Count("log: No objects for the given player ID were deleted 3"), 1);
}

TEST_F(NetworkInstantiate, HostileCallsAreRefusedAndThePeersStillServe)
{
    Start(2);
    // Ids the server holds for client 2, and a view of the server's own.
    const NetworkViewID foreign = m_Clients[1]->AllocateViewID();
    m_Server->Instantiate(Prefab(*m_Server), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0);
    ASSERT_TRUE(AllHave(2));
    const NetworkViewID serverView = m_Server->GetAllViews()[0]->GetViewID();
    // This client sends through its peer, past its own manager, so no check on the sending side
    // can stop the calls and the server has to judge them.
    NetworkManager& mallory = *m_Clients[0];
    const NetKit::SystemAddress server = NetworkHarness::Loopback(static_cast<unsigned short>(m_Server->GetPort()));
    NetKit::BitStream destroy;
    serverView.Pack(destroy);
    NetKit::BitStream shortDestroy;
    // A single byte ends before a whole view id could be read.
    shortDestroy.WriteU8(0x01);
    struct Case
    {
        const char* call;
        NetKit::BitStream payload;
        std::string line;
    };
    const Case cases[] = {
        {"__RPCNetworkInstantiate", InstantiateCall({foreign, foreign}, 2), "is not one of its own"},
        {"__RPCNetworkInstantiate", InstantiateCall({serverView, serverView}, 2), "is not one of its own"},
        {"__RPCNetworkInstantiate", InstantiateCall({}, 0x7FFFFFFF), "view ID count 2147483647 does not fit"},
        {"__RPCNetworkInstantiate", InstantiateCall({}, 1000), "view ID count 1000 does not fit"},
        {"__RPCNetworkInstantiate", InstantiateCall({}, -1), "view ID count -1 does not fit"},
        {"__RPCNetworkInstantiate", NetKit::BitStream(std::vector<uint8_t>{0, 0, 0}.data(), 3), "cut short"},
        {"__RPCNetworkInstantiate", InstantiateCall({}, 0, 0xBAD), "asset couldn't be found in the project"},
        {"__RPCNetworkDestroy", std::move(destroy), "it does not own the view"},
        {"__RPCNetworkDestroy", std::move(shortDestroy), "Dropped a malformed Network.Destroy"},
    };
    for (const Case& c : cases)
    {
        // The wait below looks for a line of this case, so earlier refusals must be gone.
        m_Log.Clear();
        ASSERT_TRUE(mallory.GetPeer().RPC(c.call, &c.payload, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0,
                                          server, false, nullptr));
        ASSERT_TRUE(m_Harness.Pump([&] { return LinesContaining(c.line) > 0; })) << c.line;
        // The refusal is already logged; the extra frames would let a call that was relayed in
        // spite of it reach the other client before the counts are checked.
        m_Harness.PumpFrames(5);
        EXPECT_EQ(m_Server->GetAllViews().size(), 2u) << c.line;
        EXPECT_EQ(m_Clients[1]->GetAllViews().size(), 2u) << c.line;
    }
    // Refused calls were neither relayed nor buffered; the one naming an
    // unknown asset was whole, so it went on as sent.
    EXPECT_EQ(m_Server->GetBufferedRPCs().size(), 2u);
    // A call with unassigned ids is the dry-allocator case: accepted.
    m_Log.Clear();
    // Unassigned ids belong to nobody, so the ownership check does not refuse them. The buffer
    // grows from 2 to 3 calls and the view count from 2 to 4.
    NetKit::BitStream dry = InstantiateCall({NetworkViewID(), NetworkViewID()}, 2);
    ASSERT_TRUE(mallory.GetPeer().RPC("__RPCNetworkInstantiate", &dry, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED,
                                      0, server, false, nullptr));
    EXPECT_TRUE(m_Harness.Pump([&] { return m_Server->GetBufferedRPCs().size() == 3u; }));
    EXPECT_TRUE(m_Harness.Pump([&] { return m_Clients[1]->GetAllViews().size() == 4u; }));
    EXPECT_EQ(m_Server->GetAllViews().size(), 4u);
    // The server still serves: its own object still goes to everybody.
    m_Server->DestroyNetworkObject(serverView);
    EXPECT_TRUE(m_Harness.Pump([&] { return m_Clients[1]->FindView(serverView) == nullptr; }));
}
