#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/NatPunchthrough.h"
#include "Platform/NetKit/NetKitTypes.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_bitset.h"
#include "Runtime/Managers/GlobalGameManager.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/NetworkViewIDAllocator.h"

namespace NetKit
{
class PeerInterface;
struct RPCParameters;
struct Packet;
}  // namespace NetKit
struct MessageIdentifier;
class NetworkView;
class ConnectionTester;
class ScriptBehaviour;
struct NetworkMessageInfo;
struct Vector3f;
struct Quaternionf;

// The values the connection calls answer with and "OnFailedToConnect" carries.
enum NetworkConnectionError
{
    kNoError = 0,
    kRSAPublicKeyMismatch = 21,
    kInvalidPassword = 23,
    kConnectionFailed = 15,
    kTooManyConnectedPlayers = 18,
    kConnectionBanned = 22,
    kAlreadyConnectedToServer = 16,
    kAlreadyConnectedToAnotherServer = -1,
    kCreateSocketOrThreadFailure = -2,
    kIncorrectParameters = -3,
    kEmptyConnectTarget = -4,
    kInternalDirectConnectFailed = -5,
    kNATTargetNotConnected = 69,
    kNATTargetConnectionLost = 71,
    kNATPunchthroughFailed = 73,
};

enum NetworkDisconnection
{
    kNetworkLostConnection = 20,
    kNetworkDisconnected = 19,
};

// The engine's message ids on the kit's channel.
enum NetworkMessageID : uint8_t
{
    kStateUpdateMessage = 127,
    kStateUpdateInitialMessage = 128,
    kServerInitializationMessage = 129,
    kRemoveRPCsMessage = 130,
    kClientInitializationMessage = 131,
    kProxyClientInitMessage = 132,
    kProxyToServerMessage = 133,
    kProxyToClientMessage = 134,
    kProxyRelayedMessage = 135,
    kProxyServerInitMessage = 136,
};

const unsigned short kDefaultProxyPort = 11746;
const unsigned short kDefaultFacilitatorPort = 51005;

namespace Vantu
{
class GameObject;
}

// An asset GUID as the settings store it, ordered word by word.
struct NetworkAssetGUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    static const char* GetTypeString() { return "GUID"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
    bool operator<(const NetworkAssetGUID& other) const
    {
        for (int i = 0; i < 4; ++i)
            if (data[i] != other.data[i])
                return data[i] < other.data[i];
        return false;
    }
    bool operator==(const NetworkAssetGUID& other) const { return !(*this < other) && !(other < *this); }
};

// One call kept in the server's buffer for players admitted later.
struct BufferedRPC
{
    std::string name;
    NetworkViewID viewID;
    NetworkPlayer player = kNoPlayerIndex;
    int group = 0;
    // The whole payload, header included.
    std::vector<uint8_t> payload;
    uint32_t payloadBits = 0;
};

// The scripting side of script RPCs. pack appends the arguments after the
// header and says whether it could; invoke reads them back from the stream
// positioned after the header and calls the methods of that name.
struct ScriptRPCHooks
{
    bool (*pack)(NetworkView& view, const char* name, NetKit::BitStream& payload, void* arguments) = nullptr;
    bool (*invoke)(NetworkView& view, const char* name, NetKit::BitStream& payload, NetworkPlayer sender,
                   const NetworkViewID& viewID, double timestamp) = nullptr;
};

// Limits the server keeps per player on its RPC buffer.
const size_t kMaxBufferedRPCsPerPlayer = 4096;
const size_t kMaxBufferedRPCBytesPerPlayer = 1024 * 1024;
// A player is served at most this many view-id batches in all, and no batch
// reaches ids without a compact form.
const int kMaxViewIDBatchesPerPlayer = 256;
const int64_t kCompactViewIDLimit = 0x20000000;

