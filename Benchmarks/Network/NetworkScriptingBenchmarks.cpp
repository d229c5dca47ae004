// Script code's network reads against empty internal calls of the same
// signatures: the view id of a network view and whether this peer serves.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/Network/LoopbackSession.h"
#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/RPCArguments.h"

namespace
{
// Passed to the script method as its second argument, so one benchmark iteration is a whole script
// call with this count, not a single read.
const int kReads = 100000;

// Leaves the output untouched, so a script loop over it pays for the call and nothing else.
void EmptyGetViewID(ScriptingObject*, int32_t*) {}
bool EmptyIsServer()
{
    return false;
}

// Builds the view on the first successful call and hands the same one to the four read benchmarks
// after that. Null means that the runtime did not start and the state is already marked as
// skipped; s_View is then still null, so the next benchmark tries again.
ScriptingObject* GetMeasuredView(benchmark::State& state)
{
    static ScriptingObject* s_View = nullptr;
    static NetworkManager* s_Manager = nullptr;
    // The script-call pair puts its connected server in the slot: the reads
    // are measured against their own unconnected manager every time.
    if (s_View != nullptr)
    {
        SetManagerSlot(kNetworkManagerSlot, s_Manager);
        return s_View;
    }
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return nullptr;
    }
    // Runs once only, since later calls return early above. The names are what binds script
    // declarations to these functions, so they must change together with the script side.
    RegisterInternalCall("Fixtures.NetworkLoops::EmptyGetViewID", reinterpret_cast<const void*>(&EmptyGetViewID));
    RegisterInternalCall("Fixtures.NetworkLoops::EmptyIsServer", reinterpret_cast<const void*>(&EmptyIsServer));
    s_Manager = MakeLiveObject<NetworkManager>();
    SetManagerSlot(kNetworkManagerSlot, s_Manager);
    s_View = ScriptingWrapperFor(MakeLiveObject<NetworkView>());
    // The handle is never freed, so the wrapper stays alive for the later benchmarks that reuse
    // s_View.
    ScriptingGCHandleNew(s_View);
    return s_View;
}

// Ours and the empty counterpart get the same two arguments and the same invocation path, so what
// differs between a pair is the script method named here.
void RunLoop(benchmark::State& state, const char* method)
{
    ScriptingObject* view = GetMeasuredView(state);
    if (view == nullptr)
        return;
    ScriptingInvocation invocation(FixtureMethod("NetworkLoops", method));
    invocation.arguments.AddObject(view);
    invocation.arguments.AddInt(kReads);
    for (auto _ : state)
    {
        ScriptingException* exception = nullptr;
        benchmark::DoNotOptimize(invocation.Invoke(&exception));
        if (exception != nullptr)
        {
            // SkipWithError only marks the run; the function has to leave the loop itself.
            state.SkipWithError("the loop threw");
            return;
        }
    }
}

void NetworkViewIDRead_Ours(benchmark::State& state)
{
    RunLoop(state, "ReadViewIDs");
}
BENCHMARK(NetworkViewIDRead_Ours)->Unit(benchmark::kMillisecond);

void NetworkViewIDRead_Peer(benchmark::State& state)
{
    RunLoop(state, "ReadEmptyViewIDs");
}
BENCHMARK(NetworkViewIDRead_Peer)->Unit(benchmark::kMillisecond);

void NetworkIsServerRead_Ours(benchmark::State& state)
{
    RunLoop(state, "ReadIsServer");
}
BENCHMARK(NetworkIsServerRead_Ours)->Unit(benchmark::kMillisecond);

void NetworkIsServerRead_Peer(benchmark::State& state)
{
    RunLoop(state, "ReadEmptyIsServer");
}
BENCHMARK(NetworkIsServerRead_Peer)->Unit(benchmark::kMillisecond);
}  // namespace

