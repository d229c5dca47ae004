using VantuEngine;

// Joins a network game, directly by address and port or through the master
// server's list; checks the host's answer, loads the host's level, keeps the
// host told of the local player's name and team, and returns to the landing
// level when the connection ends. Shares its object and network view with
// the game server and the players list.
public class GameClient : ScriptBehaviour
{
    // Seconds after which an attempt no longer counts as in progress.
    public float ConnectionTimeOut = 10;
    // A connection attempt is under way.
    public bool isConnecting;
    // The host chosen from the master server's list; none means a direct connection.
    [System.NonSerialized]
    public HostData ServerSelected;
    // The last ping time, there and back, in seconds.
    public float Delay;

    NetworkView networkViewer;
    float timeConnecting;

    void Start()
    {
        networkViewer = GetComponent<NetworkView>();
    }

    void Update()
    {
        if (isConnecting && Time.time > timeConnecting + ConnectionTimeOut)
            isConnecting = false;
        Game.GameManager manager = GameRegistry.gameManager;
        if (Network.isClient && manager && manager.IsPlaying && networkViewer)
            networkViewer.RPC("UpdateMyInfo", RPCMode.Server, manager.PlayerID, manager.UserName, manager.Team, true);
    }

    public void GameSelected(HostData game)
    {
        ServerSelected = game;
    }

    public void AttemptConnectToServer()
    {
        if (GameRegistry.playersManager)
            GameRegistry.playersManager.ClearPlayers();
        string target;
        if (ServerSelected != null)
        {
            Network.Connect(ServerSelected, "");
            target = ServerSelected.gameName;
        }
        else
        {
            GameServer server = GameRegistry.gameServer;
            Network.Connect(server.IPServer, server.Port);
            target = server.IPServer;
        }
        isConnecting = true;
        timeConnecting = Time.time;
        Debug.Log("Connecting to : " + target);
    }

    void OnConnectedToServer()
    {
        Debug.Log("Connected to server!");
        Game.GameManager manager = GameRegistry.gameManager;
        if (GameRegistry.playersManager && manager)
            GameRegistry.playersManager.UpdatePlayerInfo("0", 0, 0, manager.UserName, manager.Team,
                                                         GameRegistry.GameKeyVersion, true);
        isConnecting = false;
    }

    // The host's answer to the connection; only the server's is taken.
    [RPC]
    void PlayerConnectedCallback(string playerID, string playingLevel, int levelprefix, string gameKey, bool isPlaying,
                                 NetworkMessageInfo info)
    {
        if (RemoteSender.FromServer(info, "PlayerConnectedCallback"))
            PlayerConnectedCallback(playerID, playingLevel, levelprefix, gameKey, isPlaying);
    }

    public void PlayerConnectedCallback(string playerID, string playingLevel, int levelprefix, string gameKey,
                                        bool isPlaying)
    {
        Debug.Log("Callback from server !!");
        Game.GameManager manager = GameRegistry.gameManager;
        manager.IsPlaying = isPlaying;
        manager.PlayerID = playerID;
        bool sameKey = gameKey == GameRegistry.GameKeyVersion;
        if (isPlaying && sameKey)
        {
            manager.StartLoadLevel(playingLevel, levelprefix);
            if (networkViewer)
                networkViewer.RPC("UpdatePlayerInfo", RPCMode.Server, playerID, 0, 0, manager.UserID, manager.Team,
                                  GameRegistry.GameKeyVersion, true);
            return;
        }
        manager.IsPlaying = false;
        Debug.Log("Server is not ready!");
        if (GameRegistry.popup)
        {
            GameRegistry.popup.ShowPopup("Host is not ready!");
            if (!sameKey)
                GameRegistry.popup.ShowPopup("Your client is wrong version");
        }
        isConnecting = false;
        Network.Disconnect();
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        ReportFailure("Could not connect to server: " + error);
    }

    void OnFailedToConnectToMasterServer(NetworkConnectionError error)
    {
        ReportFailure("Could not connect to master server: " + error);
    }

    void ReportFailure(string text)
    {
        Debug.Log(text);
        if (GameRegistry.popup)
            GameRegistry.popup.ShowPopup(text);
        isConnecting = false;
    }

    void OnDisconnectedFromServer(NetworkDisconnection reason)
    {
        if (GameRegistry.chatLog)
            GameRegistry.chatLog.Log = "";
        Game.GameManager manager = GameRegistry.gameManager;
        if (manager)
        {
            manager.ClearNetworkGameObject();
            manager.IsPlaying = false;
        }
        string landing = PlayerPrefs.GetString("landingpage");
        if (Application.loadedLevelName != landing)
        {
            Application.LoadLevel(landing);
            Destroy(gameObject);
        }
        Network.SetLevelPrefix(0);
        Network.isMessageQueueRunning = true;
        Network.SetSendingEnabled(0, true);
        ServerSelected = null;
        isConnecting = false;
        Debug.Log("Disconnected from server!");
    }

    public void Disconnect()
    {
        Network.Disconnect();
        ServerSelected = null;
    }

    public void PingRequest()
    {
        if (networkViewer)
            networkViewer.RPC("PingTest", RPCMode.Server, Time.time);
    }

    [RPC]
    void PingReceived(float time, NetworkMessageInfo info)
    {
        if (!RemoteSender.FromServer(info, "PingReceived"))
            return;
        Delay = Time.time - time;
        Debug.Log(Delay);
    }
}
