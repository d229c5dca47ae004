/*
 * Steps several network managers by hand in one process and records what they log and which script
 * messages they send. The hooks installed for logging and messages are plain functions, so they
 * find their target through two file-level pointers that the constructors set and the destructors
 * clear. That allows one live log capture and one live harness at a time.
 */
#include "Runtime/Network/Tests/NetworkTestSupport.h"

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
std::vector<std::string>* g_LogLines = nullptr;
NetworkHarness* g_Harness = nullptr;

void RecordLogEntry(const std::string& entry, int, const char*, int, int mode, int, int, void*)
{
    if (g_LogLines == nullptr)
        return;
    // The last character goes, whatever it is: "Done\n" is stored as "log: Done". The empty test
    // keeps size() - 1 from wrapping.
    const size_t end = entry.empty() ? 0 : entry.size() - 1;
    g_LogLines->push_back(std::string((mode & kError) != 0 ? "error: " : "log: ") + entry.substr(0, end));
}

void RecordScriptMessage(NetworkManager& manager, const MessageIdentifier& message, const int* value)
{
    if (g_Harness == nullptr)
        return;
    std::string event = message.messageName;
    if (value != nullptr)
    {
        // Appended in two steps: the compiler warns of a bound in the
        // inlined concatenation of a literal and a temporary.
        event += ' ';
        event += std::to_string(*value);
    }
    g_Harness->Events(manager).push_back(event);
}

double TestWallClock()
{
    return NetworkHarness::s_WallClock;
}
}  // namespace

// Shared by all managers and not reset by the harness, so a moved clock carries over into the next
// test.
double NetworkHarness::s_WallClock = 1000.0;

NetworkLogCapture::NetworkLogCapture()
{
    g_LogLines = &m_Lines;
    SetLogEntryCallback(RecordLogEntry);
}

NetworkLogCapture::~NetworkLogCapture()
{
    SetLogEntryCallback(nullptr);
    g_LogLines = nullptr;
}

int NetworkLogCapture::Count(const std::string& line) const
{
    int count = 0;
    for (const std::string& recorded : m_Lines)
        count += recorded == line ? 1 : 0;
    return count;
}

NetworkHarness::NetworkHarness()
{
    EnsureEngineClassesInitialized();
    g_Harness = this;
}

NetworkHarness::~NetworkHarness()
{
    // The managers go while g_Harness is still set, so a message sent during their destruction
    // still finds its event list.
    for (NetworkManager* manager : m_Managers)
        DestroySingleObject(manager);
    g_Harness = nullptr;
}

NetworkManager& NetworkHarness::MakeManager()
{
    NetworkManager* manager = MakeLiveObject<NetworkManager>();
    manager->SetScriptNotifier(&RecordScriptMessage);
    manager->SetWallClock(&TestWallClock);
    m_Managers.push_back(manager);
    return *manager;
}

std::vector<std::string>& NetworkHarness::Events(NetworkManager& manager)
{
    // A manager without events gets an empty list here, so tests may ask before the first message.
    return m_Events[&manager];
}

bool NetworkHarness::HasEvent(NetworkManager& manager, const std::string& event)
{
    for (const std::string& recorded : Events(manager))
        if (recorded == event)
            return true;
    return false;
}

bool NetworkHarness::Pump(const std::function<bool()>& done)
{
    // 2,000 frames of at most 5 ms: the 10 s bound of every test.
    for (int frame = 0; frame < 2000; ++frame)
    {
        for (NetworkManager* manager : m_Managers)
            manager->NetworkUpdate();
        for (const std::function<void()>& service : m_Services)
            service();
        // Tested after the frame, so at least one frame runs even if the condition already holds.
        if (done())
            return true;
        ThreadSleep(0.002);
    }
    return false;
}

void NetworkHarness::PumpFrames(int frames)
{
    int count = 0;
    // Pump's own bounds apply: 0 still runs one frame, and more than 2,000 stops there.
    Pump([&] { return ++count >= frames; });
}

bool NetworkHarness::ConnectAndAdmit(NetworkManager& server, NetworkManager& client, const std::string& password)
{
    if (client.ConnectToSingleIP("127.0.0.1", server.GetPort(), 0, password) != 0)
        return false;
    // Both managers must come from MakeManager on this harness, since Pump updates no others.
    return Pump([&] { return client.IsClient(); });
}

NetKit::SystemAddress NetworkHarness::Loopback(unsigned short port)
{
    NetKit::SystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = port;
    return address;
}
