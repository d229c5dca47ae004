using System.Collections;
using VantuEngine;

namespace Game
{
// Who the local player is, which level is played and the three ways into a
// game (single player, hosting, joining). Kept across level loads; its view
// is in network group 1. Roles are asked of the network at every decision.
public class GameManager : ScriptBehaviour
{
    public string UserName = "";
    public string Team = "";
    public string UserID = "";
    public string CharacterKey = "";
    [System.NonSerialized]
    public HostData[] gameList;
    public bool OfflineMode;
    public string PlayingLevel;
    public string CurrentLevel;
    public bool IsRefreshing;
    public bool IsPlaying;
    public int lastLevelPrefix;
    public string PlayerID = "";

    NetworkView networkViewer;
    // A network level load is between its first and third step: sending in
    // group 0 is off, so a spawn request made now would be dropped.
    bool m_NetworkLoading;
    bool m_SpawnAfterLoad;
    string m_Landing = "";

    void Awake()
    {
        DontDestroyOnLoad(gameObject);
        networkViewer = GetComponent<NetworkView>();
        if (networkViewer)
            networkViewer.group = 1;
    }

    void Start()
    {
        m_Landing = Application.loadedLevelName;
        PlayerPrefs.SetString("landingpage", m_Landing);
        UserName = PlayerPrefs.GetString("user_name");
        // A stored name no character could have is dropped: it would reach
        // every record key and every peer.
        if (UserName != "" && !PlayerSave.IsValidName(UserName))
            UserName = "";
        gameList = null;
    }

    void Update()
    {
        if (IsRefreshing)
        {
            HostData[] hosts = MasterServer.PollHostList();
            if (hosts != null && hosts.Length > 0)
            {
                IsRefreshing = false;
                gameList = hosts;
                Debug.Log("Get data from master server " + hosts.Length);
            }
        }
        CurrentLevel = Application.loadedLevelName;
    }

    public void CreateGame(string startlevel, bool multiplayer)
    {
        PlayerID = "0";
        IsPlaying = false;
        PlayingLevel = startlevel;
        OfflineMode = !multiplayer;
        RestartGame();
        if (multiplayer && GameRegistry.gameServer)
            GameRegistry.gameServer.StartServer();
    }

    public void RestartGame()
    {
        if (GameRegistry.playersManager)
        {
            GameRegistry.playersManager.ClearPlayers();
            GameRegistry.playersManager.AddPlayer("0");
        }
        if (GameRegistry.playerManager)
            GameRegistry.playerManager.Reset();
    }

    public void StartGame(string level)
    {
        if (OfflineMode || Network.isServer)
            StartSinglePlayerGame(level);
        else
            StartMultiplayerGame();
    }

    public void StartSinglePlayerGame(string level)
    {
        StartLoadLevel(level, lastLevelPrefix);
        if (GameRegistry.playersManager)
            GameRegistry.playersManager.UpdatePlayerInfo("0", 0, 0, UserName, Team, GameRegistry.GameKeyVersion, true);
        PlayerID = "0";
        IsPlaying = true;
        PlayerPrefs.SetString("user_name", UserName);
    }

    public void StartMultiplayerGame()
    {
        if (!Network.isServer && !OfflineMode)
        {
            GameRegistry.gameClient.AttemptConnectToServer();
            IsPlaying = false;
        }
        PlayerPrefs.SetString("user_name", UserName);
    }

    public void StartLoadLevel(string level, int levelPrefix)
    {
        PlayingLevel = level;
        if (Network.isServer)
        {
            Debug.Log("Server Load level " + level);
            StartCoroutine(SceneLoadLevel(PlayingLevel, levelPrefix));
        }
        if (Network.isClient)
        {
            Debug.Log("Client Load level " + level);
            StartCoroutine(SceneLoadLevel(PlayingLevel, levelPrefix));
        }
        if (!Network.isServer && !Network.isClient)
        {
            Debug.Log("Single player Load level " + PlayingLevel);
            Application.LoadLevel(PlayingLevel);
        }
    }

    // Not a remote-call receiver although a peer could name it: a client
    // would make the host load a level.
    public IEnumerator SceneLoadLevel(string level, int levelPrefix)
    {
        if (!Network.isServer && !Network.isClient)
            yield break;
        if (Network.isServer)
        {
            Network.RemoveRPCsInGroup(0);
            Network.RemoveRPCsInGroup(1);
        }
        Debug.Log("Network : Loading " + level);
        lastLevelPrefix = levelPrefix;
        // Calls that arrive while the level changes wait in the stopped queue
        // and reach the new level's objects from the third step on.
        Network.SetSendingEnabled(0, false);
        Network.isMessageQueueRunning = false;
        Network.SetLevelPrefix(lastLevelPrefix);
        m_NetworkLoading = true;
        Application.LoadLevel(level);
        yield return null;
        yield return null;
        Network.isMessageQueueRunning = true;
        Network.SetSendingEnabled(0, true);
        m_NetworkLoading = false;
        if (m_SpawnAfterLoad && GameRegistry.playerManager)
            GameRegistry.playerManager.RequestSpawnPlayer();
        m_SpawnAfterLoad = false;
        foreach (Object found in FindObjectsOfType(typeof(GameObject)))
            ((GameObject)found).SendMessage("OnNetworkLoadedLevel", SendMessageOptions.DontRequireReceiver);
    }

