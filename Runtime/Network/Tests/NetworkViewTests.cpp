#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// A manager in the table slot, as the views find it, and views without a
// game object.
class NetworkViews : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetManagerFromTable(kNetworkManagerSlot);
        SetManagerSlot(kNetworkManagerSlot, &m_Manager);
    }
    void TearDown() override
    {
        for (NetworkView* view : m_Views)
            DestroySingleObject(view);
        SetManagerSlot(kNetworkManagerSlot, m_Previous);
    }
    NetworkView& MakeView()
    {
        m_Views.push_back(MakeLiveObject<NetworkView>());
        return *m_Views.back();
    }

    NetworkLogCapture m_Log;
    NetworkHarness m_Harness;
    NetworkManager& m_Manager = m_Harness.MakeManager();
    Object* m_Previous = nullptr;
    std::vector<NetworkView*> m_Views;
};

TEST_F(NetworkViews, ANewViewSynchronisesReliablyInGroupZeroAndRefusesGroup32)
{
    NetworkView& view = MakeView();
    EXPECT_EQ(view.GetStateSynchronization(), NetworkView::kReliableDeltaCompressed);
    EXPECT_EQ(view.GetGroup(), 0);
    EXPECT_EQ(view.GetViewID(), NetworkViewID::GetUnassigned());
    EXPECT_EQ(view.GetOwnerAddress().binaryAddress, 0u);
    EXPECT_FALSE(view.GetInitialStateReceived());

    view.SetGroup(31);
    EXPECT_EQ(view.GetGroup(), 31);
    for (unsigned group : {32u, 35u, 0xFFFFFFFFu})
        view.SetGroup(group);
    EXPECT_EQ(view.GetGroup(), 31);
    EXPECT_EQ(m_Log.Count("error: Groups must be between 0 and 31."), 3);
}

TEST_F(NetworkViews, ScopeAndInitialStateBitsGrowOnDemand)
{
    m_Manager.SetDebugLevel(1);
    NetworkView& view = MakeView();
    EXPECT_TRUE(view.IsInScope(5));
    EXPECT_TRUE(view.IsInScope(5));
    view.SetScope(5, false);
    EXPECT_FALSE(view.IsInScope(5));
    EXPECT_FALSE(view.IsInScope(4));
    view.SetScope(9, true);
    EXPECT_TRUE(view.IsInScope(9));
    EXPECT_FALSE(view.IsInScope(8));
    EXPECT_EQ(m_Log.Lines(), (std::vector<std::string>{"log: Scope index 5 is now out of scope for AllocatedID: 0",
                                                       "log: New scope index 9 is now in scope for AllocatedID: 0"}));

    view.SetInitialStateSent(3, false);
    EXPECT_FALSE(view.GetInitialStateSent(3));
    view.SetInitialStateSent(3, true);
    EXPECT_TRUE(view.GetInitialStateSent(3));
    EXPECT_FALSE(view.GetInitialStateSent(2));
    m_Log.Clear();
    view.SetInitialStateSent(2, true);
    EXPECT_EQ(m_Log.Lines(), std::vector<std::string>{"log: Initial state being sent to index 2"});
    view.ResetNetworkState();
    EXPECT_FALSE(view.GetInitialStateSent(3));
    EXPECT_TRUE(view.IsInScope(9));
}