// 10,000 script calls (int, float, a 16-character string, a Vector3) from a
// server's script to its client's [RPC] method, against the same calls made
// through a hand-written internal call that packs the boxed values by their
// class, sends them as a raw kit call, and on the client decodes them and
// calls a script method with them (and against the payload packed once, sent
// as raw kit calls and decoded by a C++ loop, which neither packs script
// values nor calls script code: a bound).
namespace
{
// Should stay a multiple of kCallBurst: the benchmarks run kCalls / kCallBurst bursts, here 10000
// / 1000 = 10, and the integer division would drop a remainder.
const int kCalls = 10000;
const int kCallBurst = 1000;

// Calls the client's script accepted in the current iteration; ScriptRPCs_Ours waits on it.
int g_Invoked = 0;
// The hooks as they were before CountingInvoke was put in front; it must be filled before a call
// arrives, because the wrapper forwards through it.
ScriptRPCHooks g_ScriptHooks;
// Forwards to the saved hook unchanged and counts only calls that it reports as invoked, so a call
// that was received but refused does not help the waiting loop to its target.
bool CountingInvoke(NetworkView& view, const char* name, NetKit::BitStream& payload, NetworkPlayer sender,
                    const NetworkViewID& viewID, double timestamp)
{
    const bool invoked = g_ScriptHooks.invoke(view, name, payload, sender, viewID, timestamp);
    g_Invoked += invoked ? 1 : 0;
    return invoked;
}

int g_Decoded = 0;
// The receiving half of ScriptRPCs_Bound. It reads in the order the payload was written, view id,
// three mode bits, then arguments, and counts a call only when all three parts decode.
void DecodeRawCall(NetKit::RPCParameters* call)
{
    // The length comes in bits and is rounded up to whole bytes: 13 bits give (13 + 7) / 8 = 2
    // bytes, where plain division would cut off the last five bits.
    NetKit::BitStream payload(call->input, (call->numberOfBitsOfData + 7) / 8);
    NetworkViewID id;
    uint32_t mode = 0;
    std::vector<RPCArgument> arguments;
    std::string error;
    if (id.Unpack(payload) && payload.ReadValueBits(mode, 3) && UnpackRPCArguments(payload, arguments, error))
        ++g_Decoded;
}

// The hand-written side: what it sends through and the script method the
// client calls.
struct PlainRPCs
{
    NetKit::PeerInterface* peer = nullptr;
    NetKit::SystemAddress target;
    // The four classes are compared by pointer in PlainArgument, so they must be the very objects
    // the runtime reports for boxed values.
    ScriptingClass* intClass = nullptr;
    ScriptingClass* floatClass = nullptr;
    ScriptingClass* stringClass = nullptr;
    ScriptingClass* vector3Class = nullptr;
    ScriptingObject* sink = nullptr;
    ScriptingMethod hit;
    // Counts calls whose script method returned without an exception; reset at the start of each
    // iteration.
    int received = 0;
};
PlainRPCs g_Plain;

// Picks the wire kind from the value's exact class. Null and any class other than the four return
// false, and PlainSend then drops the whole call. Since the argument is recycled between calls,
// fields that do not belong to the new kind can hold old values, so only kind says which field to
// read.
bool PlainArgument(ScriptingObject* value, RPCArgument& argument)
{
    ScriptingClass* klass = value != nullptr ? ScriptingObjectGetClass(value) : nullptr;
    if (klass == nullptr)
        return false;
    if (klass == g_Plain.stringClass)
    {
        ScriptingString* string = reinterpret_cast<ScriptingString*>(value);
        argument.kind = kRPCArgumentString;
        // A UTF-16 unit takes at most three bytes in UTF-8, so this is room enough for any string;
        // the next line trims to what was written. Sixteen ASCII characters reserve 48 bytes and
        // end at 16.
        argument.text.resize(size_t(ScriptingStringLength(string)) * 3);
        argument.text.resize(ScriptingStringWriteUTF8(string, argument.text.data()));
    }
    else if (klass == g_Plain.intClass)
    {
        argument.kind = kRPCArgumentInt;
        std::memcpy(&argument.intValue, ScriptingObjectUnbox(value), sizeof(int32_t));
    }
    else if (klass == g_Plain.floatClass)
    {
        argument.kind = kRPCArgumentFloat;
        std::memcpy(argument.values, ScriptingObjectUnbox(value), sizeof(float));
    }
    else if (klass == g_Plain.vector3Class)
    {
        argument.kind = kRPCArgumentVector3;
        std::memcpy(argument.values, ScriptingObjectUnbox(value), 3 * sizeof(float));
    }
    else
        return false;
    return true;
}

// Called from script through the internal call registered in GetRPCSession. It reports nothing to
// the script: a null or overlong name, an unsupported argument or a failed pack simply sends no
// call, which the benchmark notices as a missing arrival. The static buffers allow one call at a
// time.
void PlainSend(ScriptingString* name, ScriptingArray* args)
{
    // Kept between calls, as a careful sender keeps its buffers.
    static std::vector<RPCArgument> arguments;
    static NetKit::BitStream payload;
    if (name == nullptr || ScriptingStringLength(name) > 64)
        return;
    // Three UTF-8 bytes for each of the 64 characters let through above, plus the terminator: 193
    // bytes.
    char method[64 * 3 + 1];
    method[ScriptingStringWriteUTF8(name, method)] = 0;
    // A null array counts as a call without arguments.
    const uint32_t count = args != nullptr ? GetScriptingArrayLength(args) : 0;
    arguments.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        if (!PlainArgument(GetScriptingArrayObjectElement(args, i), arguments[i]))
            return;
    // The stream outlives the call, so without the reset the previous call's bits would go out
    // ahead of this one's.
    payload.Reset();
    // Id, three mode bits, arguments: PlainReceive reads them back in exactly this order and
    // width.
    NetworkViewID::SceneID(3).Pack(payload);
    payload.WriteValueBits(1, 3);
    std::string error;
    if (PackRPCArguments(payload, arguments, error))
        g_Plain.peer->RPC(method, &payload, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, g_Plain.target, false,
                          nullptr);
}

// Undoes PlainSend and calls the script method directly. Exactly four arguments are required,
// because both the pointer array and the method looked up as g_Plain.hit have four places.
void PlainReceive(NetKit::RPCParameters* call)
{
    // The pointers passed to the script method point into these elements, so they must stay put
    // until the invocation returns.
    static std::vector<RPCArgument> arguments;
    NetKit::BitStream payload(call->input, (call->numberOfBitsOfData + 7) / 8);
    NetworkViewID id;
    uint32_t mode = 0;
    std::string error;
    if (!id.Unpack(payload) || !payload.ReadValueBits(mode, 3) || !UnpackRPCArguments(payload, arguments, error) ||
        arguments.size() != 4)
        return;
    // On this stack, which the collector scans.
    void* values[4];
    // The runtime expects an object pointer for a string but the address of the raw data for a
    // value type. Float and Vector3 share the last case, as both are stored in values.
    for (size_t i = 0; i < arguments.size(); ++i)
        values[i] =
            arguments[i].kind == kRPCArgumentString
                ? static_cast<void*>(ScriptingStringNewLength(arguments[i].text.data(), arguments[i].text.size()))
            : arguments[i].kind == kRPCArgumentInt ? static_cast<void*>(&arguments[i].intValue)
                                                   : static_cast<void*>(arguments[i].values);
    ScriptingException* exception = nullptr;
    ScriptingMethodInvokeDirect(g_Plain.hit, g_Plain.sink, values, &exception);
    g_Plain.received += exception == nullptr ? 1 : 0;
}

using RPCSession = LoopbackSession;

// Connects the session on first use and shares it among the three call benchmarks, which have to
// check ok before using it. Later calls only put the server back in the slot.
RPCSession& GetRPCSession(benchmark::State& state)
{
    static RPCSession session;
    // Other benchmarks of the program put managers of their own in the slot
    // that script calls send through: this pair's server goes back first.
    if (session.ok)
    {
        SetManagerSlot(kNetworkManagerSlot, session.server);
        return session;
    }
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return session;
    }
    session.ok = session.Open("Target", 3, FixtureClass("RPCSink"), 1);
    if (!session.ok)
        state.SkipWithError("the client was not admitted");
    // Saved before the counting set is installed: saved afterwards, invoke would be CountingInvoke
    // itself, which would then call itself without end.
    g_ScriptHooks = GetScriptRPCHooksOfScripts();
    ScriptRPCHooks counting = g_ScriptHooks;
    // Only invoke is replaced; the other hooks keep their original targets.
    counting.invoke = &CountingInvoke;
    NetworkManager::SetScriptRPCHooks(counting);
    session.client->GetPeer().RegisterAsRemoteProcedureCall("HitRaw", &DecodeRawCall);
    RegisterInternalCall("Fixtures.PlainRPC::Send", reinterpret_cast<const void*>(&PlainSend));
    g_Plain.peer = &session.server->GetPeer();
    g_Plain.target = session.server->GetSystemAddressOfPlayer(1);
    g_Plain.intClass = GetScriptManager().GetCommonClasses().systemInt32;
    g_Plain.floatClass = GetScriptManager().GetCommonClasses().systemSingle;
    // Taken from a live string, so it is the same class pointer PlainArgument gets for string
    // arguments.
    g_Plain.stringClass = ScriptingObjectGetClass(reinterpret_cast<ScriptingObject*>(ScriptingStringNew("")));
    g_Plain.vector3Class = GetEngineScriptingClass("Vector3", false);
    g_Plain.sink = ScriptingObjectNew(FixtureClass("PlainRPCSink"));
    // g_Plain lives in native memory, so the handle is what keeps the sink alive between calls.
    ScriptingGCHandleNew(g_Plain.sink);
    g_Plain.hit = ScriptingClassFindMethod(FixtureClass("PlainRPCSink"), "PlainHit", 4, kScriptingInstanceMethodsOnly);
    // PlainSend takes the call name from script, so the script loop must send under this name for
    // PlainReceive to run.
    session.client->GetPeer().RegisterAsRemoteProcedureCall("PlainHit", &PlainReceive);
    return session;
}

