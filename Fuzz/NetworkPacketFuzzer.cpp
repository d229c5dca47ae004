// Network packets: everything a peer receives is another machine's say-so.
// The first byte picks who reads the rest: a client waiting for its server's
// initialization answer, a running server, the kit's call dispatch, or the
// compact view-id reader, the script RPC argument reader, or a client its
// server admitted, whose states (of a transform, a rigid body and a legacy
// animation), instantiations, destructions and script calls are read in full.
// Nothing may read past the packet, and what is accepted must leave the
// manager consistent.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RigidbodyState.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/RPCArguments.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Startup/IAnimationStateNetworkProvider.h"
#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// These values are part of the input format: Seed writes one as the first byte and the entry point
// reduces that byte modulo kReaderCount, so a byte of 8 picks the call reader. Reordering them
// changes what saved inputs mean.
enum Reader : uint8_t
{
    kClientReader = 0,
    kServerReader = 1,
    kCallReader = 2,
    kViewIDReader = 3,
    kArgumentReader = 4,
    kAdmittedClientReader = 5,
    // This is the divisor for the first byte, so it has to stay one past the last reader.
    kReaderCount = 6,
};

// The shared views' scene ids: a transform, a rigid body, an animation.
const uint32_t kSharedViewIndex = 3;
// The seeds name views by these ids and MakeSharedViews assigns the same ones; if the two
// differed, the state seeds would address views the client does not have.
const uint32_t kSharedBodyIndex = 4;
const uint32_t kSharedAnimationIndex = 5;
const int32_t kFuzzAnimationStates = 3;

// What the physics kit requires of a state it is handed: finite values and
// a unit rotation.
class FuzzPhysics : public IPhysics
{
public:
    void SetRigidbodyState(Rigidbody&, const RigidbodyState& state) override
    {
        // The rotation needs no finiteness test of its own. A NaN or an infinity makes the
        // comparison below false, and its negation aborts.
        const Quaternionf& q = state.rotation;
        const float values[] = {state.position.x,        state.position.y,        state.position.z,
                                state.velocity.x,        state.velocity.y,        state.velocity.z,
                                state.angularVelocity.x, state.angularVelocity.y, state.angularVelocity.z};
        for (const float value : values)
            if (!std::isfinite(value))
                abort();
        // The squared length may differ from 1 by less than 0.001: (0, 0, 0, 1) passes, while (0,
        // 0, 0, 0.99) gives 0.9801 and aborts.
        if (!(std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0f) < 1e-3f))
            abort();
    }
    bool GetRigidbodyState(Rigidbody&, RigidbodyState& state) override
    {
        // A fixed state that itself meets the rule above: finite values and a unit rotation.
        state.position = Vector3f(1, 2, 3);
        state.rotation = Quaternionf(0, 0, 0, 1);
        state.velocity = Vector3f(0, 0, 0);
        state.angularVelocity = Vector3f(0, 0, 0);
        return true;
    }
    void* CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
};

// Three states per animation; nothing may be asked for beyond them.
class FuzzAnimations : public IAnimationStateNetworkProvider
{
public:
    int32_t GetNetworkedAnimationStateCount(Animation&) override { return kFuzzAnimationStates; }
    void GetNetworkedAnimationState(Animation&, AnimationStateNetworkRecord* records, int32_t count) override
    {
        // The records array belongs to the caller and its real length is not known here, so the
        // count is the one thing that can be checked before writing.
        if (count > kFuzzAnimationStates)
            abort();
        for (int32_t i = 0; i < count; ++i)
            records[i] = AnimationStateNetworkRecord{1, {}, 0.5f, 1.0f};
    }
    void SetNetworkedAnimationState(Animation&, const AnimationStateNetworkRecord* records, int32_t count) override
    {
        if (count > kFuzzAnimationStates)
            abort();
        // The flag came off the wire and has to arrive as 0 or 1; another value means it was
        // passed on without being normalized.
        for (int32_t i = 0; i < count; ++i)
            if (records[i].enabled > 1)
                abort();
    }
};

