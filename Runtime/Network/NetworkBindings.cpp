// The internal calls behind the scripting API's networking: players, view
// ids, network views and the session.

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Network/LocalAddresses.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/RPCArguments.h"
#include "Runtime/Network/SendStorage.h"
#include "Runtime/Network/StatePacker.h"

namespace
{

// A view id as scripts hold it: prefix, id, kind.
struct ScriptViewID
{
    // The field order and sizes are fixed by the managed struct: three 32-bit integers, 12 bytes
    // without padding. ToRPCArgument copies those 12 bytes straight out of a boxed value and
    // ScriptMessageInfo embeds the struct, so a field added or moved here must change on the
    // managed side as well.
    int32_t levelPrefix;
    int32_t id;
    int32_t kind;
};

// Turns the script form into the native id. A null pointer gives a default NetworkViewID, so the
// view id calls need no null test of their own. The casts keep the bit pattern: a prefix of -1
// arrives as 4294967295 and comes back as -1 when cast to int32_t again.
NetworkViewID FromScript(const ScriptViewID* value)
{
    NetworkViewID id;
    if (value != nullptr)
        id.SetFields(uint32_t(value->levelPrefix), uint32_t(value->id), uint32_t(value->kind));
    return id;
}

// Passes the length along with the bytes, so the end of the text does not depend on a terminating
// zero.
ScriptingString* NewString(const std::string& text)
{
    return ScriptingStringNewLength(text.data(), text.size());
}

// The native view behind a wrapper; null after raising the exception.
// Every caller's managed parameter is a NetworkView, whose wrappers only ever
// hold a native network view: no run-time type check on this per-read path.
NetworkView* ViewOf(ScriptingObject* self)
{
    return ScriptingReceiver<NetworkView>(self);
}

// Gives the full name as "System.Int32", or just "Player" for a class outside any namespace.
// MatchParameters compares this text with the names of ScriptClassOfKind, so the format serves
// matching as well as error messages.
std::string ScriptClassText(ScriptingClass* klass)
{
    const std::string nameSpace = ScriptingClassGetNamespace(klass);
    return (nameSpace.empty() ? std::string() : nameSpace + ".") + ScriptingClassGetName(klass);
}

// The kinds of script values a call carries, and none.
enum ScriptArgumentClass
{
    // The order carries meaning: ArgumentClassOf demands a value type for everything after
    // kVector3ArrayArgument. A new reference kind belongs before that line and a new value kind
    // after it.
    kNotAnArgument,
    kStringArgument,
    kVector3ArrayArgument,
    kInt32Argument,
    kSingleArgument,
    kBooleanArgument,
    kVector3Argument,
    kQuaternionArgument,
    kViewIDArgument,
    kPlayerArgument,
};

// Which kind a class is, told once per class by its names: every call's
// arguments pass here, and the runtime's name queries are slow. Script
// classes stay loaded for the player's life.
ScriptArgumentClass ArgumentClassOf(ScriptingClass* klass)
{
    // Classes that cannot be sent are remembered too, as kNotAnArgument, so a repeated bad call
    // costs one look-up rather than another round of name queries. The map has no lock, which ties
    // this function to one thread.
    static std::unordered_map<ScriptingClass*, ScriptArgumentClass> s_Classes;
    auto found = s_Classes.find(klass);
    if (found != s_Classes.end())
        return found->second;
    struct Named
    {
        const char* nameSpace;
        const char* name;
        ScriptArgumentClass kind;
    };
    // An array class is listed under its element's namespace with "[]" after the name. Both
    // strings must match exactly, so a script's own struct called Vector3 in another namespace is
    // not taken for the engine's.
    static const Named kNamed[] = {
        {"System", "String", kStringArgument},
        {"VantuEngine", "Vector3[]", kVector3ArrayArgument},
        {"System", "Int32", kInt32Argument},
        {"System", "Single", kSingleArgument},
        {"System", "Boolean", kBooleanArgument},
        {"VantuEngine", "Vector3", kVector3Argument},
        {"VantuEngine", "Quaternion", kQuaternionArgument},
        {"VantuEngine", "NetworkViewID", kViewIDArgument},
        {"VantuEngine", "NetworkPlayer", kPlayerArgument},
    };
    ScriptArgumentClass kind = kNotAnArgument;
    const char* name = ScriptingClassGetName(klass);
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    // The loop runs on after a hit, which changes nothing because no namespace and name pair
    // appears twice in the table.
    for (const Named& named : kNamed)
        if (std::strcmp(name, named.name) == 0 && std::strcmp(nameSpace, named.nameSpace) == 0)
            kind = named.kind;
    // Every kind but the two reference kinds is a value type.
    if (kind > kVector3ArrayArgument && !ScriptingClassIsValueType(klass))
        kind = kNotAnArgument;
    s_Classes.emplace(klass, kind);
    return kind;
}

// One script argument in its wire form, written over what the entry held:
// a kept entry's string and array keep their buffers. False for a kind that
// has none.
bool ToRPCArgument(ScriptingObject* value, RPCArgument& argument)
{
    // The kind decides how the object is read: a string or an array is used as the object it is,
    // while the value kinds are unboxed further down. An unknown kind returns before the entry is
    // touched.
    const ScriptArgumentClass kind = ArgumentClassOf(ScriptingObjectGetClass(value));
    if (kind == kNotAnArgument)
        return false;
    if (kind == kStringArgument)
    {
        ScriptingString* string = reinterpret_cast<ScriptingString*>(value);
        // At most 3 bytes per code unit: a pair of units makes 4.
        argument.kind = kRPCArgumentString;
        argument.text.resize(size_t(ScriptingStringLength(string)) * 3);
        // The write returns the number of bytes used and this second resize drops the surplus: a
        // one-unit "é" gets 3 bytes and keeps 2. The buffer's capacity stays for the next send.
        argument.text.resize(ScriptingStringWriteUTF8(string, argument.text.data()));
        return true;
    }
    if (kind == kVector3ArrayArgument)
    {
        ScriptingArray* array = ScriptingObjectToArray(value);
        const uint32_t length = GetScriptingArrayLength(array);
        argument.kind = kRPCArgumentVector3Array;
        // The vectors lie flat as x, y, z, so element i starts at float i * 3: an array of 2
        // vectors makes 6 floats, the second starting at index 3. An empty array leaves an empty
        // list and is still a valid argument.
        argument.vectors.resize(size_t(length) * 3);
        for (uint32_t i = 0; i < length; ++i)
            std::memcpy(&argument.vectors[size_t(i) * 3], ScriptingArrayElementAddress(array, i, 3 * sizeof(float)),
                        3 * sizeof(float));
        return true;
    }
    // From here on the object is a boxed value type, which ArgumentClassOf has checked, so
    // unboxing yields the address of its plain data.
    const void* data = ScriptingObjectUnbox(value);
    int32_t i[3];
    switch (kind)
    {
        case kInt32Argument:
            argument.kind = kRPCArgumentInt;
            argument.intValue = *static_cast<const int32_t*>(data);
            break;
        case kSingleArgument:
            argument.kind = kRPCArgumentFloat;
            std::memcpy(argument.values, data, sizeof(float));
            break;
        case kBooleanArgument:
            argument.kind = kRPCArgumentBool;
            // A managed bool is a single byte. Reading four bytes here would take in whatever
            // follows it, and the comparison brings any non-zero byte down to 1.
            argument.intValue = *static_cast<const uint8_t*>(data) != 0 ? 1 : 0;
            break;
        case kVector3Argument:
            argument.kind = kRPCArgumentVector3;
            std::memcpy(argument.values, data, 3 * sizeof(float));
            break;
        case kQuaternionArgument:
            argument.kind = kRPCArgumentQuaternion;
            std::memcpy(argument.values, data, 4 * sizeof(float));
            break;
        case kViewIDArgument:
        {
            // The three integers are copied out in the order of ScriptViewID and then take the
            // same conversion as every other view id from a script.
            std::memcpy(i, data, 3 * sizeof(int32_t));
            const ScriptViewID id{i[0], i[1], i[2]};
            argument.kind = kRPCArgumentViewID;
            argument.viewID = FromScript(&id);
            break;
        }
        // What is left is kPlayerArgument, since the function returned earlier for no kind and for
        // the two reference kinds. A player is a struct around one 32-bit index. A new value kind
        // without its own case would end up here and be sent as a player.
        default:
            argument.kind = kRPCArgumentPlayer;
            argument.intValue = *static_cast<const int32_t*>(data);
            break;
    }
    return true;
}

// The script arguments in their wire form. A kind without one, or a value
// too big to carry, refuses the call with one error per name.
bool PackScriptArguments(const char* name, ScriptingArray* args, int instanceID, std::vector<RPCArgument>& out)
{
    const uint32_t count = args != nullptr ? GetScriptingArrayLength(args) : 0;
    // Entries that survive the resize still hold the last call's values. ToRPCArgument sets the
    // kind and the field that goes with it, and the other fields may be stale, so an entry must be
    // read by its kind alone.
    out.resize(count);
    const char* reason = nullptr;
    ScriptingObject* refused = nullptr;
    // Stops at the first argument that cannot be packed, so the error speaks of that one. Later
    // entries of the list then still hold old values, and the list must not be sent.
    for (uint32_t i = 0; i < count && reason == nullptr && refused == nullptr; ++i)
    {
        ScriptingObject* value = GetScriptingArrayObjectElement(args, i);
        if (value == nullptr)
            reason = "its null argument cannot be packed";
        else if (!ToRPCArgument(value, out[i]))
            refused = value;
    }
    std::string error;
    // The check of the whole list runs only when every argument was converted, because it would
    // otherwise look at stale entries. When it refuses, it leaves its reason in error, and neither
    // branch below replaces that text.
    if (reason == nullptr && refused == nullptr && CheckRPCArguments(out, error))
        return true;
    if (reason != nullptr)
        error = reason;
    else if (refused != nullptr)
        error = "its argument of type " + ScriptClassText(ScriptingObjectGetClass(refused)) + " cannot be packed";
    LogMessageOnce("RPC " + std::string(name) + " was not sent: " + error + ".", kLogModeError, instanceID);
    return false;
}

// A kept argument list grown past a few small arguments is let go again.
void TrimArguments(std::vector<RPCArgument>& arguments)
{
    // Counts capacity instead of size, because capacity is the memory held between sends. A string
    // of 2000 code units was given at least 6000 bytes by ToRPCArgument, so it passes the limit of
    // 4096 even if its UTF-8 text took only 2000. Swapping with an empty vector releases the
    // memory, where clear() would keep it.
    size_t bytes = arguments.capacity() * sizeof(RPCArgument);
    for (const RPCArgument& argument : arguments)
        bytes += argument.text.capacity() + argument.vectors.capacity() * sizeof(float);
    if (bytes > 4096)
        std::vector<RPCArgument>().swap(arguments);
}

// The argument list every script send packs into: its entries' strings and
// arrays keep their buffers from the last send.
using SendArguments = SendStorage<std::vector<RPCArgument>, TrimArguments>;

// The checks every script RPC makes before its arguments are packed; false
// when the call ends there.
bool MaySendScriptRPC(NetworkManager* manager, NetworkView& view, const std::string& name)
{
    // A true result also promises a manager that is not null; both RPC calls below use the pointer
    // afterwards without another test.
    if (manager == nullptr || manager->GetPeerType() == NetworkManager::kNotConnected)
    {
        ErrorString("Can't send RPC function since no connection was started.");
        return false;
    }
    // A disabled group is a state the game chose, so the call is dropped with an informational
    // line and not with an error.
    if (!manager->IsSendingEnabled(view.GetGroup()))
    {
        manager->NetworkInfo("RPC %s is ignored since the group of its network view is disabled.", name.c_str());
        return false;
    }
    return true;
}
}  // namespace

