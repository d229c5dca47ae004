// Network instantiation of a prefab with four views on a server and three
// clients, against cloning it on each peer plus a raw kit send of the call to
// each client (and, as a lower bound, to one client only).
#include <benchmark/benchmark.h>

#include <set>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/CloneObject.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"

namespace
{
const int kClients = 3;

void IgnoreScripts(NetworkManager&, const MessageIdentifier&, const int*) {}

int g_Arrived = 0;
void CountArrival(NetKit::RPCParameters*)
{
    ++g_Arrived;
}

// A server with three admitted clients, each holding the same prefab asset.
struct Session
{
    std::vector<NetworkManager*> peers;
    std::vector<Vantu::GameObject*> prefabs;
    bool ok = true;

    Session()
    {
        EnsureEngineClassesInitialized();
        for (int i = 0; i <= kClients; ++i)
        {
            NetworkManager* manager = MakeLiveObject<NetworkManager>();
            manager->SetScriptNotifier(&IgnoreScripts);
            Vantu::GameObject* prefab = CreateGameObject("Crate", "Transform", "NetworkView", "NetworkView",
                                                         "NetworkView", "NetworkView", nullptr);
            NetworkAssetGUID guid;
            guid.data[0] = 42;
            manager->GetAssetToPrefab()[guid] = prefab;
            manager->OnAfterLoad(0);
            peers.push_back(manager);
            prefabs.push_back(prefab);
        }
        peers[0]->InitializeServer(kClients, 0, false);
        for (int i = 1; i <= kClients; ++i)
        {
            peers[size_t(i)]->ConnectToSingleIP("127.0.0.1", peers[0]->GetPort(), 0, "");
            ok = ok && Pump([&] { return peers[size_t(i)]->IsClient(); });
        }
    }
    ~Session()
    {
        for (NetworkManager* manager : peers)
            DestroySingleObject(manager);
        for (Vantu::GameObject* prefab : prefabs)
            DestroyObjectHighLevel(prefab);
    }
    template <class Done>
    bool Pump(Done done)
    {
        for (int frame = 0; frame < 200000; ++frame)
        {
            for (NetworkManager* manager : peers)
                manager->NetworkUpdate();
            if (done())
                return true;
        }
        return false;
    }
    // Takes every instantiated copy out of its session and destroys it, and
    // empties the server's buffer.
    void Clear()
    {
        peers[0]->RemoveRPCs(kNoPlayerIndex, NetworkViewID::GetUnassigned(), ~0u);
        for (NetworkManager* manager : peers)
        {
            std::set<Vantu::GameObject*> roots;
            const std::vector<NetworkView*> views = manager->GetAllViews();
            for (NetworkView* view : views)
            {
                roots.insert(view->GetGameObject());
                manager->RemoveView(*view);
                manager->RemoveFromAllViews(*view);
            }
            for (Vantu::GameObject* root : roots)
                DestroyObjectHighLevel(root);
        }
    }
};

void NetworkInstantiate_Ours(benchmark::State& state)
{
    Session session;
    if (!session.ok)
    {
        state.SkipWithError("the clients were not admitted");
        return;
    }
    bool checked = false;
    for (auto _ : state)
    {
        session.peers[0]->Instantiate(*session.prefabs[0], Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), 0);
        const bool arrived = session.Pump(
            [&]
            {
                for (NetworkManager* manager : session.peers)
                    if (manager->GetAllViews().size() != 4)
                        return false;
                return true;
            });
        state.PauseTiming();
        if (!checked && !arrived)
        {
            state.SkipWithError("the copies did not arrive");
            break;
        }
        checked = true;
        session.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(NetworkInstantiate_Ours)->Unit(benchmark::kMicrosecond);

// Clones the prefab on each peer and sends the call's bytes as one raw kit
// call to `receivers` clients, until each has it.
void CloneAndSendRaw(benchmark::State& state, int receivers)
{
    Session session;
    if (!session.ok)
    {
        state.SkipWithError("the clients were not admitted");
        return;
    }
    // The call's bytes: group, GUID, index, place, rotation, four ids.
    NetKit::BitStream payload;
    for (int i = 0; i < 14; ++i)
        payload.WriteU32(uint32_t(i));
    for (int i = 0; i < 4; ++i)
        payload.WriteU16(uint16_t(i));
    std::vector<NetKit::SystemAddress> targets;
    for (int i = 1; i <= receivers; ++i)
    {
        session.peers[size_t(i)]->GetPeer().RegisterAsRemoteProcedureCall("Arrive", &CountArrival);
        targets.push_back(session.peers[0]->GetSystemAddressOfPlayer(i));
    }
    std::vector<Object*> clones;
    bool checked = false;
    for (auto _ : state)
    {
        g_Arrived = 0;
        for (Vantu::GameObject* prefab : session.prefabs)
            clones.push_back(Instantiate(*prefab, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1)));
        for (const NetKit::SystemAddress& target : targets)
            session.peers[0]->GetPeer().RPC("Arrive", &payload, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0,
                                            target, false, nullptr);
        const bool arrived = session.Pump([&] { return g_Arrived >= receivers; });
        state.PauseTiming();
        if (!checked && (!arrived || clones.size() != session.prefabs.size()))
        {
            state.SkipWithError("the calls did not arrive");
            break;
        }
        checked = true;
        for (Object* clone : clones)
            DestroyObjectHighLevel(clone);
        clones.clear();
        state.ResumeTiming();
    }
}

// The call reaches all three clients, as ours does.
void NetworkInstantiate_Peer(benchmark::State& state)
{
    CloneAndSendRaw(state, kClients);
}
BENCHMARK(NetworkInstantiate_Peer)->Unit(benchmark::kMicrosecond);

// One client only: a lower bound on the sending.
void NetworkInstantiate_Bound(benchmark::State& state)
{
    CloneAndSendRaw(state, 1);
}
BENCHMARK(NetworkInstantiate_Bound)->Unit(benchmark::kMicrosecond);
}  // namespace