// The greeting, the answer and the fuzzed packet have to carry this same address, since the client
// case compares its one player's address with it.
NetKit::SystemAddress FuzzServerAddress()
{
    NetKit::SystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = 4100;
    return address;
}

// The packet borrows the bytes and does not copy them, so the caller's buffer must stay alive
// until the dispatch returns. The length is given in bytes and in bits: 10 bytes are 80 bits.
NetKit::Packet PacketOf(const uint8_t* data, size_t size, const NetKit::SystemAddress& sender)
{
    NetKit::Packet packet;
    packet.systemAddress = sender;
    packet.length = static_cast<uint32_t>(size);
    packet.bitSize = static_cast<uint32_t>(size * 8);
    packet.data = const_cast<uint8_t*>(data);
    return packet;
}

void Ignore(NetworkManager&, const MessageIdentifier&, const int*) {}

NetworkManager& Manager()
{
    // One manager serves the whole process, so what an input leaves behind is there for the next.
    // The client, server and admitted-client cases therefore begin with Disconnect.
    static NetworkManager* manager = []
    {
        NetworkManager* made = NewFuzzObject<NetworkManager>();
        made->SetScriptNotifier(&Ignore);
        return made;
    }();
    return *manager;
}

// The server's answer to a client: two batches of 50.
NetKit::BitStream ServerInitialization()
{
    // The order and widths of these fields are the wire format. The same message is a seed and the
    // answer that admits the client below, where a mismatch shows as an abort.
    NetKit::BitStream init;
    init.WriteU8(kServerInitializationMessage);
    init.WriteU32(1);
    init.WriteS32(0);
    init.WriteS32(1);
    init.WriteS32(50);
    init.WriteS32(2);
    init.WriteS32(1);
    init.WriteS32(2);
    return init;
}

// A kit call packet as the peer frames it.
NetKit::BitStream CallPacket(const std::string& name, const NetKit::BitStream& payload)
{
    NetKit::BitStream call;
    call.WriteU8(NetKit::ID_TIMESTAMP);
    call.WriteU64(77);
    call.WriteU8(NetKit::ID_RPC);
    // The name's length travels in one byte, so a name may have at most 255 characters; it is sent
    // without a terminator.
    call.WriteU8(static_cast<uint8_t>(name.size()));
    call.WriteBytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    // The payload's size is announced in bits, because packed values need not end on a byte
    // boundary: 13 bits are announced as 13 and carried in 2 bytes.
    call.WriteU32(payload.GetNumberOfBitsUsed());
    call.WriteBytes(payload.GetData(), payload.GetNumberOfBytesUsed());
    return call;
}

// Script calls are decoded as the script invoker decodes them; no script
// runtime runs here to call methods.
bool DecodeScriptCall(NetworkView&, const char*, NetKit::BitStream& payload, NetworkPlayer, const NetworkViewID&,
                      double)
{
    std::vector<RPCArgument> arguments;
    std::string error;
    // Refused arguments are a normal outcome, but a refusal must leave the list empty and give a
    // reason. A half-filled list or a silent failure aborts.
    if (!UnpackRPCArguments(payload, arguments, error) && (!arguments.empty() || error.empty()))
        abort();
    // The call counts as handled even when its arguments were refused.
    return true;
}

