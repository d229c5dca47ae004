// The game's traffic over the engine's network layer between a host and one
// client: the bytes one "UpdateTransform" puts in the kit's packet against
// its packed arguments plus the kit's packet header (a ratio of sizes: the
// reported time is the byte count, in microseconds), and one host frame with
// eight players (the players list's broadcast and connection marks, eight
// transforms and equipment texts, the day time) against the same calls
// packed and sent as raw kit calls and handed to the client's script
// methods by hand (and, as a lower bound, packed once and only unpacked),
// each until the client has taken them.
#include <benchmark/benchmark.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/Network/LoopbackSession.h"
#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/RPCArguments.h"

namespace
{
const int kPlayers = 8;
// The kit's packet around a call: the time stamp (id and 8 bytes) the
// engine adds, then id, name length, the name and a 32-bit bit count.
const size_t kStampBytes = 9;

ScriptRPCHooks g_Hooks;
size_t g_PackedBytes = 0;
int g_Received = 0;

bool MeasuringPack(NetworkView& view, const char* name, NetKit::BitStream& payload, void* arguments)
{
    const bool packed = g_Hooks.pack(view, name, payload, arguments);
    g_PackedBytes = payload.GetNumberOfBytesUsed();
    return packed;
}

bool CountingInvoke(NetworkView& view, const char* name, NetKit::BitStream& payload, NetworkPlayer sender,
                    const NetworkViewID& viewID, double timestamp)
{
    const bool invoked = g_Hooks.invoke(view, name, payload, sender, viewID, timestamp);
    g_Received += invoked ? 1 : 0;
    return invoked;
}

void CountRawCall(NetKit::RPCParameters* call)
{
    NetKit::BitStream payload(call->input, (call->numberOfBitsOfData + 7) / 8);
    NetworkViewID id;
    uint32_t mode = 0;
    std::vector<RPCArgument> arguments;
    std::string error;
    if (id.Unpack(payload) && payload.ReadValueBits(mode, 3) && UnpackRPCArguments(payload, arguments, error))
        ++g_Received;
}

// The fair peer's client: each raw call unpacked and handed, with its
// arguments, to the sink's script method of the call's name (looked up once).
struct PeerReceiver
{
    MonoObject* sink = nullptr;
    MonoMethod* info = nullptr;
    MonoMethod* transform = nullptr;
    MonoMethod* inventory = nullptr;
    MonoMethod* dayTime = nullptr;
};
PeerReceiver g_PeerReceiver;

void InvokeUnpacked(MonoMethod* method, NetKit::RPCParameters* call)
{
    NetKit::BitStream payload(call->input, (call->numberOfBitsOfData + 7) / 8);
    NetworkViewID id;
    uint32_t mode = 0;
    std::vector<RPCArgument> arguments;
    std::string error;
    if (!id.Unpack(payload) || !payload.ReadValueBits(mode, 3) || !UnpackRPCArguments(payload, arguments, error) ||
        arguments.size() > 8)
        return;
    void* slots[8];
    MonoBoolean flags[8];
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        RPCArgument& argument = arguments[i];
        switch (argument.kind)
        {
            case kRPCArgumentBool:
                flags[i] = argument.intValue != 0;
                slots[i] = &flags[i];
                break;
            case kRPCArgumentString:
                slots[i] = mono_string_new(mono_domain_get(), argument.text.c_str());
                break;
            case kRPCArgumentFloat:
            case kRPCArgumentVector3:
            case kRPCArgumentQuaternion:
                slots[i] = argument.values;
                break;
            default:
                slots[i] = &argument.intValue;
                break;
        }
    }
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, g_PeerReceiver.sink, slots, &exception);
    g_Received += exception == nullptr ? 1 : 0;
}

void PeerInfo(NetKit::RPCParameters* call)
{
    InvokeUnpacked(g_PeerReceiver.info, call);
}
void PeerTransform(NetKit::RPCParameters* call)
{
    InvokeUnpacked(g_PeerReceiver.transform, call);
}
void PeerInventory(NetKit::RPCParameters* call)
{
    InvokeUnpacked(g_PeerReceiver.inventory, call);
}
void PeerDayTime(NetKit::RPCParameters* call)
{
    InvokeUnpacked(g_PeerReceiver.dayTime, call);
}