TEST_F(NetworkViews, AScopeIndexGivenToAPlayerPutsEveryViewInScopeAndOwesItTheInitialState)
{
    ASSERT_EQ(m_Manager.InitializeServer(2, 0, false), 0);
    NetworkView& before = MakeView();
    m_Manager.AddToAllViews(before);
    NetworkManager& first = m_Harness.MakeManager();
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(m_Manager, first));
    EXPECT_TRUE(before.IsInScope(0));
    EXPECT_FALSE(before.GetInitialStateSent(0));
    before.SetInitialStateSent(0, true);
    before.SetScope(0, false);

    // The next player takes the freed index: in scope again, and owed a
    // full initial state.
    first.Disconnect(0, true);
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Manager.GetPlayers().empty(); }));
    NetworkManager& second = m_Harness.MakeManager();
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(m_Manager, second));
    EXPECT_EQ(m_Manager.GetPlayers()[0].scopeIndex, 0);
    EXPECT_TRUE(before.IsInScope(0));
    EXPECT_FALSE(before.GetInitialStateSent(0));
    EXPECT_EQ(m_Manager.AllocateScopeIndex(), 1);
    EXPECT_TRUE(before.IsInScope(1));
    EXPECT_EQ(m_Manager.GetScopeIndexCount(), 2u);

    // An id handed out later takes the manager's scope count, all in scope,
    // and keeps the bits it had.
    NetworkView& later = MakeView();
    later.SetScope(0, false);
    later.SetViewID(NetworkViewID::AllocatedID(70));
    EXPECT_FALSE(later.IsInScope(0));
    EXPECT_TRUE(later.IsInScope(1));
    EXPECT_EQ(later.GetViewID(), NetworkViewID::AllocatedID(70));
    // Batch 1 belongs to the first player, who is gone: nobody's address.
    EXPECT_TRUE(later.GetOwnerAddress().IsUnassigned());
}

TEST_F(NetworkViews, EnabledViewsAreFoundByIDAndDestroyedOnesLeaveEveryList)
{
    NetworkView& view = MakeView();
    view.SetViewID(NetworkViewID::SceneID(4));
    m_Manager.AddToAllViews(view);
    EXPECT_EQ(m_Manager.FindView(NetworkViewID::SceneID(4)), nullptr);
    view.AddToManager();
    EXPECT_EQ(m_Manager.FindView(NetworkViewID::SceneID(4)), &view);
    EXPECT_EQ(m_Manager.FindView(NetworkViewID::AllocatedID(4)), nullptr);
    view.RemoveFromManager();
    EXPECT_EQ(m_Manager.FindView(NetworkViewID::SceneID(4)), nullptr);
    view.AddToManager();

    DestroySingleObject(&view);
    m_Views.clear();
    EXPECT_TRUE(m_Manager.GetAllViews().empty());
    EXPECT_EQ(m_Manager.FindView(NetworkViewID::SceneID(4)), nullptr);
}

TEST_F(NetworkViews, AViewLeavesTheManagersThatListItWhicheverOneTheSlotNames)
{
    // The second manager lists the view; the slot names another by the time
    // the view goes (as when a level's objects outlive a manager's turn).
    NetworkManager& other = m_Harness.MakeManager();
    NetworkView& view = MakeView();
    view.SetViewID(NetworkViewID::SceneID(6));
    other.AddToAllViews(view);
    other.AddView(view, true);
    // Another manager's removal leaves the lists of this one alone.
    m_Manager.RemoveView(view);
    m_Manager.RemoveFromAllViews(view);
    EXPECT_EQ(other.FindView(NetworkViewID::SceneID(6)), &view);
    ASSERT_EQ(other.GetAllViews().size(), 1u);

    // Joining a manager takes the view off the one that listed it before.
    m_Manager.AddView(view, false);
    EXPECT_EQ(other.FindView(NetworkViewID::SceneID(6)), nullptr);
    EXPECT_EQ(m_Manager.FindView(NetworkViewID::SceneID(6)), &view);
    other.AddView(view, true);
    EXPECT_EQ(m_Manager.FindView(NetworkViewID::SceneID(6)), nullptr);
    // A change of synchronisation keeps it with the manager that lists it.
    view.SetStateSynchronization(NetworkView::kNoStateSynch);
    EXPECT_EQ(other.FindView(NetworkViewID::SceneID(6)), &view);
    EXPECT_EQ(m_Manager.FindView(NetworkViewID::SceneID(6)), nullptr);

    DestroySingleObject(&view);
    m_Views.clear();
    EXPECT_EQ(other.FindView(NetworkViewID::SceneID(6)), nullptr);
    EXPECT_TRUE(other.GetAllViews().empty());
}

TEST_F(NetworkViews, ADisconnectForgetsTheInitialStateAndTheOwner)
{
    ASSERT_EQ(m_Manager.InitializeServer(1, 0, false), 0);
    NetworkView& view = MakeView();
    m_Manager.AddToAllViews(view);
    // Batch 0 is the server's own: its address owns the view.
    view.SetViewID(NetworkViewID::AllocatedID(3));
    EXPECT_EQ(view.GetOwnerAddress().port, m_Manager.GetPort());
    view.SetInitialStateSent(0, true);
    m_Manager.Disconnect(0, true);
    EXPECT_FALSE(view.GetInitialStateSent(0));
    EXPECT_EQ(view.GetOwnerAddress().binaryAddress, 0u);
}