void ScriptRPCs_Ours(benchmark::State& state)
{
    RPCSession& session = GetRPCSession(state);
    if (!session.ok)
        return;
    ScriptingInvocation send(FixtureMethod("NetworkLoops", "SendRPCs"));
    send.arguments.AddObject(session.serverView);
    send.arguments.AddInt(kCallBurst);
    for (auto _ : state)
    {
        // Reset per iteration, not per burst, because the targets below are cumulative.
        g_Invoked = 0;
        for (int burst = 0; burst < kCalls / kCallBurst; ++burst)
        {
            ScriptingException* exception = nullptr;
            send.Invoke(&exception);
            // Each burst must be fully invoked before the next is sent, which limits how many
            // calls are in flight. The third burst, index 2, waits for (2 + 1) * 1000 = 3000. The
            // time thus covers packing, transport and the client's script method.
            if (exception != nullptr || !session.Pump([&] { return g_Invoked >= (burst + 1) * kCallBurst; }))
            {
                state.SkipWithError("the calls did not arrive");
                return;
            }
        }
    }
}
BENCHMARK(ScriptRPCs_Ours)->Unit(benchmark::kMillisecond);

// The script method gets no view: peer and target come from g_Plain, and PlainSend writes a fixed
// view id.
void ScriptRPCs_Peer(benchmark::State& state)
{
    RPCSession& session = GetRPCSession(state);
    if (!session.ok)
        return;
    ScriptingInvocation send(FixtureMethod("NetworkLoops", "SendPlainRPCs"));
    send.arguments.AddInt(kCallBurst);
    for (auto _ : state)
    {
        g_Plain.received = 0;
        for (int burst = 0; burst < kCalls / kCallBurst; ++burst)
        {
            ScriptingException* exception = nullptr;
            send.Invoke(&exception);
            if (exception != nullptr || !session.Pump([&] { return g_Plain.received >= (burst + 1) * kCallBurst; }))
            {
                state.SkipWithError("the calls did not arrive");
                return;
            }
        }
    }
}
BENCHMARK(ScriptRPCs_Peer)->Unit(benchmark::kMillisecond);