ScriptingMethod LoopMethod(const char* name)
{
    ScriptManager* scripts = GetScriptManagerPtr();
    for (size_t i = 0; scripts != nullptr && i < scripts->GetAssemblyNames().size(); ++i)
        if (ScriptingImage* image = scripts->GetImage((int)i))
            if (ScriptingClass* klass = ScriptingClassFromName(image, "GameNetworkBenchmarks", "HostFrame"))
                return ScriptingClassFindMethod(klass, name, 1, 0);
    return ScriptingMethod();
}

ScriptingClass* SinkClass()
{
    ScriptManager* scripts = GetScriptManagerPtr();
    for (size_t i = 0; scripts != nullptr && i < scripts->GetAssemblyNames().size(); ++i)
        if (ScriptingImage* image = scripts->GetImage((int)i))
            if (ScriptingClass* klass = ScriptingClassFromName(image, "GameNetworkBenchmarks", "HostFrameSink"))
                return klass;
    return nullptr;
}

// The host's view carries the game's players list, server and manager, the
// client's the receiving sink. Made once for the run.
using GameSession = LoopbackSession;

GameSession& GetSession(benchmark::State& state)
{
    static GameSession session;
    static bool tried = false;
    if (tried)
    {
        if (!session.ok)
            state.SkipWithError("the game session could not be made");
        return session;
    }
    tried = true;
    if (!ListSharedScriptingAssembly("GameScripts.dll") ||
        !ListSharedScriptingAssembly("GameNetworkBenchmarkLoops.dll"))
    {
        state.SkipWithError("the game's assemblies did not open");
        return session;
    }
    if (!session.Open("Game Root", 7, SinkClass(), kPlayers))
    {
        state.SkipWithError("the client was not admitted");
        return session;
    }
    ScriptingInvocation setup(LoopMethod("Setup"));
    setup.arguments.AddObject(session.serverView);
    ScriptingException* exception = nullptr;
    setup.Invoke(&exception);
    if (exception != nullptr)
    {
        state.SkipWithError("the host's players list could not be made");
        return session;
    }
    g_Hooks = NetworkManager::GetScriptRPCHooks();
    ScriptRPCHooks measuring = g_Hooks;
    measuring.pack = &MeasuringPack;
    measuring.invoke = &CountingInvoke;
    NetworkManager::SetScriptRPCHooks(measuring);
    for (const char* name : {"RawInfo", "RawTransform", "RawInventory", "RawDayTime"})
        session.client->GetPeer().RegisterAsRemoteProcedureCall(name, &CountRawCall);
    MonoClass* sink = reinterpret_cast<MonoClass*>(SinkClass());
    g_PeerReceiver.sink = mono_object_new(mono_domain_get(), sink);
    mono_gchandle_new(g_PeerReceiver.sink, true);
    g_PeerReceiver.info = mono_class_get_method_from_name(sink, "UpdatePlayerInfo", 7);
    g_PeerReceiver.transform = mono_class_get_method_from_name(sink, "UpdateTransform", 3);
    g_PeerReceiver.inventory = mono_class_get_method_from_name(sink, "UpdateOtherInventory", 1);
    g_PeerReceiver.dayTime = mono_class_get_method_from_name(sink, "dayTimeUpdate", 1);
    if (g_PeerReceiver.info == nullptr || g_PeerReceiver.transform == nullptr || g_PeerReceiver.inventory == nullptr ||
        g_PeerReceiver.dayTime == nullptr)
    {
        state.SkipWithError("the sink's methods were not found");
        return session;
    }
    session.client->GetPeer().RegisterAsRemoteProcedureCall("PeerInfo", &PeerInfo);
    session.client->GetPeer().RegisterAsRemoteProcedureCall("PeerTransform", &PeerTransform);
    session.client->GetPeer().RegisterAsRemoteProcedureCall("PeerInventory", &PeerInventory);
    session.client->GetPeer().RegisterAsRemoteProcedureCall("PeerDayTime", &PeerDayTime);
    session.ok = true;
    return session;
}

