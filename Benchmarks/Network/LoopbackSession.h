// A server in the manager table's network slot and one client admitted over
// loopback, each holding a copy of one scene view (the server's wrapper kept
// alive for script calls, the client's carrying a receiving script): what the
// network benchmarks measure script traffic through.
#pragma once

#include <string>

#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"

struct LoopbackSession
{
    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
    ScriptingObject* serverView = nullptr;
    bool ok = false;

    // Both peers' updates until `done` holds; false when it never did.
    template <class Done>
    bool Pump(Done done)
    {
        for (int frame = 0; frame < 400000; ++frame)
        {
            server->NetworkUpdate();
            client->NetworkUpdate();
            if (done())
                return true;
        }
        return false;
    }

    // Whatever is still on its way arrives before the next measured frame.
    void Drain()
    {
        for (int frame = 0; frame < 50; ++frame)
        {
            server->NetworkUpdate();
            client->NetworkUpdate();
        }
    }

    // Makes both peers with their views (scene id `sceneID`, the object named
    // `objectName`, `clientScript` on the client's), serves `players` and
    // connects the client; true once the server lists the admitted client.
    bool Open(const char* objectName, int sceneID, ScriptingClass* clientScript, int players)
    {
        SetIsRuntimePlaying(true);
        server = MakeLiveObject<NetworkManager>();
        client = MakeLiveObject<NetworkManager>();
        server->SetScriptNotifier(&IgnoreNotifications);
        client->SetScriptNotifier(&IgnoreNotifications);
        SetManagerSlot(kNetworkManagerSlot, server);
        for (NetworkManager* manager : {server, client})
        {
            Vantu::GameObject* object = CreateGameObject(objectName, "Transform", "NetworkView", nullptr);
            NetworkView& view = static_cast<NetworkView&>(object->GetComponentAtIndex(1));
            std::string error;
            if (manager == client)
                AddComponent(*object, ClassID(ScriptBehaviour), clientScript, &error);
            view.SetStateSynchronization(NetworkView::kNoStateSynch);
            server->RemoveView(view);
            view.AssignViewID(*manager, NetworkViewID::SceneID(sceneID));
            manager->AddView(view, false);
            if (manager == server)
            {
                serverView = ScriptingWrapperFor(&view);
                ScriptingGCHandleNew(serverView);
            }
        }
        // A program's benchmarks run in a shuffled order, so the session may
        // sit unserviced for minutes between two runs of its pair; a reliable
        // message still unacknowledged then would end the connection at the
        // next update, however fast its acknowledgement arrives.
        for (NetworkManager* manager : {server, client})
            manager->GetPeer().SetTimeoutTime(kIdleGapMs);
        server->InitializeServer(players, 0, false);
        client->ConnectToSingleIP("127.0.0.1", server->GetPort(), 0, "");
        return Pump([&] { return client->IsClient() && !server->GetConnectionIndices().empty(); });
    }

private:
    static const uint32_t kIdleGapMs = 3600 * 1000;

    static void IgnoreNotifications(NetworkManager&, const MessageIdentifier&, const int*) {}
};
