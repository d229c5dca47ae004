using VantuEngine;

// Hosts a network game: listens, registers the game at the master server,
// answers each joining player with the state of the game, cleans up after
// players who leave and answers pings. The host plays too, as player "0".
// Shares its object and network view with the game client and the players list.
public class GameServer : ScriptBehaviour
{
    // The game type the master server lists this game under.
    public string ServerName = "vantu_coop";
    public int Port = 25000;
    public int MaxPlayer = 32;
    public string IPServer = "127.0.0.1";
    // A local game: no NAT facilitation and no master-server registration.
    public bool LanOnly;
    public bool UseNat;
    // Joining players are welcome only once the host has entered its level.
    public bool isActive;

    NetworkView networkViewer;

    void Start()
    {
        networkViewer = GetComponent<NetworkView>();
    }

    public void StartServer()
    {
        isActive = false;
        UseNat = !LanOnly && !Network.HavePublicAddress();
        Network.InitializeServer(MaxPlayer, Port, UseNat);
        if (!LanOnly)
            MasterServer.RegisterHost(ServerName, "World " + SystemInfo.deviceName + "  " + SystemInfo.deviceType);
    }

    void OnServerInitialized()
    {
        if (networkViewer && GameRegistry.gameManager)
            GameRegistry.gameManager.PlayerID = networkViewer.owner.ToString();
        Debug.Log("Server initialized!");
    }

    void OnMasterServerEvent(MasterServerEvent masterEvent)
    {
        if (masterEvent == MasterServerEvent.RegistrationSucceeded)
            Debug.Log("Server registered");
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        if (!Network.isServer)
            return;
        Debug.Log("Player " + player.ipAddress + ":" + player.port + " is connected");
        PostNotice("<color=gray>" + player.ipAddress + " is joined!</color>");
        Game.GameManager manager = GameRegistry.gameManager;
        if (networkViewer && manager)
            networkViewer.RPC("PlayerConnectedCallback", player, player.ToString(), manager.CurrentLevel ?? "",
                              manager.lastLevelPrefix, GameRegistry.GameKeyVersion, isActive);
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        if (!Network.isServer)
            return;
        Debug.Log("Player " + player.ipAddress + ":" + player.port + " is disconnected");
        PostNotice("<color=gray>" + player.ipAddress + " is disconnected!</color>");
        Network.RemoveRPCs(player);
        Network.DestroyPlayerObjects(player);
        GameRegistry.playerManager.RemovePlayerCharacter(player.ToString());
    }

    // The chat log's own posting, reached by name.
    static void PostNotice(string line)
    {
        if (GameRegistry.chatLog)
            GameRegistry.chatLog.SendMessage("AddLog", line, SendMessageOptions.DontRequireReceiver);
    }

    public void KillServer()
    {
        isActive = false;
        bool wasServer = Network.isServer;
        Network.SetLevelPrefix(0);
        Network.isMessageQueueRunning = true;
        Network.SetSendingEnabled(0, true);
        Network.Disconnect();
        if (wasServer)
            MasterServer.UnregisterHost();
        GameRegistry.playersManager.PlayerList.Clear();
        Debug.Log("Kill Server");
    }

    [RPC]
    void PingTest(float time, NetworkMessageInfo info)
    {
        if (networkViewer)
            networkViewer.RPC("PingReceived", info.sender, time);
    }

    // Not a remote-call receiver although a peer could name it: nothing sends it.
    public void PlayerRegistration(NetworkPlayer player, string name)
    {
        if (GameRegistry.playersManager)
            GameRegistry.playersManager.AddPlayer(player.ToString());
    }

    // The last IPv4 address of this machine's own host name, or the empty text.
    public string GetLocalIPAddress()
    {
        string found = "";
        try
        {
            foreach (System.Net.IPAddress address in System.Net.Dns.GetHostEntry(System.Net.Dns.GetHostName()).AddressList)
                if (address.AddressFamily == System.Net.Sockets.AddressFamily.InterNetwork)
                    found = address.ToString();
        }
        catch (System.Net.Sockets.SocketException)
        {
        }
        return found;
    }
}
