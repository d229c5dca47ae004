#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NetKit/NetKitTypes.h"
#include "Platform/NetKit/TableDatabase.h"
#include "Runtime/Managers/GlobalGameManager.h"

namespace NetKit
{
class PeerInterface;
}
struct MessageIdentifier;

// One game the master server lists, as it arrived.
struct HostEntry
{
    int32_t useNat = 0;
    std::string gameType;
    std::string gameName;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    std::vector<std::string> IP;
    int32_t port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

// What "OnMasterServerEvent" carries.
enum MasterServerEvent
{
    kRegistrationFailedGameName = 0,
    kRegistrationFailedGameType = 1,
    kRegistrationFailedNoServer = 2,
    kRegistrationSucceeded = 3,
    kHostListReceived = 4,
};

const unsigned short kDefaultMasterServerPort = 24466;
// The master server's own messages.
const uint8_t kMasterServerRowIDMessage = 200;
const uint8_t kMasterServerRedirectMessage = 201;
const uint8_t kMasterServerTextMessage = 202;
// Cells of a host-list row, by position: the master server puts four of its
// own ahead of the eight a host registers, and the host's GUID after them.
const size_t kHostListFirstCell = 4;
const size_t kHostListGUIDCell = 12;

// Resolves an endpoint whose address is still 0: an unset host means this
// machine. A look-up gives up after 2 seconds; on failure the error is logged
// and the address stays 0.
void ResolveEndpoint(NetKit::SystemAddress& address, const std::string& host, const char* error);

// Lists a hosted game on the master server and fetches the games of a type.
// A host registers through the network manager's peer; queries use a peer of
// this manager.
class MasterServerInterface : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager, MasterServerInterface)

public:
    typedef void (*ScriptNotifier)(const MessageIdentifier& message, int value);
    typedef double (*WallClock)();
    // The local addresses, as GetLocalAddresses gives them.
    typedef std::vector<std::string> (*AddressSource)();

    MasterServerInterface(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    void CleanupBeforeDestroy() override;
    void CleanupOnQuit() override;
    void FrameUpdate() override { NetworkUpdate(); }

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void UnregisterHost();
    void RequestHostList(const std::string& gameType);
    std::vector<HostEntry> PollHostList() const { return m_HostList; }
    void NetworkUpdate();
    // A packet of the query peer, or of the network manager's peer whose
    // sender is the master server.
    void HandleMasterServerPacket(const NetKit::Packet& packet);
    // The network manager's disconnect: unregister, stop querying.
    void OnNetworkDisconnect();
    bool IsMasterServerAddress(const NetKit::SystemAddress& address) const { return address == m_MasterServerAddress; }

    // The endpoint: an empty host means this machine.
    void SetMasterServerEndpoint(const std::string& host, unsigned short port);
    void ReadEndpointSetting();
    const NetKit::SystemAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    int32_t GetRowID() const { return m_RowID; }
    bool IsRegistered() const { return m_Registered; }
    NetKit::PeerInterface& GetQueryPeer() { return *m_QueryPeer; }

    void SetScriptNotifier(ScriptNotifier notifier) { m_Notifier = notifier; }
    void SetWallClock(WallClock clock);
    void SetAddressSource(AddressSource source);

private:
    bool ConnectForRegistration();
    void RunRegistration(bool fromScript);
    void HostUpdate();
    // False when every value equals what was last sent.
    bool RebuildRegistrationCells();
    const std::vector<std::string>& LocalAddresses();
    bool SendRegistration(bool withRowID);
    void ReceiveHostList(const NetKit::Packet& packet);
    void Redirect(const NetKit::Packet& packet);
    void Notify(const MessageIdentifier& message, int value);
    void Info(const std::string& text) const;
    void Detail(const std::string& text) const;
    void LevelError(const std::string& text) const;

    std::unique_ptr<NetKit::PeerInterface> m_QueryPeer;
    NetKit::LightweightDatabaseClient m_QueryClient;
    NetKit::LightweightDatabaseClient m_RegistrationClient;
    bool m_RegistrationPending = false;
    bool m_QueryPending = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostEntry> m_HostList;
    int32_t m_RowID = -1;
    bool m_Registered = false;
    double m_LastUpdate = 0;
    NetKit::SystemAddress m_MasterServerAddress;
    NetKit::SystemAddress m_OldMasterServerAddress;
    std::string m_MasterServerHost;
    uint8_t m_Version[3] = {2, 0, 0};
    int m_UpdateRate = 10;
    NetKit::CellUpdate m_Cells[8];
    double m_LastQuery = 0;
    ScriptNotifier m_Notifier;
    WallClock m_WallClock;
    AddressSource m_AddressSource;
    // Host updates rebuild the cells every frame; the interface list is read
    // at most once a second.
    std::vector<std::string> m_LocalAddresses;
    double m_LocalAddressesReadAt = -1;
    std::vector<uint8_t> m_AddressSlots;
};

MasterServerInterface* GetMasterServerInterfacePtr();