size_t KitPacketBytes(const char* name, size_t payloadBytes, bool stamped)
{
    return (stamped ? kStampBytes : 0) + 2 + std::strlen(name) + 4 + payloadBytes;
}

void UpdateTransformBytes_Ours(benchmark::State& state)
{
    GameSession& session = GetSession(state);
    if (!session.ok)
        return;
    ScriptingInvocation send(LoopMethod("SendTransform"));
    send.arguments.AddObject(session.serverView);
    size_t bytes = 0;
    for (auto _ : state)
    {
        g_PackedBytes = 0;
        ScriptingException* exception = nullptr;
        send.Invoke(&exception);
        if (exception != nullptr || g_PackedBytes == 0)
        {
            state.SkipWithError("the call was not packed");
            return;
        }
        bytes = KitPacketBytes("UpdateTransform", g_PackedBytes, true);
        state.SetIterationTime((double)bytes * 1e-6);
    }
    session.Drain();
    state.counters["bytes"] = (double)bytes;
}
BENCHMARK(UpdateTransformBytes_Ours)->UseManualTime()->Unit(benchmark::kMicrosecond);

void UpdateTransformBytes_Peer(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        NetKit::BitStream payload;
        std::string error;
        PackRPCArguments(
            payload,
            {RPCArgument::Vector3(1, 2, 3), RPCArgument::Quaternion(0, 0, 0, 1), RPCArgument::Vector3(0, -1, 0)},
            error);
        bytes = KitPacketBytes("UpdateTransform", payload.GetNumberOfBytesUsed(), false);
        state.SetIterationTime((double)bytes * 1e-6);
    }
    state.counters["bytes"] = (double)bytes;
}
BENCHMARK(UpdateTransformBytes_Peer)->UseManualTime()->Unit(benchmark::kMicrosecond);

void HostFrame8Players_Ours(benchmark::State& state)
{
    GameSession& session = GetSession(state);
    if (!session.ok)
        return;
    ScriptingInvocation frame(LoopMethod("Frame"));
    frame.arguments.AddObject(session.serverView);
    const int calls = kPlayers * 3 + 1;
    for (auto _ : state)
    {
        g_Received = 0;
        ScriptingException* exception = nullptr;
        frame.Invoke(&exception);
        if (exception != nullptr || !session.Pump([&] { return g_Received >= calls; }))
        {
            state.SkipWithError("the frame's calls did not arrive");
            return;
        }
    }
    session.Drain();
}
BENCHMARK(HostFrame8Players_Ours)->Unit(benchmark::kMicrosecond);

// A lower bound: the frame's calls packed once, before the run, sent as raw
// kit calls and only unpacked on the client. A frame must also pack each
// call's arguments as it is sent (from the players' records, which change),
// mark the connected players, and hand each call to its script method on the
// client.
void HostFrame8Players_Bound(benchmark::State& state)
{
    GameSession& session = GetSession(state);
    if (!session.ok)
        return;
    // The frame's calls as the engine packs them, made once; sent as raw kit calls.
    auto pack = [](std::vector<RPCArgument> arguments)
    {
        NetKit::BitStream payload;
        NetworkViewID::SceneID(7).Pack(payload);
        payload.WriteValueBits(1, 3);
        std::string error;
        PackRPCArguments(payload, arguments, error);
        return payload;
    };
    std::vector<NetKit::BitStream> infos;
    for (int i = 0; i < kPlayers; ++i)
        infos.push_back(
            pack({RPCArgument::String(std::to_string(i)), RPCArgument::Int(i), RPCArgument::Int(0),
                  RPCArgument::String("Player " + std::to_string(i)), RPCArgument::String(i % 2 == 0 ? "RED" : "BLUE"),
                  RPCArgument::String("build-1"), RPCArgument::Bool(true)}));
    NetKit::BitStream transform =
        pack({RPCArgument::Vector3(1, 1, 2), RPCArgument::Quaternion(0, 0, 0, 1), RPCArgument::Vector3(0, 0, 0)});
    NetKit::BitStream inventory = pack({RPCArgument::String("WX3,WX5,|1,1,|-1,-1,|0,0,")});
    NetKit::BitStream dayTime = pack({RPCArgument::Float(12.5f)});
    const NetKit::SystemAddress target = session.server->GetSystemAddressOfPlayer(1);
    NetKit::PeerInterface& peer = session.server->GetPeer();
    auto send = [&](const char* name, NetKit::BitStream& payload)
    { peer.RPC(name, &payload, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target, false, nullptr); };
    const int calls = kPlayers * 3 + 1;
    for (auto _ : state)
    {
        g_Received = 0;
        for (NetKit::BitStream& info : infos)
            send("RawInfo", info);
        for (int i = 0; i < kPlayers; ++i)
        {
            send("RawTransform", transform);
            send("RawInventory", inventory);
        }
        send("RawDayTime", dayTime);
        if (!session.Pump([&] { return g_Received >= calls; }))
        {
            state.SkipWithError("the frame's calls did not arrive");
            return;
        }
    }
    session.Drain();
}
BENCHMARK(HostFrame8Players_Bound)->Unit(benchmark::kMicrosecond);