// Views observing a transform, a rigid body and an animation, which the
// admitted client shares with its server under scene ids; made for each
// input (a destruction may take them). Their game objects' instance ids.
std::vector<int> MakeSharedViews(NetworkManager& manager)
{
    // Game objects and their components need the classes registered.
    EnsureEngineClassesInitialized();
    struct Shared
    {
        // Null stands for the transform, which is present on each of these objects and needs no
        // component of its own.
        const char* observed;
        uint32_t index;
    };
    const Shared shared[] = {
        {nullptr, kSharedViewIndex}, {"Rigidbody", kSharedBodyIndex}, {"Animation", kSharedAnimationIndex}};
    std::vector<int> objects;
    for (const Shared& one : shared)
    {
        // The component indices follow this argument order: Transform 0, NetworkView 1, the
        // observed component 2. A null observed name ends the list early, so the first object has
        // just two components and index 2 must not be asked for.
        Vantu::GameObject* object = CreateGameObject("Shared", "Transform", "NetworkView", one.observed, nullptr);
        NetworkView& view = static_cast<NetworkView&>(object->GetComponentAtIndex(1));
        view.SetObserved(one.observed != nullptr ? &object->GetComponentAtIndex(2) : object->GetTransform());
        // The id is assigned before the view is handed to the manager.
        view.AssignViewID(manager, NetworkViewID::SceneID(one.index));
        manager.AddView(view, true);
        // Instance ids are kept instead of pointers, because the fuzzed packet may destroy the
        // object; a lookup by id can then tell that it is gone.
        objects.push_back(object->GetInstanceID());
    }
    return objects;
}

std::vector<uint8_t> Seed(Reader reader, const NetKit::BitStream& body)
{
    // The vector is filled with the reader's value and the body then overwrites all but the first
    // byte, so a body of 5 bytes gives a seed of 6.
    std::vector<uint8_t> bytes(body.GetNumberOfBytesUsed() + 1, reader);
    std::copy(body.GetData(), body.GetData() + body.GetNumberOfBytesUsed(), bytes.begin() + 1);
    return bytes;
}