TEST_F(NetworkViews, TheStoredFormKeepsSynchronisationObservedAndTheIDWithoutItsPrefix)
{
    NetworkView& written = MakeView();
    NetworkViewID id = NetworkViewID::SceneID(0x01020304);
    id.SetLevelPrefix(9);
    written.SetViewID(id);
    std::vector<uint8_t> bytes = SerializeWrite(written);
    // The behaviour's own fields first, then synchronisation (4 bytes), the
    // observed pointer (4 + 8) and the id (4 + 4).
    const std::vector<uint8_t> base =
        SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { written.Behaviour::Transfer(transfer); });
    ASSERT_EQ(bytes.size(), base.size() + 4 + 12 + 8);
    EXPECT_TRUE(std::equal(base.begin(), base.end(), bytes.begin()));
    // The id's two fields close the record: m_ID, then m_Type.
    const uint8_t tail[] = {4, 3, 2, 1, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 8, tail, 8), 0);

    NetworkView& read = MakeView();
    SerializeRead<StreamReadTransfer>(read, bytes);
    EXPECT_EQ(read.GetViewID(), NetworkViewID::SceneID(0x01020304));
    EXPECT_EQ(read.GetStateSynchronization(), NetworkView::kReliableDeltaCompressed);
}
TEST_F(NetworkViews, ResetObservesTheTransformAndLoadingFixesSceneIDsAndTakesTheLevelPrefix)
{
    const bool wasPlaying = IsRuntimePlaying();
    // Scene ids are checked only outside play.
    SetIsRuntimePlaying(false);
    m_Manager.SetDebugLevel(1);
    m_Manager.SetLevelPrefix(3);
    {
        TestScene scene;
        Vantu::GameObject& lamp = scene.MakeGameObject("Lamp");
        lamp.SetActive(true);
        NetworkView& fresh = scene.Add<NetworkView>(lamp);
        fresh.Reset();
        EXPECT_EQ(fresh.GetObserved().GetInstanceID(), lamp.GetTransform()->GetInstanceID());

        m_Log.Clear();
        fresh.OnAfterLoad(1);
        EXPECT_EQ(fresh.GetViewID().ToString(), "SceneID: 1 Level Prefix: 3");
        fresh.AddToManager();
        NetworkView& allocated = scene.Add<NetworkView>(lamp);
        allocated.SetViewID(NetworkViewID::AllocatedID(5));
        allocated.OnAfterLoad(1);
        EXPECT_EQ(allocated.GetViewID().ToString(), "SceneID: 2 Level Prefix: 3");
        allocated.AddToManager();
        NetworkView& twin = scene.Add<NetworkView>(lamp);
        twin.SetViewID(fresh.GetViewID());
        twin.OnAfterLoad(1);
        EXPECT_EQ(twin.GetViewID().ToString(), "SceneID: 3 Level Prefix: 3");
        // Joining the active lamp wakes each view once already: the first two
        // came without an id.
        EXPECT_EQ(m_Log.Count("log: Allocating scene view ID to new object"), 2);
        EXPECT_EQ(m_Log.Count("log: Fixing invalid scene view ID AllocatedID: 5"), 1);
        EXPECT_EQ(m_Log.Count("log: Fixing invalid scene view ID SceneID: 1 Level Prefix: 3"), 1);

        // An instantiated copy wakes with mode 4 and keeps the prefix it has.
        NetworkView& copy = scene.Add<NetworkView>(lamp);
        NetworkViewID given = NetworkViewID::SceneID(9);
        given.SetLevelPrefix(1);
        copy.SetViewID(given);
        copy.OnAfterLoad(4);
        EXPECT_EQ(copy.GetViewID().ToString(), "SceneID: 9 Level Prefix: 1");
        EXPECT_EQ(m_Manager.GetAllViews().size(), 4u);
    }
    EXPECT_TRUE(m_Manager.GetAllViews().empty());
    SetIsRuntimePlaying(wasPlaying);
}
}  // namespace