// The peer: the same frame by hand over the bare kit, as a program without
// the engine's remote calls would send it. Each call's arguments are packed
// as it is sent, the players' from their records; the connection marks are
// set from the connection list as the game's list does; on the client each
// call is unpacked and handed to the sink's script method of its name.
struct PeerPlayer
{
    std::string id, name, team, gameKey;
    int score = 0, dead = 0;
    bool connected = true;
};

void HostFrame8Players_Peer(benchmark::State& state)
{
    GameSession& session = GetSession(state);
    if (!session.ok)
        return;
    std::vector<PeerPlayer> players(kPlayers);
    for (int i = 0; i < kPlayers; ++i)
    {
        players[i].id = std::to_string(i);
        players[i].score = i;
        players[i].name = "Player " + std::to_string(i);
        players[i].team = i % 2 == 0 ? "RED" : "BLUE";
        players[i].gameKey = "build-1";
    }
    const std::string equipment = "WX3,WX5,|1,1,|-1,-1,|0,0,";
    const std::string gameKey = "build-1";
    const NetKit::SystemAddress target = session.server->GetSystemAddressOfPlayer(1);
    NetKit::PeerInterface& peer = session.server->GetPeer();
    NetKit::BitStream payload;
    std::string error;
    auto send = [&](const char* name, const std::vector<RPCArgument>& arguments)
    {
        payload.Reset();
        NetworkViewID::SceneID(7).Pack(payload);
        payload.WriteValueBits(1, 3);
        PackRPCArguments(payload, arguments, error);
        peer.RPC(name, &payload, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target, false, nullptr);
    };
    const int calls = kPlayers * 3 + 1;
    for (auto _ : state)
    {
        g_Received = 0;
        for (const PeerPlayer& player : players)
            send("PeerInfo",
                 {RPCArgument::String(player.id), RPCArgument::Int(player.score), RPCArgument::Int(player.dead),
                  RPCArgument::String(player.name), RPCArgument::String(player.team),
                  RPCArgument::String(player.gameKey), RPCArgument::Bool(player.connected)});
        for (PeerPlayer& player : players)
            player.connected = player.id == "0";
        for (const NetworkPlayer connection : session.server->GetConnectionIndices())
        {
            const std::string id = std::to_string(connection);
            for (PeerPlayer& player : players)
                if (player.id == id || player.id == "0")
                    player.connected = player.gameKey == gameKey;
        }
        for (int i = 0; i < kPlayers; ++i)
        {
            send("PeerTransform", {RPCArgument::Vector3((float)i, 1, 2.0f * i), RPCArgument::Quaternion(0, 0, 0, 1),
                                   RPCArgument::Vector3(0, 0, 0)});
            send("PeerInventory", {RPCArgument::String(equipment)});
        }
        send("PeerDayTime", {RPCArgument::Float(12.5f)});
        if (!session.Pump([&] { return g_Received >= calls; }))
        {
            state.SkipWithError("the frame's calls did not arrive");
            return;
        }
    }
    session.Drain();
}
BENCHMARK(HostFrame8Players_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
