#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Managers/GlobalGameManager.h"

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

// The master-server client: the last host list received and the game this
// peer registered. Its address is a setting with no default, so until one is
// set nothing is sent and the host list stays empty.
class MasterServerInterface : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager, MasterServerInterface)

public:
    MasterServerInterface(MemLabelIdentifier label, ObjectCreationMode mode);

    void QueryHostList(const std::string& gameType);
    std::vector<HostEntry> PollHostList() const { return m_HostList; }
    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void UnregisterHost();

    const std::string& GetMasterServerAddress() const { return m_MasterServerAddress; }
    void SetMasterServerAddress(const std::string& address) { m_MasterServerAddress = address; }

private:
    std::vector<HostEntry> m_HostList;
    std::string m_QueriedGameType;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::string m_MasterServerAddress;
};

MasterServerInterface* GetMasterServerInterfacePtr();