// One connected peer: on a server one per client, on a client the server.
struct NetworkPlayerRecord
{
    NetworkPlayer index = kNoPlayerIndex;
    int32_t scopeIndex = 0;
    NetKit::SystemAddress address;
    uint32_t receiveMask = ~0u;
    uint32_t sendMask = ~0u;
    bool disconnected = false;
    bool throughProxy = false;
    std::string guidText;
};

// Owns the engine's kit peer and runs a game of one server and its clients:
// starts the server, connects, takes every waiting packet once per frame,
// admits players and tells the scripts of connection events.
class NetworkManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager, NetworkManager)

public:
    enum PeerType
    {
        kNotConnected = 0,
        kServer = 1,
        kClient = 2,
    };
    // What the scripts hear; tests listen in. value is null for a message
    // without argument.
    typedef void (*ScriptNotifier)(NetworkManager& manager, const MessageIdentifier& message, const int* value);
    // Wall-clock seconds.
    typedef double (*WallClock)();

    NetworkManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NetworkManager() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void OnAfterLoad(int mode) override;

    typedef std::map<NetworkAssetGUID, PPtr<Vantu::GameObject>> AssetToPrefab;
    const AssetToPrefab& GetAssetToPrefab() const { return m_AssetToPrefab; }
    AssetToPrefab& GetAssetToPrefab() { return m_AssetToPrefab; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    // The GUID a prefab goes over the wire as; false for a prefab not listed.
    bool GetPrefabGUID(int prefabInstanceID, NetworkAssetGUID& guid) const;

    void CleanupBeforeDestroy() override;
    void FrameUpdate() override { NetworkUpdate(); }
    // The player calls it once a quit went through.
    void CleanupOnQuit() override;

    int InitializeServer(int connections, int listenPort, bool useNat);
    int ConnectToSingleIP(const std::string& address, int remotePort, int localPort, const std::string& password);
    int ConnectToIPs(const std::vector<std::string>& addresses, int remotePort, int localPort,
                     const std::string& password);
    int ConnectToServer(const std::string& address, int port, const std::string& password);
    void Disconnect(int blockMs, bool clearSecurity);
    void CloseConnection(NetworkPlayer player, bool sendNotification);
    void NetworkUpdate();
    void HandlePacket(uint8_t messageID);
    // Makes the packet the current one and dispatches it by its message id.
    void DispatchPacket(NetKit::Packet& packet);

    // The player table.
    void AdmitPlayer(const NetKit::SystemAddress& proxiedAddress);
    void HandleInitialization();
    void RemovePlayer(const NetKit::SystemAddress& address);
    void OnLostServer(int reason);
    int AllocateScopeIndex();
    int GetPlayerIndex(const NetKit::SystemAddress& address) const;
    NetworkPlayerRecord* FindPlayer(const NetKit::SystemAddress& address);
    NetworkPlayerRecord* FindPlayerByIndex(NetworkPlayer index);
    bool MaySendTo(const NetKit::SystemAddress& address, int group);
    bool MayReceiveFrom(const NetKit::SystemAddress& address, int group);
    void SetSendingEnabled(int group, bool enabled);
    bool IsSendingEnabled(int group) const;
    const std::vector<NetworkPlayerRecord>& GetPlayers() const { return m_Players; }
    std::vector<NetworkPlayer> GetConnectionIndices() const;
    int GetConnectionCount() const { return static_cast<int>(m_Players.size()); }
    NetKit::SystemAddress GetSystemAddressOfPlayer(NetworkPlayer index) const;
    // Address text without port and port of a player index ("" and 0 when
    // it is not connected).
    std::string GetIPAddressOfPlayer(NetworkPlayer index) const;
    int GetPortOfPlayer(NetworkPlayer index) const;

    // View-id ownership.
    bool IsMine(const NetworkViewID& id) const { return m_Allocator.FindOwner(id) == m_PlayerID; }
    NetworkPlayer GetOwner(const NetworkViewID& id) const { return m_Allocator.FindOwner(id); }
    const NetworkViewIDAllocator& GetAllocator() const { return m_Allocator; }
    // An id for an object made at run time; asks for batches ahead of need.
    NetworkViewID AllocateViewID();
    void ReceiveViewIDBatchRequest(NetKit::RPCParameters& call);
    void ReceiveViewIDBatch(NetKit::RPCParameters& call);

    // Plain queries and settings.
    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    int GetPeerType() const { return m_PeerType; }
    NetworkPlayer GetPlayerID() const { return m_PlayerID; }
    int GetPort() const;
    bool IsPasswordProtected() const;
    int GetMaxConnections() const { return m_MaxConnections; }
    bool GetUseNat() const { return m_UseNat; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    int GetLevelPrefix() const { return m_LevelPrefix; }
    void SetLevelPrefix(int prefix) { m_LevelPrefix = prefix; }
    bool GetMessageQueueRunning() const { return m_MessageQueueRunning; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    uint32_t GetSendGroupMask() const { return m_SendGroupMask; }
    const NetKit::SystemAddress& GetServerAddress() const { return m_ServerAddress; }
    NetKit::PeerInterface& GetPeer() { return *m_Peer; }
    const NetKit::Packet* GetCurrentPacket() const { return m_Packet; }
    size_t GetScopeIndexCount() const { return m_ScopeIndices.size(); }

    // The view lists: the synchronised or unsynchronised list of enabled
    // views, and every loaded view.
    void AddView(NetworkView& view, bool synchronised);
    void RemoveView(NetworkView& view);
    void AddToAllViews(NetworkView& view);
    void RemoveFromAllViews(NetworkView& view);
    const std::vector<NetworkView*>& GetAllViews() const { return m_AllViews; }
    // An enabled view with the id, or null.
    NetworkView* FindView(const NetworkViewID& id) const;

    // Remote procedure calls.
    // Registers a script method name with the kit; false for a name the kit
    // cannot carry.
    bool RegisterScriptRPCName(const std::string& name);
    static void SetScriptRPCHooks(const ScriptRPCHooks& hooks);
    // Back to the hooks of script calls (packing their argument lists).
    static void ResetScriptRPCHooks();
    static ScriptRPCHooks GetScriptRPCHooks();
    // The script calls of a view: mode 0-2 (bit 4 buffered) or one player.
    void SendViewRPC(NetworkView& view, const std::string& name, int mode, void* arguments);
    void SendViewRPCToPlayer(NetworkView& view, const std::string& name, NetworkPlayer player, void* arguments);
    void SendRPC(const char* name, int mode, NetKit::BitStream& payload, const NetworkViewID& viewID, int group);
    void SendRPCToPlayer(const char* name, const NetworkPlayerRecord& record, NetKit::BitStream& payload, int group);
    void BroadcastRPC(const char* name, const NetKit::BitStream& payload, const NetKit::SystemAddress& excluded,
                      const uint64_t* timestamp, int group);
    void AddRPCToBuffer(const char* name, NetworkPlayer player, const NetworkViewID& viewID, int group,
                        const NetKit::BitStream& payload);
    void RelayRPC(const char* name, int mode, const NetworkViewID& viewID, int group, const uint64_t* timestamp,
                  const NetKit::SystemAddress& sender, const NetKit::BitStream& payload);
    void RelayRPCToPlayer(const char* name, const NetKit::BitStream& payload, NetworkPlayer player);
    void SendBufferedRPCs(const NetworkPlayerRecord& record);
    void RemoveRPCs(NetworkPlayer player, const NetworkViewID& viewID, uint32_t groupMask);
    void ReceiveScriptRPC(NetKit::RPCParameters& call, const char* name);
    const std::vector<BufferedRPC>& GetBufferedRPCs() const { return m_BufferedRPCs; }

    // Network instantiation: the same prefab made on every peer with the same
    // view ids, and buffered for later players; destruction everywhere.
    typedef void (*InstantiateNotifier)(ScriptBehaviour& script, const NetworkMessageInfo& info);
    Object* Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group);
    Object* InstantiateFromPayload(NetKit::BitStream& payload, const NetKit::SystemAddress& sender, uint64_t timestamp);
    void DestroyNetworkObject(const NetworkViewID& id);
    void DestroyPlayerObjects(NetworkPlayer player);
    void ReceiveNetworkInstantiate(NetKit::RPCParameters& call);
    void ReceiveNetworkDestroy(NetKit::RPCParameters& call);
    // Who runs "OnNetworkInstantiate" of an instantiated object's scripts.
    static void SetInstantiateNotifier(InstantiateNotifier notifier);
    static InstantiateNotifier GetInstantiateNotifier();

    // State synchronisation: the per-frame send pass at the send rate and
    // the handler of messages 127 and 128.
    void RunStateSendPass();
    void ReceiveState(const NetKit::SystemAddress& sender);

    void SetScriptNotifier(ScriptNotifier notifier);
    void SetWallClock(WallClock clock);

    // The connection tester: its endpoint is a setting (an unset host means
    // this machine). A test runs with its own peer; natType asks for the NAT
    // type instead of whether the listen port can be reached. Answers the
    // last result, -1 while a test runs.
    int TestConnection(bool natType, bool forceTest);
    int GetLastConnectionTestResult() const { return m_LastConnectionTestResult; }
    void SetConnectionTesterEndpoint(const std::string& host, unsigned short port);
    ConnectionTester* GetConnectionTester() const { return m_ConnectionTester.get(); }

    // The relay proxy: a server registers there and is reached through it;
    // a client reaches its server through it. An unset host means this
    // machine.
    void SetProxy(bool useProxy, const std::string& host, unsigned short port, const std::string& password);
    bool GetUseProxy() const { return m_UseProxy; }
    const NetKit::SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    int GetRelayPort() const { return m_RelayPort; }

    // NAT punch-through through the facilitator, whose endpoint is a setting
    // (an unset host means this machine).
    int ConnectToGuid(const NetKit::NetKitGUID& guid, int localPort, const std::string& password);
    void SetFacilitatorEndpoint(const std::string& host, unsigned short port);
    const NetKit::SystemAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    // The master server's redirect.
    void ChangeFacilitator(const NetKit::SystemAddress& address);
    // Sends to a player or the server, through the proxy where it came
    // through it (framed 134 with its address) or where this client uses it
    // (framed 133).
    bool SendMessageTo(const NetKit::BitStream& message, const NetKit::SystemAddress& target,
                       NetKit::PacketReliability reliability = NetKit::RELIABLE_ORDERED);
    bool SendRPCTo(const char* name, const NetKit::BitStream& payload, const NetKit::SystemAddress& target,
                   const uint64_t* timestamp);

    // The three gates of the debug level.
    void NetworkError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void NetworkInfo(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void NetworkDetail(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    void NotifyScripts(const MessageIdentifier& message, int value);
    void NotifyScripts(const MessageIdentifier& message);
    void SetUseNat(bool useNat);
    void HandleDisconnection(uint8_t messageID);
    void ClientInit();
    void HandleRemoveRPCs();
    void RemoveBufferedRPCs(NetworkPlayer player, const NetworkViewID& viewID, uint32_t groupMask);
    // Drops a message that cannot be read, with one line per sender.
    void DropMalformed(const char* what);
    void DropFromSender(const char* what);
    // Takes the views of the game object's hierarchy off the lists, then
    // destroys it as scripts do.
    void DestroyViewObject(NetworkView& view);
    std::string SenderText() const;

    bool m_MessageQueueRunning;
    float m_Sendrate;
    double m_LastStateSend;
    int m_PeerType;
    NetworkPlayer m_PlayerID;
    NetworkPlayer m_LastPlayerID;
    int m_MinimumAllocatableViewIDs;
    std::unique_ptr<NetKit::PeerInterface> m_Peer;
    NetKit::Packet* m_Packet;
    int m_LevelPrefix;
    NetKit::BitStream m_Stream;
    NetKit::SystemAddress m_ServerAddress;
    std::string m_ConnectPassword;
    std::vector<NetworkView*> m_SyncViews;
    std::vector<NetworkView*> m_NonSyncViews;
    std::vector<NetworkView*> m_AllViews;
    std::vector<NetworkPlayerRecord> m_Players;
    int m_DebugLevel;
    NetworkViewIDAllocator m_Allocator;
    uint32_t m_SendGroupMask;
    bool m_UseNat;
    bool m_InternalConnectPending;
    double m_InternalConnectStart;
    // Set while a client waits for the server's initialisation answer.
    bool m_AwaitingInitialization;
    // A server whose initialisation was refused: its disconnection is not
    // the loss of a server this client had.
    NetKit::SystemAddress m_RefusedServerAddress;
    std::vector<bool> m_ScopeIndices;
    int m_MaxConnections;
    ScriptNotifier m_Notifier;
    WallClock m_WallClock;
    AssetToPrefab m_AssetToPrefab;
    std::map<int, NetworkAssetGUID> m_PrefabToAsset;
    std::vector<BufferedRPC> m_BufferedRPCs;
    std::vector<std::string> m_ScriptRPCNames;
    // Players already warned that their buffer is full.
    std::vector<NetworkPlayer> m_BufferFullWarned;
    // Senders already told about a message they sent wrong.
    std::vector<NetKit::SystemAddress> m_ReportedSenders;
    std::unique_ptr<ConnectionTester> m_ConnectionTester;
    int m_LastConnectionTestResult = -1;
    NetKit::SystemAddress m_ConnectionTesterAddress;
    std::string m_ConnectionTesterHost;
    // The tester's own events on this peer: true when the packet was one.
    bool HandleConnectionTesterPacket(uint8_t messageID);
    // The proxy's messages and events: true when the packet was one.
    bool HandleProxyPacket(uint8_t messageID);
    void HandleRelayedMessage();
    // Instead of OnServerInitialized: the server's registration at the proxy.
    void ConnectServerToProxy();
    int ConnectClientToProxy(const std::string& address, int port, const std::string& password);
    bool m_UseProxy = false;
    NetKit::SystemAddress m_ProxyAddress;
    std::string m_ProxyHost;
    std::string m_ProxyPassword;
    int m_RelayPort = 0;
    // A client's wanted server while it speaks through the proxy.
    NetKit::SystemAddress m_ProxiedServerAddress;
    // Punch-through: true when the packet was the client's or its result's.
    bool HandleNatPacket(uint8_t messageID);
    void HandleNatResult(const NetKit::Packet& result);
    void ConnectToFacilitator();
    NetKit::NatPunchthroughClient m_Punchthrough;
    NetKit::SystemAddress m_FacilitatorAddress;
    NetKit::SystemAddress m_OldFacilitatorAddress;
    std::string m_FacilitatorHost;
    NetKit::NetKitGUID m_NATTarget;
};

// The manager whose kit peer is running received calls (null after).
void SetReceivingNetworkManager(NetworkManager* manager);
NetworkManager* GetReceivingNetworkManager();
// Registers the two instantiation calls with a kit peer.
void RegisterNetworkInstantiateCalls(NetKit::PeerInterface& peer);
// Runs "OnNetworkInstantiate" of a script with the info.
void SendOnNetworkInstantiate(ScriptBehaviour& script, const NetworkMessageInfo& info);
// The hooks of script calls: packing their argument lists and invoking the
// [RPC] methods of a view's scripts.
ScriptRPCHooks GetScriptRPCHooksOfScripts();
// Registers the [RPC] method names of the view's scripts with the manager.
void RegisterScriptRPCNamesOfView(NetworkManager& manager, NetworkView& view);
// Registers the two view-id batch calls with a kit peer.
void RegisterViewIDBatchCalls(NetKit::PeerInterface& peer);

// The manager in its table slot, or null.
NetworkManager* GetNetworkManagerPtr();