// Players.

static ScriptingString* NetworkPlayer_Internal_GetIPAddress(int32_t index)
{
    // The manager may be absent, and the calls on players then answer with a neutral value: an
    // empty string, port 0 or kNoPlayerIndex. A script gets a usable result and no exception.
    NetworkManager* manager = GetNetworkManagerPtr();
    return NewString(manager != nullptr ? manager->GetIPAddressOfPlayer(index) : std::string());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.NetworkPlayer::Internal_GetIPAddress", NetworkPlayer_Internal_GetIPAddress)

static int32_t NetworkPlayer_Internal_GetPort(int32_t index)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetPortOfPlayer(index) : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.NetworkPlayer::Internal_GetPort", NetworkPlayer_Internal_GetPort)

static ScriptingString* NetworkPlayer_Internal_GetLocalIP()
{
    return ScriptingStringNew(GetLocalIP().c_str());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.NetworkPlayer::Internal_GetLocalIP", NetworkPlayer_Internal_GetLocalIP)

static int32_t NetworkPlayer_Internal_GetLocalPort()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetPort() : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.NetworkPlayer::Internal_GetLocalPort", NetworkPlayer_Internal_GetLocalPort)

static int32_t NetworkPlayer_Internal_GetPlayerIndex()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetPlayerID() : kNoPlayerIndex;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.NetworkPlayer::Internal_GetPlayerIndex",
                             NetworkPlayer_Internal_GetPlayerIndex)

// View ids.

static bool NetworkViewID_Internal_IsMine(const ScriptViewID* value)
{
    // The view id arrives as a pointer to the script's struct, and FromScript turns a null pointer
    // into the default id. Without a manager no id belongs to this player.
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && manager->IsMine(FromScript(value));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.NetworkViewID::INTERNAL_CALL_Internal_IsMine", NetworkViewID_Internal_IsMine)

static void NetworkViewID_Internal_GetOwner(const ScriptViewID* value, int32_t* player)
{
    // The owner goes out through the pointer rather than as a return value. A null pointer skips
    // the look-up altogether; without a manager the script reads kNoPlayerIndex.
    NetworkManager* manager = GetNetworkManagerPtr();
    if (player != nullptr)
        *player = manager != nullptr ? manager->GetOwner(FromScript(value)) : kNoPlayerIndex;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.NetworkViewID::INTERNAL_CALL_Internal_GetOwner",
                             NetworkViewID_Internal_GetOwner)

static ScriptingString* NetworkViewID_Internal_GetString(const ScriptViewID* value)
{
    return NewString(FromScript(value).ToString());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.NetworkViewID::INTERNAL_CALL_Internal_GetString",
                             NetworkViewID_Internal_GetString)

static bool NetworkViewID_Internal_Compare(const ScriptViewID* lhs, const ScriptViewID* rhs)
{
    // Compares the native ids, so scripts and engine share one notion of equality. A null side
    // counts as the default id.
    return FromScript(lhs) == FromScript(rhs);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.NetworkViewID::INTERNAL_CALL_Internal_Compare",
                             NetworkViewID_Internal_Compare)

// Network views.

static void NetworkView_Internal_RPC(ScriptingObject* self, ScriptingStringRef name, int32_t mode, ScriptingArray* args)
{
    // The order is deliberate: first the view, whose absence has already raised an exception, then
    // the session checks, and the arguments last. A call that ends at the checks spends nothing on
    // packing and reports nothing about its arguments.
    NetworkView* view = ViewOf(self);
    if (view == nullptr)
        return;
    const std::string method = name.ToUTF8();
    NetworkManager* manager = GetNetworkManagerPtr();
    if (!MaySendScriptRPC(manager, *view, method))
        return;
    // The storage object must outlive the reference taken from it on the next line, so it stays a
    // named local until the send is done. It is created after the checks, so a refused call does
    // not touch the kept list.
    SendArguments kept;
    std::vector<RPCArgument>& arguments = kept.Get();
    // PackScriptArguments has logged its own error when it returns false, so nothing is added
    // here. The list travels by address, and PackArgumentList casts its untyped pointer back to
    // this same vector type; the two must change together.
    if (PackScriptArguments(method.c_str(), args, view->GetInstanceID(), arguments))
        manager->SendViewRPC(*view, method, mode, &arguments);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.NetworkView::Internal_RPC", NetworkView_Internal_RPC)

static void NetworkView_Internal_RPC_Target(ScriptingObject* self, ScriptingStringRef name, int32_t target,
                                            ScriptingArray* args)
{
    NetworkView* view = ViewOf(self);
    if (view == nullptr)
        return;
    const std::string method = name.ToUTF8();
    NetworkManager* manager = GetNetworkManagerPtr();
    if (!MaySendScriptRPC(manager, *view, method))
        return;
    // A server refuses a target it does not know before any packing. On a client an unknown target
    // does not end the call here, and the manager decides what becomes of it.
    if (manager->FindPlayerByIndex(target) == nullptr && manager->IsServer())
    {
        ErrorString("Can't send RPC function because the target is not connected to the server.");
        return;
    }
    SendArguments kept;
    std::vector<RPCArgument>& arguments = kept.Get();
    if (PackScriptArguments(method.c_str(), args, view->GetInstanceID(), arguments))
        manager->SendViewRPCToPlayer(*view, method, target, &arguments);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.NetworkView::Internal_RPC_Target", NetworkView_Internal_RPC_Target)

static void NetworkView_Internal_GetViewID(ScriptingObject* self, ScriptViewID* out)
{
    NetworkView* view = ViewOf(self);
    if (view == nullptr || out == nullptr)
        return;
    // The reverse of FromScript: the native index fills the field id and the native type fills the
    // field kind. The same three-part conversion appears wherever an id goes back to a script, and
    // its order must match the struct's.
    const NetworkViewID& id = view->GetViewID();
    *out = ScriptViewID{int32_t(id.GetLevelPrefix()), int32_t(id.GetIndex()), int32_t(id.GetType())};
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.NetworkView::Internal_GetViewID", NetworkView_Internal_GetViewID)

static void NetworkView_set_group(ScriptingObject* self, int32_t group)
{
    NetworkView* view = ViewOf(self);
    if (view != nullptr)
        view->SetGroup(static_cast<unsigned>(group));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.NetworkView::set_group", NetworkView_set_group)

// The session.

static int32_t Network_InitializeServer(int32_t connections, int32_t listenPort, bool useNat)
{
    // Without a manager the script gets an error code from the same result type as a failed start,
    // so it has one path for both cases.
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->InitializeServer(connections, listenPort, useNat)
                              : kCreateSocketOrThreadFailure;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::InitializeServer", Network_InitializeServer)

static int32_t Network_Internal_ConnectToSingleIP(ScriptingStringRef address, int32_t remotePort, int32_t localPort,
                                                  ScriptingStringRef password)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->ConnectToSingleIP(address.ToUTF8(), remotePort, localPort, password.ToUTF8())
                              : kCreateSocketOrThreadFailure;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::Internal_ConnectToSingleIP", Network_Internal_ConnectToSingleIP)

static int32_t Network_Internal_ConnectToGuid(ScriptingStringRef guid, ScriptingStringRef password)
{
    const std::string text = guid.ToUTF8();
    char* end = nullptr;
    // The conversion sets errno on overflow but does not reset it on success, so a value left by
    // an earlier library call would make a good GUID look bad.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    NetworkManager* manager = GetNetworkManagerPtr();
    // The whole text must be one decimal number that fits 64 bits. "abc" leaves end at the start,
    // "12x" leaves it on the x, and 18446744073709551616, one past the largest value, sets errno.
    // A missing manager takes this exit too, which makes the use of manager below valid.
    if (text.empty() || end == text.c_str() || *end != 0 || errno != 0 || manager == nullptr)
    {
        ErrorString("Invalid GUID given in Connect: " + text);
        return kCreateSocketOrThreadFailure;
    }
    NetKit::NetKitGUID target;
    target.g = value;
    return manager->ConnectToGuid(target, 0, password.ToUTF8());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::Internal_ConnectToGuid", Network_Internal_ConnectToGuid)

static int32_t Network_Internal_ConnectToIPs(ScriptingArray* addresses, int32_t remotePort, int32_t localPort,
                                             ScriptingStringRef password)
{
    std::vector<std::string> list;
    const uint32_t count = addresses != nullptr ? GetScriptingArrayLength(addresses) : 0;
    for (uint32_t i = 0; i < count; ++i)
        list.push_back(ScriptingStringToUTF8(GetScriptingArrayObjectElement(addresses, i)));
    // This catches a null array as well as one without elements, both of which leave the list
    // empty. It runs before the manager is fetched, so an empty target gets its own error code
    // either way, and list.front() below always has an element.
    if (list.empty())
    {
        ErrorString("Empty host IP list given in Connect");
        return kEmptyConnectTarget;
    }
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return kCreateSocketOrThreadFailure;
    // Without pinging every address, the first non-empty one is the host.
    for (const std::string& address : list)
        if (!address.empty())
            return manager->ConnectToSingleIP(address, remotePort, localPort, password.ToUTF8());
    // Reached only when every entry is empty. The first one is passed on regardless, so the
    // manager answers an empty address just as it would in a direct connect. A list of "" and
    // "hostB" never gets here, because the loop has already connected to "hostB".
    return manager->ConnectToSingleIP(list.front(), remotePort, localPort, password.ToUTF8());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::Internal_ConnectToIPs", Network_Internal_ConnectToIPs)

static void Network_Disconnect(int32_t timeout)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr)
        manager->Disconnect(timeout, true);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::Disconnect", Network_Disconnect)

static void Network_CloseConnection(int32_t target, bool sendDisconnectionNotification)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr)
        manager->CloseConnection(target, sendDisconnectionNotification);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::CloseConnection", Network_CloseConnection)

static ScriptingArray* Network_get_connections()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // A missing manager leads to an empty array, not null, so scripts can loop over the result.
    // Null is returned only when the managed class cannot be found.
    const std::vector<NetworkPlayer> players =
        manager != nullptr ? manager->GetConnectionIndices() : std::vector<NetworkPlayer>();
    ScriptingClass* klass = GetEngineScriptingClass("NetworkPlayer", false);
    if (klass == nullptr)
        return nullptr;
    // NetworkPlayer is a struct around one 32-bit index, so the array holds the values themselves
    // and each is written in place. The element size given here must equal the managed struct's
    // size, or the elements would be written at the wrong addresses.
    ScriptingArray* array = ScriptingArrayNew(klass, sizeof(int32_t), players.size());
    for (size_t i = 0; i < players.size(); ++i)
        *static_cast<int32_t*>(ScriptingArrayElementAddress(array, i, sizeof(int32_t))) = players[i];
    return array;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::get_connections", Network_get_connections)

static bool Network_get_isClient()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && manager->IsClient();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::get_isClient", Network_get_isClient)

static bool Network_get_isServer()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && manager->IsServer();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::get_isServer", Network_get_isServer)

static void Network_SetLevelPrefix(int32_t prefix)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr)
        manager->SetLevelPrefix(prefix);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::SetLevelPrefix", Network_SetLevelPrefix)

static void Network_set_isMessageQueueRunning(bool running)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr)
        manager->SetMessageQueueRunning(running);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::set_isMessageQueueRunning", Network_set_isMessageQueueRunning)

static void Network_Internal_SetSendingGlobal(int32_t group, bool enabled)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr)
        manager->SetSendingEnabled(group, enabled);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::Internal_SetSendingGlobal", Network_Internal_SetSendingGlobal)

static void Network_Internal_RemoveRPCs(int32_t player, const ScriptViewID* viewID, uint32_t mask)
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RemoveRPCs(player, FromScript(viewID), mask);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::INTERNAL_CALL_Internal_RemoveRPCs", Network_Internal_RemoveRPCs)

static bool Network_HavePublicAddress()
{
    return HavePublicAddress();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::HavePublicAddress", Network_HavePublicAddress)

static int32_t Network_Internal_TestConnection(bool natType, bool forceTest)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->TestConnection(natType, forceTest) : -2;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::Internal_TestConnection", Network_Internal_TestConnection)

static bool Network_Internal_GetUseProxy()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && manager->GetUseProxy();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::Internal_GetUseProxy", Network_Internal_GetUseProxy)

static void Network_Internal_SetProxy(bool useProxy, ScriptingStringRef host, int32_t port, ScriptingStringRef password)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    // The range is tested before the cast to 16 bits, which would wrap silently: 70000 would
    // become 4464 and 65536 would become 0. A refused port leaves the current proxy settings as
    // they are.
    if (port <= 0 || port > 0xFFFF)
    {
        ErrorString("The proxy port must lie between 1 and 65535");
        return;
    }
    manager->SetProxy(useProxy, host.ToUTF8(), static_cast<unsigned short>(port), password.ToUTF8());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::Internal_SetProxy", Network_Internal_SetProxy)

// The master server.

namespace
{
// Writes a value at the field's offset inside a managed object. Nothing checks the type, so T must
// have exactly the size of the managed field: a wider one would overwrite its neighbour. A field
// the class does not have is skipped silently, which leaves a misspelled name without any error.
template <class T>
void SetHostField(ScriptingObject* host, ScriptingClass* klass, const char* name, T value)
{
    ScriptingField* field = ScriptingClassGetFieldByName(klass, name);
    if (field != nullptr)
        *reinterpret_cast<T*>(reinterpret_cast<char*>(host) + ScriptingFieldGetOffset(field)) = value;
}

// Builds one managed host record from a native entry. The fields are found by name, so renaming
// one in the managed class means changing the string here too.
ScriptingObject* NewHostData(ScriptingClass* klass, ScriptingClass* stringClass, const HostEntry& entry)
{
    // Made without running a constructor: every field comes from the entry.
    ScriptingObject* host = ScriptingObjectNew(klass);
    SetHostField<int32_t>(host, klass, "m_Nat", entry.useNat);
    SetHostField(host, klass, "m_GameType", NewString(entry.gameType));
    SetHostField(host, klass, "m_GameName", NewString(entry.gameName));
    SetHostField<int32_t>(host, klass, "m_ConnectedPlayers", entry.connectedPlayers);
    SetHostField<int32_t>(host, klass, "m_PlayerLimit", entry.playerLimit);
    // The array is reachable only through this local until m_IP points to it. That is enough to
    // keep it alive while the strings are made, because the collector scans the stack. A host
    // without addresses gets an empty array.
    ScriptingArray* addresses = ScriptingArrayNew(stringClass, sizeof(ScriptingObject*), entry.IP.size());
    for (size_t i = 0; i < entry.IP.size(); ++i)
        SetScriptingArrayObjectElement(addresses, i, NewString(entry.IP[i]));
    SetHostField(host, klass, "m_IP", addresses);
    SetHostField<int32_t>(host, klass, "m_Port", entry.port);
    // The flag is stored as a 32-bit 0 or 1, the width its managed field is written with, and not
    // as a one-byte bool.
    SetHostField<int32_t>(host, klass, "m_PasswordProtected", entry.passwordProtected ? 1 : 0);
    SetHostField(host, klass, "m_Comment", NewString(entry.comment));
    SetHostField(host, klass, "m_GUID", NewString(entry.guid));
    return host;
}
}  // namespace

static void MasterServer_RequestHostList(ScriptingStringRef gameTypeName)
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->RequestHostList(gameTypeName.ToUTF8());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.MasterServer::RequestHostList", MasterServer_RequestHostList)

static ScriptingArray* MasterServer_PollHostList()
{
    MasterServerInterface* master = GetMasterServerInterfacePtr();
    // PollHostList returns a copy, so the loop below works on a fixed list even if the interface's
    // own one changes. Polling does not ask the master server for anything: it shows what earlier
    // requests have brought in, and an empty list gives an empty array.
    const std::vector<HostEntry> hosts = master != nullptr ? master->PollHostList() : std::vector<HostEntry>();
    ScriptingClass* klass = GetEngineScriptingClass("HostData", false);
    ScriptingClass* stringClass = GetScriptingClass("", "System", "String");
    if (klass == nullptr || stringClass == nullptr)
        return nullptr;
    // HostData is a class, so the elements are references of pointer size and go in through the
    // object setter, unlike the plain values in Network_get_connections.
    ScriptingArray* array = ScriptingArrayNew(klass, sizeof(ScriptingObject*), hosts.size());
    for (size_t i = 0; i < hosts.size(); ++i)
        SetScriptingArrayObjectElement(array, i, NewHostData(klass, stringClass, hosts[i]));
    return array;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.MasterServer::PollHostList", MasterServer_PollHostList)

static void MasterServer_RegisterHost(ScriptingStringRef gameTypeName, ScriptingStringRef gameName,
                                      ScriptingStringRef comment)
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->RegisterHost(gameTypeName.ToUTF8(), gameName.ToUTF8(), comment.ToUTF8());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.MasterServer::RegisterHost", MasterServer_RegisterHost)

static void MasterServer_UnregisterHost()
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->UnregisterHost();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.MasterServer::UnregisterHost", MasterServer_UnregisterHost)

// The invoker of received script calls: the methods of that name marked
// [RPC] on the scripts of the view's game object, when their parameters
// match the arguments' kinds, with a trailing NetworkMessageInfo where one is
// declared.
namespace
{
// These names must be spelled exactly as ScriptClassText writes them, since matching compares the
// two texts. The match is strict and converts nothing: an int argument does not fit a float
// parameter. Every kind that can be sent needs a line here, or no method could receive it.
const char* ScriptClassOfKind(RPCArgumentKind kind)
{
    switch (kind)
    {
        case kRPCArgumentInt:
            return "System.Int32";
        case kRPCArgumentFloat:
            return "System.Single";
        case kRPCArgumentBool:
            return "System.Boolean";
        case kRPCArgumentString:
            return "System.String";
        case kRPCArgumentVector3:
            return "VantuEngine.Vector3";
        case kRPCArgumentVector3Array:
            return "VantuEngine.Vector3[]";
        case kRPCArgumentQuaternion:
            return "VantuEngine.Quaternion";
        case kRPCArgumentViewID:
            return "VantuEngine.NetworkViewID";
        case kRPCArgumentPlayer:
            return "VantuEngine.NetworkPlayer";
    }
    return "";
}

// What a script sees of the call, laid out as the managed struct.
struct ScriptMessageInfo
{
    // The offsets follow the managed struct: the timestamp at 0, the sender at 8 and the view id
    // from 12 to 24, with no padding between them. The struct is handed to scripts by address, so
    // a change on one side alone would shift what they read.
    double timestamp;
    int32_t sender;
    ScriptViewID viewID;
};

// Gives an empty text when the parameter's type or class cannot be resolved, which equals none of
// the names that ScriptClassOfKind lists.
std::string ParameterClassText(ScriptingMethodHandle* method, int index)
{
    ScriptingType* type = ScriptingMethodGetArgumentType(method, index);
    ScriptingClass* klass = type != nullptr ? ScriptingClassFromType(type) : nullptr;
    return klass != nullptr ? ScriptClassText(klass) : std::string();
}

// 0: no match; 1: the arguments alone; 2: with a trailing NetworkMessageInfo.
int MatchParameters(ScriptingMethodHandle* method, const std::vector<RPCArgument>& arguments)
{
    // For a call carrying an int and a string, a method taking (int, string) gives 1, one taking
    // (int, string, NetworkMessageInfo) gives 2, and (int, string, int) gives 0. The counts are
    // compared first, so most overloads drop out before any class name is built.
    const int count = ScriptingMethodGetArgumentCount(method);
    const int given = static_cast<int>(arguments.size());
    if (count != given && count != given + 1)
        return 0;
    for (int i = 0; i < given; ++i)
        if (ParameterClassText(method, i) != ScriptClassOfKind(arguments[size_t(i)].kind))
            return 0;
    if (count == given)
        return 1;
    return ParameterClassText(method, given) == "VantuEngine.NetworkMessageInfo" ? 2 : 0;
}

// Visits the instance methods marked [RPC], starting with the script's own class and going up
// through its parents, so methods declared in a base class are found as well. Static methods are
// passed over because a call always has a script instance. Registration and receiving both use
// this walk and so agree on what counts as an RPC.
void ForEachRPCMethod(ScriptBehaviour& script, const std::function<void(ScriptingMethodHandle*)>& visit)
{
    ScriptingClass* attribute = GetEngineScriptingClass("RPC", true);
    if (attribute == nullptr || script.GetClass() == nullptr)
        return;
    dynamic_array<ScriptingMethodHandle*> methods(kMemTempAlloc);
    for (ScriptingClass* klass = script.GetClass(); klass != nullptr; klass = ScriptingClassGetParent(klass))
        ScriptingClassGetMethods(klass, methods);
    for (ScriptingMethodHandle* method : methods)
        if (ScriptingMethodIsInstance(method) && ScriptingMethodHasAttribute(method, attribute))
            visit(method);
}

// The [RPC] methods of a script class that take a call of that name with
// those argument kinds, found by reflection once per class, name and kinds:
// every received call would otherwise walk the class's methods and their
// parameter types. Script classes stay loaded for the player's life.
// The list stays valid while the map grows: its nodes never move.
const std::vector<ScriptingMethodHandle*>& MatchingRPCMethods(ScriptBehaviour& script, const char* name,
                                                              const std::vector<RPCArgument>& arguments)
{
    static std::unordered_map<std::string, std::vector<ScriptingMethodHandle*>> s_Matches;
    // Main thread only: one key buffer serves every lookup without allocating.
    static std::string key;
    ScriptingClass* klass = script.GetClass();
    // The key is the class pointer's raw bytes, then the name, a colon and one letter per
    // argument. "Hit" with two arguments of kinds 0 and 2 ends in "Hit:AC". The pointer part has a
    // fixed width, so it cannot run into the name, and overloads with different kinds get separate
    // entries.
    key.assign(reinterpret_cast<const char*>(&klass), sizeof(klass));
    key += name;
    key += ':';
    for (const RPCArgument& argument : arguments)
        key += static_cast<char>('A' + argument.kind);
    auto found = s_Matches.find(key);
    if (found == s_Matches.end())
    {
        // An empty result is stored as well, so a call that no method of the class takes costs the
        // search only once.
        std::vector<ScriptingMethodHandle*> matches;
        ForEachRPCMethod(
            script,
            [&](ScriptingMethodHandle* method)
            {
                // The name is compared first, being far cheaper than reading the parameter types.
                // Both forms that MatchParameters accepts are kept in one list, since the invoker
                // passes the same values to either.
                if (std::strcmp(ScriptingMethodGetName(method), name) == 0 && MatchParameters(method, arguments) != 0)
                    matches.push_back(method);
            });
        // The shared key still holds this look-up, because nothing in the search above calls back
        // into this function. The map takes its own copy, so the buffer can be rewritten next
        // time.
        found = s_Matches.emplace(key, std::move(matches)).first;
    }
    return found->second;
}

// Whether the object of that id still stands: a called method may destroy
// its own object (a picked-up item, a left player's character), and with it
// the scripts still to be called.
bool StillAlive(int instanceID)
{
    // Asks by id because a pointer to a destroyed object cannot be tested. The id must therefore
    // be read before the call that might destroy the object.
    return Object::IDToPointer(instanceID) != nullptr;
}

// Visit returns false once its script's object is gone.
template <class Visit>
void ForEachScript(NetworkView& view, Visit visit)
{
    Vantu::GameObject* gameObject = view.GetGameObject();
    if (gameObject == nullptr)
        return;
    // Taken before the first visit, as the game object may be gone afterwards. The loop leaves
    // before it touches gameObject again when either the visit returns false or this id no longer
    // resolves. The component count is read anew on each turn, so scripts may add or remove
    // components during a call.
    const int gameObjectID = gameObject->GetInstanceID();
    // A loaded entry may name a component its file lacked: the cast of its
    // null pointer is null, so it is passed over.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        if (ScriptBehaviour* script = dynamic_cast<ScriptBehaviour*>(gameObject->GetComponentPtrAtIndex(i)))
            if (script->GetInstance() != nullptr)
                if (!visit(*script) || !StillAlive(gameObjectID))
                    return;
}

// Strong handles on the managed objects made for one received call, when
// its values are kept where the collector does not look.
class KeptArguments
{
public:
    explicit KeptArguments(bool needed) : m_Needed(needed) {}
    // A copy would hold the same handles and free them a second time.
    KeptArguments(const KeptArguments&) = delete;
    KeptArguments& operator=(const KeptArguments&) = delete;
    ~KeptArguments()
    {
        for (ScriptingGCHandle handle : m_Handles)
            ScriptingGCHandleFree(handle);
    }
    template <class T>
    T* Keep(T* object)
    {
        // A call that keeps its values on the stack creates no handles at all. The object is
        // returned unchanged, so that Keep can wrap the expression that makes it.
        if (m_Needed && object != nullptr)
            m_Handles.push_back(ScriptingGCHandleNew(reinterpret_cast<ScriptingObject*>(object)));
        return object;
    }

private:
    bool m_Needed;
    std::vector<ScriptingGCHandle> m_Handles;
};

// The limit counts the call's own arguments. The stack array of values has one slot more, 9 in
// all, because the message info follows the last argument; a call with 9 arguments already goes to
// the heap.
const size_t kStackArguments = 8;

// A kept receive list is let go like a kept send list; a distinct function
// keeps the two lists apart, as a call received while sending is common.
void TrimReceivedArguments(std::vector<RPCArgument>& arguments)
{
    TrimArguments(arguments);
}

// The list every received script call unpacks into.
using ReceivedArguments = SendStorage<std::vector<RPCArgument>, TrimReceivedArguments>;

// Unpacks the payload, turns each argument into what the managed runtime expects and calls every
// matching method on the view's scripts. The result tells whether at least one method was called,
// and a method that threw counts as called. A payload that does not unpack is dropped before any
// script runs.
bool InvokeScriptRPC(NetworkView& view, const char* name, NetKit::BitStream& payload, NetworkPlayer sender,
                     const NetworkViewID& viewID, double timestamp)
{
    ReceivedArguments keptArguments;
    std::vector<RPCArgument>& arguments = keptArguments.Get();
    std::string error;
    if (!UnpackRPCArguments(payload, arguments, error))
    {
        ErrorString("RPC " + std::string(name) + " was dropped: " + error + ".");
        return false;
    }
    // Every value as the managed side takes it; pointers into these stay
    // put. A call of a few arguments keeps them on this stack, which the
    // collector scans. Longer calls keep them in heap memory, which it does
    // not: there a string or array made here is held by a handle until the
    // last script's call returns, or the next allocation (or an earlier
    // script's call) could collect it.
    const size_t count = arguments.size();
    void* stackValues[kStackArguments + 1];
    int32_t stackInts[kStackArguments];
    ScriptViewID stackIDs[kStackArguments];
    std::vector<void*> heapValues;
    std::vector<int32_t> heapInts;
    std::vector<ScriptViewID> heapIDs;
    const bool onStack = count <= kStackArguments;
    if (!onStack)
    {
        // Sized once and never grown afterwards, since values will hold addresses inside heapInts
        // and heapIDs that a reallocation would leave dangling. A call with 12 arguments gets 13
        // value slots, the last for the message info.
        heapValues.resize(count + 1);
        heapInts.resize(count);
        heapIDs.resize(count);
    }
    void** values = onStack ? stackValues : heapValues.data();
    int32_t* ints = onStack ? stackInts : heapInts.data();
    ScriptViewID* ids = onStack ? stackIDs : heapIDs.data();
    KeptArguments kept(!onStack);
    // The runtime takes a reference type as the object pointer itself and a value type as the
    // address of its data. Strings and arrays below therefore store the object, and the other
    // kinds store an address that must stay valid until the last script has returned.
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        RPCArgument& argument = arguments[i];
        switch (argument.kind)
        {
            case kRPCArgumentString:
                values[i] = kept.Keep(NewString(argument.text));
                break;
            case kRPCArgumentVector3Array:
            {
                ScriptingClass* vector3 = GetEngineScriptingClass("Vector3", false);
                // The flat float list is cut back into triples: 6 floats make an array of 2
                // vectors.
                const size_t length = argument.vectors.size() / 3;
                ScriptingArray* array = ScriptingArrayNew(vector3, 3 * sizeof(float), length);
                for (size_t e = 0; e < length; ++e)
                    std::memcpy(ScriptingArrayElementAddress(array, e, 3 * sizeof(float)), &argument.vectors[e * 3],
                                3 * sizeof(float));
                // The handle is made after the copying, which allocates nothing managed, so the
                // array cannot be collected before it is held.
                values[i] = kept.Keep(array);
                break;
            }
            case kRPCArgumentViewID:
                // The native id has its own representation, so a copy in the script layout is made
                // in the slot belonging to this argument, and scripts get the address of that
                // copy.
                ids[i] = ScriptViewID{int32_t(argument.viewID.GetLevelPrefix()), int32_t(argument.viewID.GetIndex()),
                                      int32_t(argument.viewID.GetType())};
                values[i] = &ids[i];
                break;
            // Both kinds are a single 32-bit number and are passed straight from the argument
            // list. The list must not be resized or released while scripts are running, which is
            // why keptArguments lives to the end of the function.
            case kRPCArgumentInt:
            case kRPCArgumentPlayer:
                values[i] = &argument.intValue;
                break;
            case kRPCArgumentBool:
                ints[i] = argument.intValue;
                values[i] = &ints[i];
                break;
            // A float, a Vector3 and a Quaternion share the values array and use its first 1, 3 or
            // 4 floats. The matched parameter type tells the runtime how many to read.
            default:
                values[i] = argument.values;
                break;
        }
    }
    ScriptMessageInfo info{
        timestamp, sender,
        ScriptViewID{int32_t(viewID.GetLevelPrefix()), int32_t(viewID.GetIndex()), int32_t(viewID.GetType())}};
    // Filled for every call, whether or not the method declares the parameter. A method without it
    // has one parameter fewer and does not look at this slot, so one array serves both forms.
    values[arguments.size()] = &info;
    bool invoked = false;
    ForEachScript(view,
                  [&](ScriptBehaviour& script)
                  {
                      // Read before any method runs, because the script may destroy itself in the
                      // call; the later checks and the exception log use this id instead of the
                      // object.
                      const int scriptID = script.GetInstanceID();
                      for (ScriptingMethodHandle* method : MatchingRPCMethods(script, name, arguments))
                      {
                          // A script may have several matching methods, and an earlier one may
                          // have destroyed it. The check stands before each call because
                          // script.GetInstance() below would otherwise read a dead object.
                          if (!StillAlive(scriptID))
                              return false;
                          ScriptingMethod call;
                          call.method = method;
                          ScriptingException* exception = nullptr;
                          ScriptingMethodInvokeDirect(call, script.GetInstance(), values, &exception);
                          // Set before the exception is looked at: the method did receive the
                          // call, so the message about a missing method would be wrong. An
                          // exception is logged, and the remaining methods and scripts still get
                          // their turn.
                          invoked = true;
                          if (exception != nullptr)
                              LogScriptingException(exception, scriptID, "RPC " + std::string(name) + ": ");
                      }
                      return StillAlive(scriptID);
                  });
    // The same error covers a view without a game object, an object without live scripts, and
    // scripts whose methods have another name or other parameters.
    if (!invoked)
        ErrorString("RPC " + std::string(name) + " was dropped: no [RPC] method of that name takes its arguments.");
    return invoked;
}

// The sending half of the hooks. A null list fails instead of being sent as an empty one. The
// error text is not reported here; for script sends, PackScriptArguments has already checked the
// list and logged what was wrong with it.
bool PackArgumentList(NetworkView&, const char*, NetKit::BitStream& payload, void* arguments)
{
    std::string error;
    return arguments != nullptr &&
           PackRPCArguments(payload, *static_cast<const std::vector<RPCArgument>*>(arguments), error);
}
}  // namespace

// Hands out the two functions that move script arguments into a packet and out again. They belong
// together: what PackRPCArguments writes for one is what UnpackRPCArguments reads for the other.
ScriptRPCHooks GetScriptRPCHooksOfScripts()
{
    ScriptRPCHooks hooks;
    hooks.pack = &PackArgumentList;
    hooks.invoke = &InvokeScriptRPC;
    return hooks;
}

// Passes on the name of every [RPC] method on the view's scripts, whatever its parameters.
// Overloads and scripts sharing a method name hand over the same name more than once. The visit
// always returns true because only reflection happens here, and no script code can remove an
// object.
void RegisterScriptRPCNamesOfView(NetworkManager& manager, NetworkView& view)
{
    ForEachScript(view,
                  [&](ScriptBehaviour& script)
                  {
                      ForEachRPCMethod(script, [&](ScriptingMethodHandle* method)
                                       { manager.RegisterScriptRPCName(ScriptingMethodGetName(method)); });
                      return true;
                  });
}

// Calls the script's instantiate handler if it has one. Most scripts need none, so a missing
// method ends the call silently. An exception from the handler is logged and does not reach the
// caller.
void SendOnNetworkInstantiate(ScriptBehaviour& script, const NetworkMessageInfo& info)
{
    ScriptingMethod method = script.GetMethod(kNetworkInstantiateEntry);
    if (method.method == nullptr || script.GetInstance() == nullptr)
        return;
    ScriptMessageInfo scriptInfo{info.timestamp, info.sender,
                                 ScriptViewID{int32_t(info.viewID.GetLevelPrefix()), int32_t(info.viewID.GetIndex()),
                                              int32_t(info.viewID.GetType())}};
    // The message info is a value type, so the handler receives the address of the local struct,
    // which lives until the call has returned.
    void* values[] = {&scriptInfo};
    ScriptingException* exception = nullptr;
    ScriptingMethodInvokeDirect(method, script.GetInstance(), values, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, script.GetInstanceID(), "OnNetworkInstantiate: ");
}

// The script state stream: the managed "BitStream" holds the packer of the
// running OnSerializeNetworkView call and loses it when the call returns.
namespace
{
// A null packer means that the script used its stream outside the serialize call. The null is
// still returned after the exception is raised, so callers must test the result before using it.
StatePacker* PackerOf(void* packer)
{
    if (packer == nullptr)
        RaiseNullReferenceException();
    return static_cast<StatePacker*>(packer);
}
}  // namespace

static bool BitStream_Internal_IsReading(void* packer)
{
    StatePacker* state = PackerOf(packer);
    return state != nullptr && state->IsReading();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.BitStream::Internal_IsReading", BitStream_Internal_IsReading)

static void BitStream_Internal_SerializeBool(void* packer, uint8_t* value)
{
    if (StatePacker* state = PackerOf(packer))
    {
        // The script's bool is one byte and the packer takes a C++ bool by reference, so the value
        // goes through a local. The write-back delivers the received value when the stream is
        // reading.
        bool flag = *value != 0;
        state->Serialize(flag);
        *value = flag ? 1 : 0;
    }
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.BitStream::Internal_SerializeBool", BitStream_Internal_SerializeBool)

static void BitStream_Internal_SerializeInt(void* packer, int32_t* value)
{
    if (StatePacker* state = PackerOf(packer))
        state->Serialize(*value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.BitStream::Internal_SerializeInt", BitStream_Internal_SerializeInt)

static void BitStream_Internal_SerializeFloat(void* packer, float* value, float maxDelta)
{
    if (StatePacker* state = PackerOf(packer))
        state->Serialize(*value, maxDelta);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.BitStream::Internal_SerializeFloat", BitStream_Internal_SerializeFloat)

static void BitStream_Internal_SerializeViewID(void* packer, ScriptViewID* value)
{
    if (StatePacker* state = PackerOf(packer))
    {
        // The same round trip as for a bool: convert to the native id, let the packer use or
        // replace it, and store the result in the script's struct.
        NetworkViewID id = FromScript(value);
        state->Serialize(id);
        *value = ScriptViewID{int32_t(id.GetLevelPrefix()), int32_t(id.GetIndex()), int32_t(id.GetType())};
    }
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.BitStream::Internal_SerializeViewID", BitStream_Internal_SerializeViewID)

bool SerializeScriptState(Vantu::Component& component, StatePacker& packer, const NetworkMessageInfo& info)
{
    // False means that no script handler was called: the component is not a script with a live
    // instance, the handler is missing, or the managed stream could not be set up. Once the
    // handler has run the result is true, even if it threw.
    ScriptBehaviour* script = dynamic_cast<ScriptBehaviour*>(&component);
    if (script == nullptr || script->GetInstance() == nullptr)
        return false;
    ScriptingMethod method = script->GetMethod(kSerializeNetViewEntry);
    ScriptingClass* klass = GetEngineScriptingClass("BitStream", false);
    ScriptingField* field = klass != nullptr ? ScriptingClassGetFieldByName(klass, "m_Ptr") : nullptr;
    if (method.method == nullptr || field == nullptr)
        return false;
    // The object is made without running a constructor, so the native pointer in m_Ptr has to be
    // set by hand before the script sees it.
    ScriptingObject* stream = ScriptingObjectNew(klass);
    if (stream == nullptr)
        return false;
    void** slot = reinterpret_cast<void**>(reinterpret_cast<char*>(stream) + ScriptingFieldGetOffset(field));
    *slot = &packer;
    ScriptMessageInfo scriptInfo{info.timestamp, info.sender,
                                 ScriptViewID{int32_t(info.viewID.GetLevelPrefix()), int32_t(info.viewID.GetIndex()),
                                              int32_t(info.viewID.GetType())}};
    // The stream is a class and goes in as the object itself, while the info is a struct and goes
    // in by address. Keeping the stream in this array on the stack also keeps it from being
    // collected before its slot is cleared below.
    void* values[] = {stream, &scriptInfo};
    ScriptingException* exception = nullptr;
    ScriptingMethodInvokeDirect(method, script->GetInstance(), values, &exception);
    // The packer lives on the caller's stack: a stream kept by the script
    // must not reach it after the call.
    *slot = nullptr;
    // Looked at only after the slot is cleared, so the stream loses its packer on the failing path
    // too. Any later use of it finds a null pointer and ends in PackerOf's exception.
    if (exception != nullptr)
        LogScriptingException(exception, script->GetInstanceID(), "OnSerializeNetworkView: ");
    return true;
}

// Creates a networked copy of the prefab and returns its script wrapper. The position and rotation
// come by address from the script's structs and are read only once both the prefab and the manager
// are known to exist; otherwise the script gets null.
static ScriptingObject* Network_INTERNAL_CALL_Instantiate(ScriptingObject* prefab, Vector3f* position,
                                                          Quaternionf* rotation, int32_t group)
{
    Object* original = ScriptingReceiver<Object>(prefab);
    NetworkManager* manager = GetNetworkManagerPtr();
    if (original == nullptr || manager == nullptr)
        return nullptr;
    return ScriptingWrapperFor(manager->Instantiate(*original, *position, *rotation, group));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::INTERNAL_CALL_Instantiate", Network_INTERNAL_CALL_Instantiate)

static void Network_INTERNAL_CALL_Destroy(const ScriptViewID* viewID)
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->DestroyNetworkObject(FromScript(viewID));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::INTERNAL_CALL_Destroy", Network_INTERNAL_CALL_Destroy)

static void Network_DestroyPlayerObjects(int32_t player)
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->DestroyPlayerObjects(player);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Network::DestroyPlayerObjects", Network_DestroyPlayerObjects)