    void OnLevelWasLoaded()
    {
        string loaded = Application.loadedLevelName;
        Debug.Log(loaded + " was loaded");
        if (!IsPlaying || loaded != PlayingLevel)
            return;
        // A client's request goes to the host once the load lets group 0 send.
        if (GameRegistry.playerManager && !GameRegistry.playerManager.ManualSpawn)
        {
            if (Network.isClient && m_NetworkLoading)
                m_SpawnAfterLoad = true;
            else
                GameRegistry.playerManager.RequestSpawnPlayer();
        }
        if (Network.isServer)
            GameRegistry.gameServer.isActive = true;
        if (GameRegistry.sceneSave)
            GameRegistry.sceneSave.LevelLoaded();
        PlayerPrefs.SetString("StartScene", PlayingLevel);
    }

    public void Refresh()
    {
        MasterServer.RequestHostList(GameRegistry.gameServer.ServerName);
        gameList = null;
        IsRefreshing = true;
    }

    public void QuitGame()
    {
        if (GameRegistry.playersManager)
            GameRegistry.playersManager.ClearPlayers();
        if (GameRegistry.chatLog)
            GameRegistry.chatLog.Log = "";
        if (Network.isServer || Network.isClient)
        {
            if (Network.isServer)
                GameRegistry.gameServer.KillServer();
            if (Network.isClient)
            {
                Network.Disconnect();
                GameRegistry.gameClient.ServerSelected = null;
            }
            return;
        }
        ClearNetworkGameObject();
        string landing = PlayerPrefs.GetString("landingpage");
        if (Application.loadedLevelName != landing)
        {
            Application.LoadLevel(landing);
            Destroy(gameObject);
        }
    }

    public void ConnectingDeny()
    {
        Network.Disconnect();
    }

    public void ClearNetworkGameObject()
    {
        Debug.Log("Clear all object");
        // The objects under the manager's are managers it keeps across level
        // loads (the player spawner, the player save): a disconnection in the
        // landing level must not leave the next game without them.
        foreach (Object found in FindObjectsOfType(typeof(NetworkView)))
        {
            GameObject owner = ((NetworkView)found).gameObject;
            if (owner.transform.root != transform)
                Destroy(owner);
        }
        if (GameRegistry.playerManager)
            GameRegistry.playerManager.Reset();
    }

    void OnGUI()
    {
        GUIStyle label = GUI.skin.label;
        label.fontSize = 14;
        label.normal.textColor = Color.white;
        label.alignment = TextAnchor.UpperLeft;
        bool inMenus = Application.loadedLevelName == m_Landing;
        if (Network.isServer)
        {
            if (networkViewer)
                DrawStatus(StatusPlace(Screen.height, inMenus), ServerStatusText(), label);
        }
        else if (Network.isClient)
        {
            DrawStatus(StatusPlace(Screen.height, inMenus), ClientStatusText(), label);
        }
    }

    // The status line's place: along the top in a level, along the bottom in
    // the landing menus, whose level selector and Back button hold the top.
    public static Rect StatusPlace(int screenHeight, bool inMenus)
    {
        const int lineHeight = 20;
        return new Rect(0, inMenus ? screenHeight - lineHeight : 0, 800, lineHeight);
    }

    // The line over a dimmed band as wide as its text: white letters read over
    // bright sky and over the menus' buttons alike.
    static void DrawStatus(Rect place, string text, GUIStyle label)
    {
        Vector2 size = label.CalcSize(new GUIContent(text));
        Color before = GUI.color;
        GUI.color = new Color(0, 0, 0, 0.6f);
        GUI.DrawTexture(new Rect(place.x, place.y, Mathf.Min(size.x + 4, place.width), Mathf.Min(size.y, place.height)),
                        Texture2D.whiteTexture);
        GUI.color = before;
        GUI.Label(place, text);
    }

    string ModeText()
    {
        return GameRegistry.gameServer && !GameRegistry.gameServer.LanOnly ? "Online" : "Local game";
    }

    // The status line's texts, apart from their drawing. A server started
    // without the game server's object (a test's own session) draws no
    // address rather than throwing every frame.
    public string ServerStatusText()
    {
        string address = GameRegistry.gameServer ? GameRegistry.gameServer.IPServer : "";
        return IsPlaying + " - " + ModeText() + "  Server : " + address + " (" +
               (Network.connections.Length + 1) + ") Players : ID is :" + networkViewer.owner + " Team : " + Team;
    }

    public string ClientStatusText()
    {
        return IsPlaying + " - " + ModeText() + "  Client : Your ID is :" + PlayerID + " Team : " + Team;
    }
}
}