void WriteSeed(const char* folder, const char* name, const std::vector<uint8_t>& bytes)
{
    VantuFuzzWriteSeed(folder, name, bytes.data(), bytes.size());
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    // The server's answer as the manager writes it: two batches of 50.
    WriteSeed(folder, "server-initialization", Seed(kClientReader, ServerInitialization()));

    NetKit::BitStream request;
    request.WriteU8(kClientInitializationMessage);
    request.WriteU32(1);
    WriteSeed(folder, "client-initialization", Seed(kServerReader, request));

    // This message names a view but carries no state after the id, and it reaches the server from
    // a sender it has not admitted.
    NetKit::BitStream stamped;
    stamped.WriteU8(NetKit::ID_TIMESTAMP);
    stamped.WriteU64(123456);
    stamped.WriteU8(kStateUpdateMessage);
    NetworkViewID::AllocatedID(70).Pack(stamped);
    WriteSeed(folder, "stamped-state", Seed(kServerReader, stamped));

    NetKit::BitStream call;
    call.WriteU8(NetKit::ID_TIMESTAMP);
    call.WriteU64(99);
    call.WriteU8(NetKit::ID_RPC);
    const char name[] = "__RPCRequestViewIDBatch";
    // sizeof counts the terminating zero, so 1 is taken off: the 23 characters of the name are
    // announced and sent.
    call.WriteU8(sizeof(name) - 1);
    call.WriteBytes(reinterpret_cast<const uint8_t*>(name), sizeof(name) - 1);
    // The payload is 5 bits long, and the count has to agree with the bits written next: 0x15 is
    // 10101.
    call.WriteU32(5);
    call.WriteValueBits(0x15, 5);
    WriteSeed(folder, "call", Seed(kCallReader, call));

    // Four ids are packed back to back, as the reader's loop takes them: one with a level prefix,
    // its neighbour across 1024, an allocated one and the unassigned one.
    NetKit::BitStream ids;
    NetworkViewID scene = NetworkViewID::SceneID(1023);
    scene.SetLevelPrefix(15);
    scene.Pack(ids);
    NetworkViewID::SceneID(1024).Pack(ids);
    NetworkViewID::AllocatedID(16384).Pack(ids);
    NetworkViewID::GetUnassigned().Pack(ids);
    WriteSeed(folder, "view-ids", Seed(kViewIDReader, ids));

    NetKit::BitStream arguments;
    std::string error;
    // Nine arguments of different kinds in one list, so a mutation of one also shifts how those
    // behind it are read.
    PackRPCArguments(
        arguments,
        {RPCArgument::Int(3), RPCArgument::Float(0.5f), RPCArgument::Bool(true), RPCArgument::String("door"),
         RPCArgument::Vector3(1, 2, 3), RPCArgument::Vector3Array({1, 2, 3}), RPCArgument::Quaternion(0, 0, 0, 1),
         RPCArgument::ViewID(NetworkViewID::SceneID(4)), RPCArgument::Player(1)},
        error);
    WriteSeed(folder, "rpc-arguments", Seed(kArgumentReader, arguments));

    // What an admitted client hears from its server: a state of the shared
    // view (initial and delta), an instantiation, a destruction, a script call.
    for (const uint8_t message : {kStateUpdateInitialMessage, kStateUpdateMessage})
    {
        NetKit::BitStream state;
        state.WriteU8(NetKit::ID_TIMESTAMP);
        state.WriteU64(1000);
        state.WriteU8(message);
        NetworkViewID::SceneID(kSharedViewIndex).Pack(state);
        // The copy is new for each message, so nothing from the initial state carries over into
        // the delta.
        StateCopy copy;
        StatePacker packer(state, &copy, nullptr, 0, false);
        Vector3f position(1, 2, 3);
        Quaternionf rotation(0, 0, 0, 1);
        Vector3f scale(1, 1, 1);
        // Position, rotation, scale: the values have no names on the wire, so the order alone
        // tells the reader which is which.
        packer.Serialize(position, 0);
        packer.Serialize(rotation, 0);
        packer.Serialize(scale, 0);
        WriteSeed(folder, message == kStateUpdateMessage ? "state-update" : "state-initial",
                  Seed(kAdmittedClientReader, state));
    }
    // The same for the rigid body and the animation, in mode 1.
    {
        NetKit::BitStream state;
        // With no timestamp in front, the message id is the first byte here, unlike in the
        // transform's states.
        state.WriteU8(kStateUpdateInitialMessage);
        NetworkViewID::SceneID(kSharedBodyIndex).Pack(state);
        StateCopy copy;
        StatePacker packer(state, &copy, nullptr, 0, false);
        Vector3f position(1, 2, 3), velocity(0, 0, 1), angular(0, 1, 0);
        // The rotation has unit length, as FuzzPhysics demands of a state that is applied.
        Quaternionf rotation(0, 0, 0, 1);
        packer.Serialize(position, 0);
        packer.Serialize(rotation, 0);
        packer.Serialize(velocity, 0);
        packer.Serialize(angular, 0);
        WriteSeed(folder, "state-rigidbody", Seed(kAdmittedClientReader, state));
    }
    {
        NetKit::BitStream state;
        state.WriteU8(kStateUpdateInitialMessage);
        NetworkViewID::SceneID(kSharedAnimationIndex).Pack(state);
        StateCopy copy;
        StatePacker packer(state, &copy, nullptr, 0, false);
        for (int32_t i = 0; i < kFuzzAnimationStates; ++i)
        {
            // The flags alternate as true, false, true, and the weights are 0, 0.25 and 0.5. One
            // record is written for each state the provider reports.
            bool enabled = i % 2 == 0;
            float weight = 0.25f * static_cast<float>(i), time = 2.0f;
            packer.Serialize(enabled);
            packer.Serialize(weight, 0);
            packer.Serialize(time, 0);
        }
        WriteSeed(folder, "state-animation", Seed(kAdmittedClientReader, state));
    }
    NetKit::BitStream instantiate;
    {
        StatePacker packer(instantiate, false);
        int32_t values[] = {0, 1, 2, 3, 4};
        for (int32_t& value : values)
            packer.Serialize(value);
        uint8_t whole = 255;
        packer.Serialize(whole);
        Vector3f position(0, 0, 0);
        Quaternionf rotation(0, 0, 0, 1);
        packer.Serialize(position, 0);
        packer.Serialize(rotation, 0);
        // The count has to equal the number of view ids that follow it.
        int32_t count = 2;
        packer.Serialize(count);
        NetworkViewID first = NetworkViewID::AllocatedID(51), second = NetworkViewID::AllocatedID(52);
        packer.Serialize(first);
        packer.Serialize(second);
    }
    WriteSeed(folder, "instantiate", Seed(kAdmittedClientReader, CallPacket("__RPCNetworkInstantiate", instantiate)));
    NetKit::BitStream destroy;
    NetworkViewID::SceneID(kSharedViewIndex).Pack(destroy);
    WriteSeed(folder, "destroy", Seed(kAdmittedClientReader, CallPacket("__RPCNetworkDestroy", destroy)));
    NetKit::BitStream script;
    // The view's id comes first, then three zero bits, then the packed arguments. The name Hit
    // must match the one registered in the admitted-client case.
    NetworkViewID::SceneID(kSharedViewIndex).Pack(script);
    script.WriteValueBits(0, 3);
    PackRPCArguments(script, {RPCArgument::Int(3), RPCArgument::String("door")}, error);
    WriteSeed(folder, "script-rpc", Seed(kAdmittedClientReader, CallPacket("Hit", script)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is no reader to pick, and size - 1 below would wrap around.
    if (size == 0)
        return 0;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    NetworkManager& manager = Manager();
    switch (data[0] % kReaderCount)
    {
        case kClientReader:
        {
            // Connected to the server: the next message from it is the answer.
            manager.Disconnect(0, true);
            // This one byte stays on the stack while the packet that borrows it is dispatched. It
            // puts the client in the state of waiting for the server's answer.
            const uint8_t accepted = NetKit::ID_CONNECTION_REQUEST_ACCEPTED;
            NetKit::Packet hello = PacketOf(&accepted, 1, FuzzServerAddress());
            manager.DispatchPacket(hello);
            NetKit::Packet packet = PacketOf(body, length, FuzzServerAddress());
            manager.DispatchPacket(packet);
            const size_t players = manager.GetPlayers().size();
            // Being a client and having exactly one player must go together. A refused answer
            // leaves neither; an accepted one gives both.
            if (manager.IsClient() != (players == 1) || players > 1)
                abort();
            if (manager.IsClient() && manager.GetPlayers()[0].address != FuzzServerAddress())
                abort();
            break;
        }
        case kServerReader:
        {
            manager.Disconnect(0, true);
            // A server that cannot start ends the input quietly: that depends on the machine and
            // says nothing about the packet.
            if (manager.InitializeServer(2, 0, false) != 0)
                break;
            NetKit::SystemAddress stranger = FuzzServerAddress();
            // Another port makes this sender a different peer from the server address used
            // elsewhere.
            stranger.port = 4200;
            NetKit::Packet packet = PacketOf(body, length, stranger);
            manager.DispatchPacket(packet);
            // Nobody is connected: nobody can be admitted.
            if (!manager.GetPlayers().empty() || !manager.IsServer())
                abort();
            break;
        }
        case kCallReader:
            // The body goes straight to the peer, past the manager's dispatch, so it starts with
            // the call's own framing. Nothing is compared afterwards; the test is that reading
            // stays within length.
            manager.GetPeer().HandleRPCPacket(body, static_cast<uint32_t>(length), FuzzServerAddress());
            break;
        case kViewIDReader:
        {
            NetKit::BitStream stream(body, length);
            NetworkViewID id;
            while (stream.GetNumberOfUnreadBits() > 0)
            {
                // The difference from the count after unpacking tells how many bits this id took.
                const uint32_t before = stream.GetNumberOfUnreadBits();
                if (!id.Unpack(stream))
                {
                    // The same id object is reused in each round, so a failed read must reset it;
                    // a value left from the round before would abort here.
                    if (id != NetworkViewID::GetUnassigned())
                        abort();
                    break;
                }
                // What was read packs again into a form that reads back the same.
                NetKit::BitStream again;
                id.Pack(again);
                NetworkViewID reread;
                // Ids that took 2 bits or fewer are not compared. If 40 bits were left and 20
                // remain, 20 were used and the id must read back equal.
                if (before - stream.GetNumberOfUnreadBits() > 2 && (!reread.Unpack(again) || reread != id))
                    abort();
            }
            break;
        }
        case kArgumentReader:
        {
            NetKit::BitStream stream(body, length);
            std::vector<RPCArgument> arguments;
            std::string error;
            if (!UnpackRPCArguments(stream, arguments, error))
            {
                // A refusal keeps the same contract as in DecodeScriptCall: no arguments and a
                // reason.
                if (!arguments.empty() || error.empty())
                    abort();
                break;
            }
            // What was accepted packs again and reads back the same.
            NetKit::BitStream again;
            std::vector<RPCArgument> reread;
            // The order matters: the second step reads the stream the first has filled, and the
            // lists are compared only when both succeed.
            if (!PackRPCArguments(again, arguments, error) || !UnpackRPCArguments(again, reread, error) ||
                reread != arguments)
                abort();
            break;
        }
        case kAdmittedClientReader:
        {
            manager.Disconnect(0, true);
            manager.RegisterScriptRPCName("Hit");
            // The present hooks are fetched and put back with just invoke replaced, so the others
            // keep their values.
            ScriptRPCHooks hooks = NetworkManager::GetScriptRPCHooks();
            hooks.invoke = &DecodeScriptCall;
            NetworkManager::SetScriptRPCHooks(hooks);
            const uint8_t accepted = NetKit::ID_CONNECTION_REQUEST_ACCEPTED;
            NetKit::Packet hello = PacketOf(&accepted, 1, FuzzServerAddress());
            manager.DispatchPacket(hello);
            // The answer packet borrows this stream's bytes, so the stream is a named local that
            // outlives the dispatch.
            const NetKit::BitStream init = ServerInitialization();
            NetKit::Packet answer = PacketOf(init.GetData(), init.GetNumberOfBytesUsed(), FuzzServerAddress());
            manager.DispatchPacket(answer);
            // The answer is fixed and must be accepted. Otherwise the fuzzed body would be tried
            // on a client that was never admitted, and the checks below would mean little.
            if (!manager.IsClient())
                abort();
            FuzzPhysics physics;
            // Each stub is declared before its scope object and so is destroyed after it: the
            // module interface is taken back while the stub still exists. Both are in place before
            // the fuzzed packet can apply a state.
            ScopedModuleInterface<IPhysics> scopedPhysics(&physics);
            FuzzAnimations animations;
            ScopedModuleInterface<IAnimationStateNetworkProvider> scopedAnimations(&animations);
            const std::vector<int> shared = MakeSharedViews(manager);
            NetKit::Packet packet = PacketOf(body, length, FuzzServerAddress());
            manager.DispatchPacket(packet);
            // Nothing the server says makes a second server (it may end the
            // connection, which leaves none), and no prefab is listed, so
            // nothing is instantiated.
            if (manager.GetPlayers().size() > 1 || manager.GetAllViews().size() > shared.size())
                abort();
            // The manager outlives this input, so the views are taken out again; leftovers would
            // add to GetAllViews and upset the count check of a later input. An object the packet
            // destroyed gives null and is skipped.
            for (const int id : shared)
                if (Object* object = Object::IDToPointer(id))
                {
                    NetworkView& view =
                        static_cast<NetworkView&>(static_cast<Vantu::GameObject*>(object)->GetComponentAtIndex(1));
                    // The manager gives up the view in both of its lists before the object that
                    // holds the view is destroyed.
                    manager.RemoveView(view);
                    manager.RemoveFromAllViews(view);
                    DestroyObjectHighLevel(object);
                }
            break;
        }
        // The modulo yields 0 to 5 and each of those has its case, so this is not reached.
        default:
            break;
    }
    return 0;
}