void ScriptRPCs_Bound(benchmark::State& state)
{
    RPCSession& session = GetRPCSession(state);
    if (!session.ok)
        return;
    NetKit::BitStream payload;
    // Packed once, outside the timed loop, in the layout DecodeRawCall reads. A change to the
    // header here has to be made there as well.
    NetworkViewID::SceneID(3).Pack(payload);
    payload.WriteValueBits(1, 3);
    std::string error;
    PackRPCArguments(payload,
                     {RPCArgument::Int(1), RPCArgument::Float(2.5f), RPCArgument::String("sixteen-chars-xx"),
                      RPCArgument::Vector3(1, 2, 3)},
                     error);
    const NetKit::SystemAddress target = session.server->GetSystemAddressOfPlayer(1);
    for (auto _ : state)
    {
        g_Decoded = 0;
        for (int burst = 0; burst < kCalls / kCallBurst; ++burst)
        {
            for (int i = 0; i < kCallBurst; ++i)
                session.server->GetPeer().RPC("HitRaw", &payload, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0,
                                              target, false, nullptr);
            // Waits for complete decodes, not mere arrivals, so the decoding is part of the time.
            if (!session.Pump([&] { return g_Decoded >= (burst + 1) * kCallBurst; }))
            {
                state.SkipWithError("the calls did not arrive");
                return;
            }
        }
    }
}
BENCHMARK(ScriptRPCs_Bound)->Unit(benchmark::kMillisecond);
}  // namespace
