#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/NetKit/NetKitTypes.h"
#include "Runtime/Network/NetworkManager.h"

// Every log line while it exists: "error: text" or "log: text".
class NetworkLogCapture
{
public:
    NetworkLogCapture();
    ~NetworkLogCapture();
    const std::vector<std::string>& Lines() const { return m_Lines; }
    // How many lines equal the text.
    int Count(const std::string& line) const;
    void Clear() { m_Lines.clear(); }

private:
    std::vector<std::string> m_Lines;
};

// Network managers in one process, each its own kit host on 127.0.0.1 with a
// port the system picks, serviced in fixed steps. The script messages each
// manager sends are recorded as "OnPlayerConnected 2" or "OnConnectedToServer".
class NetworkHarness
{
public:
    NetworkHarness();
    ~NetworkHarness();
    NetworkHarness(const NetworkHarness&) = delete;
    NetworkHarness& operator=(const NetworkHarness&) = delete;

    NetworkManager& MakeManager();
    std::vector<std::string>& Events(NetworkManager& manager);
    bool HasEvent(NetworkManager& manager, const std::string& event);
    // Runs every manager's frame update until done() holds, at most 10 s.
    bool Pump(const std::function<bool()>& done);
    // A fixed number of frames, for things that must not happen.
    void PumpFrames(int frames);
    // Connects a client to the server and pumps until it is admitted.
    bool ConnectAndAdmit(NetworkManager& server, NetworkManager& client, const std::string& password = "");
    static NetKit::SystemAddress Loopback(unsigned short port);
    // Runs each frame after the managers (a bare kit peer's servicing).
    void AddService(std::function<void()> service) { m_Services.push_back(std::move(service)); }

    // The wall clock of internal connects; tests move it.
    static double s_WallClock;

private:
    std::vector<NetworkManager*> m_Managers;
    std::vector<std::function<void()>> m_Services;
    std::map<NetworkManager*, std::vector<std::string>> m_Events;
};
