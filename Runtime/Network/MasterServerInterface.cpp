#include "Runtime/Network/MasterServerInterface.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Network/NetworkManager.h"

MasterServerInterface::MasterServerInterface(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    if (gameType.empty())
    {
        ErrorString("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_QueriedGameType = gameType;
    if (m_MasterServerAddress.empty())
        ErrorString("No master server address is set, the host list cannot be queried.");
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment)
{
    if (gameType.empty())
    {
        ErrorString("Empty game type given during host registration, aborting");
        return;
    }
    if (gameName.empty())
    {
        ErrorString("Empty game name given during host registration, aborting");
        return;
    }
    NetworkManager* network = GetNetworkManagerPtr();
    if (network == nullptr || !network->IsServer())
    {
        ErrorString("It's not possible to register a host until it is running.");
        return;
    }
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    if (m_MasterServerAddress.empty())
        ErrorString("No master server address is set, the host cannot be registered.");
}

void MasterServerInterface::UnregisterHost()
{
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
}

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return static_cast<MasterServerInterface*>(
        GetManagerSlotOfClass(kMasterServerInterfaceSlot, ClassID(MasterServerInterface)));
}

VANTU_IMPLEMENT_OBJECT_CLASS(MasterServerInterface, "MasterServerInterface")

VANTU_CORE_CLASS_REGISTRATION(MasterServerInterface)
{
    RegisterClassCallbacks(ClassID(MasterServerInterface), &MasterServerInterface::RegisterClassRecord, nullptr,
                           nullptr, nullptr);
}
