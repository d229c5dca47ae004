using System.Collections;
using VantuEngine;

// Counts the network level-loaded messages its object receives and the frame
// of the last one.
public class LoadedLevelCounter : ScriptBehaviour
{
    public int Received;
    public int Frame;

    void OnNetworkLoadedLevel()
    {
        ++Received;
        Frame = GameTestDriver.CurrentFrame;
    }
}

// A field of each reference kind the content writer resolves.
public class ReferenceHolder : ScriptBehaviour
{
    public SceneSave Save;
    public GameObject Target;
    public GameObject Dormant;
    public Texture2D Picture;
}

// Kept across level loads from its Awake, which also gives its object a
// helper; the copy a reloaded landing level brings destroys its own object
// as it wakes. Its stored count of wakes is what the written level holds: a
// script woken while the level was written would have stored one already
// (and its object would name a helper the level lacks).
public class KeptWithHelper : ScriptBehaviour
{
    public static KeptWithHelper First;
    public int Pinged;
    public int Wakes;

    void Awake()
    {
        ++Wakes;
        if (First)
        {
            Destroy(gameObject);
            return;
        }
        First = this;
        DontDestroyOnLoad(gameObject);
        gameObject.AddComponent<HelperAddedInAwake>();
    }

    void Ping()
    {
        ++Pinged;
    }
}

public class HelperAddedInAwake : ScriptBehaviour
{
    public int Pinged;

    void Ping()
    {
        ++Pinged;
    }
}

// Drives the game from its landing level over the written content, one
// behaviour after another, and logs each check: "GameTests: ok NAME" or
// "GameTests: failed NAME: expected ... got ...", then the totals, then quits.
// Kept across level loads; the copy that comes with a reloaded landing level
// stays idle.
public class GameTestDriver : ScriptBehaviour
{
    public static int CurrentFrame;
    static GameTestDriver s_Running;
    int m_Passed, m_Failed;
    LoadedLevelCounter m_Counter;

    void Awake()
    {
        if (s_Running)
        {
            enabled = false;
            return;
        }
        s_Running = this;
        DontDestroyOnLoad(gameObject);
        m_Counter = GetComponent<LoadedLevelCounter>();
    }

    void Start()
    {
        if (s_Running == this)
            StartCoroutine(Run());
    }

    void Update()
    {
        ++CurrentFrame;
    }

    internal void Expect(string name, object expected, object actual)
    {
        if (object.Equals(expected, actual))
        {
            ++m_Passed;
            Debug.Log("GameTests: ok " + name);
            return;
        }
        ++m_Failed;
        Debug.Log("GameTests: failed " + name + ": expected " + Show(expected) + " got " + Show(actual));
    }

    internal void ExpectNear(string name, float expected, float actual, float tolerance)
    {
        if (Mathf.Abs(expected - actual) <= tolerance)
            Expect(name, expected, expected);
        else
            Expect(name, expected, actual);
    }

    static string Show(object value)
    {
        return value == null ? "none" : "\"" + value + "\"";
    }

    internal void ExpectPresent(string name, Object value, bool present)
    {
        Expect(name, present, (bool)value);
    }

    static string LevelSceneNames()
    {
        SceneManager scene = GameRegistry.sceneManager;
        if (!scene || scene.LevelPresets == null)
            return "";
        var names = new System.Collections.Generic.List<string>();
        foreach (LevelPreset preset in scene.LevelPresets)
            names.Add(preset.SceneName);
        return string.Join(" ", names.ToArray());
    }

    IEnumerator Run()
    {
        // The game manager's Start has run by the next frame.
        yield return null;
        // One of two peers of the sender checks instead of the whole run.
        string peer = System.Environment.GetEnvironmentVariable("VANTU_GAME_TEST_PEER");
        if (!string.IsNullOrEmpty(peer))
        {
            string suite = System.Environment.GetEnvironmentVariable("VANTU_GAME_TEST_SUITE");
            if (suite == "hosting")
                yield return StartCoroutine(HostingTests.Run(this, peer));
            else if (suite == "hostile")
                yield return StartCoroutine(HostilePeerTests.Run(this, peer));
            else if (suite == "finding")
                yield return StartCoroutine(FindingTests.Run(this, peer));
            else
                yield return StartCoroutine(SenderCheckTests.Run(this, peer));
        Debug.Log("GameTests: " + m_Passed + " passed, " + m_Failed + " failed");
            Application.Quit();
            yield break;
        }
        Game.GameManager manager = GameRegistry.gameManager;

        // The landing level's registry: its managers, none for the level-only ones.
        ExpectPresent("registry.gameManager", manager, true);
        Expect("registry.gameManager is the scene's", FindObjectOfType<Game.GameManager>(), manager);
        ExpectPresent("registry.gameServer", GameRegistry.gameServer, true);
        ExpectPresent("registry.gameClient", GameRegistry.gameClient, true);
        ExpectPresent("registry.characterManager", GameRegistry.characterManager, true);
        ExpectPresent("registry.itemManager", GameRegistry.itemManager, true);
        ExpectPresent("registry.itemCraftManager", GameRegistry.itemCraftManager, true);
        ExpectPresent("registry.playerManager", GameRegistry.playerManager, true);
        ExpectPresent("registry.playersManager", GameRegistry.playersManager, true);
        ExpectPresent("registry.playerSave", GameRegistry.playerSave, true);
        ExpectPresent("registry.scoreManager", GameRegistry.scoreManager, true);
        ExpectPresent("registry.chatLog", GameRegistry.chatLog, true);
        ExpectPresent("registry.styleManager", GameRegistry.styleManager, true);
        ExpectPresent("registry.popup", GameRegistry.popup, true);
        ExpectPresent("registry.sceneSave", GameRegistry.sceneSave, false);
        ExpectPresent("registry.sceneManager", GameRegistry.sceneManager, true);
        Expect("the level presets", "meadow outpost arena", LevelSceneNames());
        ExpectPresent("registry.Hud", GameRegistry.Hud, false);
        Expect("registry.GameKeyVersion", "build-1", GameRegistry.GameKeyVersion);
        Expect("registry.IsOnline", false, GameRegistry.IsOnline);
        // The loader's object comes first in the scene, and the managers share the root.
        Expect("game server beside the manager", manager.gameObject, GameRegistry.gameServer.gameObject);
        Expect("players list beside the manager", manager.gameObject, GameRegistry.playersManager.gameObject);
        ExpectPresent("manager's network view", manager.GetComponent<NetworkView>(), true);

        // Start: the landing level stored, no name yet, no host list.
        Expect("landingpage", "mainmenu", PlayerPrefs.GetString("landingpage"));
        Expect("StartScene before playing", false, PlayerPrefs.HasKey("StartScene"));
        Expect("UserName from user_name", "", manager.UserName);
        Expect("gameList", null, manager.gameList);
        Expect("CurrentLevel", "mainmenu", manager.CurrentLevel);

        // The status line's texts.
        manager.Team = "red";
        manager.PlayerID = "7";
        Expect("client status online", "False - Online  Client : Your ID is :7 Team : red",
               manager.ClientStatusText());
        GameRegistry.gameServer.LanOnly = true;
        manager.IsPlaying = true;
        Expect("client status local", "True - Local game  Client : Your ID is :7 Team : red",
               manager.ClientStatusText());
        GameRegistry.gameServer.IPServer = "192.0.2.1";
        string server = manager.ServerStatusText();
        Expect("server status", true, server.StartsWith("True - Local game  Server : 192.0.2.1 (1) Players : ID is :"));
        Expect("server status ends with the team", true, server.EndsWith(" Team : red"));
        GameRegistry.gameServer.LanOnly = false;
        manager.IsPlaying = false;
        manager.Team = "";

        // Quitting offline on the landing level: network objects go, the
        // manager and the level stay.
        GameObject doomed = new GameObject("Doomed");
        doomed.AddComponent<NetworkView>();
        GameRegistry.chatLog.Log = "hello";
        manager.QuitGame();
        yield return null;
        ExpectPresent("quit on landing destroys network objects", doomed, false);
        ExpectPresent("quit on landing keeps the manager's own children", GameRegistry.playerManager, true);
        ExpectPresent("quit on landing keeps the manager", manager, true);
        Expect("quit on landing keeps the level", "mainmenu", Application.loadedLevelName);
        Expect("quit empties the chat log", "", GameRegistry.chatLog.Log);

        // Creating a single-player game, then joining is only a stored name.
        manager.CreateGame("meadow", false);
        Expect("CreateGame PlayerID", "0", manager.PlayerID);
        Expect("CreateGame IsPlaying", false, manager.IsPlaying);
        Expect("CreateGame PlayingLevel", "meadow", manager.PlayingLevel);
        Expect("CreateGame OfflineMode", true, manager.OfflineMode);
        manager.UserName = "tester";
        manager.IsPlaying = true;
        manager.StartMultiplayerGame();
        Expect("StartMultiplayerGame offline IsPlaying", true, manager.IsPlaying);
        manager.IsPlaying = false;
        Expect("StartMultiplayerGame offline user_name", "tester", PlayerPrefs.GetString("user_name"));
        PlayerPrefs.DeleteKey("user_name");

        // Starting it: a plain level load, the player recorded, the level written as the start scene.
        manager.StartGame("meadow");
        Expect("StartGame PlayerID", "0", manager.PlayerID);
        Expect("StartGame IsPlaying", true, manager.IsPlaying);
        Expect("StartGame user_name", "tester", PlayerPrefs.GetString("user_name"));
        yield return null;
        Expect("meadow loaded", "meadow", Application.loadedLevelName);
        Expect("StartScene after entering", "meadow", PlayerPrefs.GetString("StartScene"));
        Expect("registry keeps the manager across the load", manager, GameRegistry.gameManager);
        ExpectPresent("registry.sceneSave in meadow", GameRegistry.sceneSave, true);
        ExpectPresent("registry.sceneManager in meadow", GameRegistry.sceneManager, true);
        ExpectPresent("registry.Hud in meadow", GameRegistry.Hud, true);
        ExpectPresent("registry.playersManager kept", GameRegistry.playersManager, true);
        Expect("no network message offline", 0, m_Counter.Received);
        KeptWithHelper keptWithHelper = KeptWithHelper.First;
        ExpectPresent("kept with its helper", keptWithHelper, true);
        if (keptWithHelper)
        {
            Expect("no script wakes while its level is written", 1, keptWithHelper.Wakes);
            var helpers = new System.Collections.Generic.List<HelperAddedInAwake>();
            keptWithHelper.gameObject.GetComponents(helpers);
            Expect("one helper on the kept object", 1, helpers.Count);
            HelperAddedInAwake helper = keptWithHelper.GetComponent<HelperAddedInAwake>();
            ExpectPresent("the helper added in Awake stays", helper, true);
            keptWithHelper.gameObject.SendMessage("Ping", null, SendMessageOptions.DontRequireReceiver);
            Expect("a message reaches the kept behaviour", 1, keptWithHelper.Pinged);
            Expect("a message reaches the helper added in Awake", 1, helper ? helper.Pinged : 0);
        }
        ReferenceHolder holder = FindObjectOfType<ReferenceHolder>();
        ExpectPresent("reference fixture", holder, true);
        if (holder)
        {
            Expect("reference to a component", GameRegistry.sceneSave, holder.Save);
            Expect("reference to a game object", "Ground", holder.Target ? holder.Target.name : null);
            Expect("reference to a generated texture", "WoodIcon", holder.Picture ? holder.Picture.name : null);
            Expect("an object written inactive", false, holder.Dormant ? holder.Dormant.activeSelf : true);
            Expect("its children are written active", true,
                   holder.Dormant ? holder.Dormant.transform.GetChild(0).gameObject.activeSelf : false);
        }

        // Quitting offline elsewhere: back to the landing level, which brings a new manager.
        manager.QuitGame();
        yield return null;
        yield return null;
        Expect("quit returns to the landing level", "mainmenu", Application.loadedLevelName);
        ExpectPresent("quit destroys the old manager", manager, false);
        ExpectPresent("the landing level brings a manager", GameRegistry.gameManager, true);
        manager = GameRegistry.gameManager;
        Expect("the landing level's copy of the kept object destroys itself in Awake", 1,
               FindObjectsOfType(typeof(KeptWithHelper)).Length);

        // A scene whose loader stores another key; entries without a component become none.
        Application.LoadLevel("keyed");
        yield return null;
        Expect("keyed level loaded", "keyed", Application.loadedLevelName);
        Expect("registry.GameKeyVersion of the keyed level", "other-key", GameRegistry.GameKeyVersion);
        ExpectPresent("registry.popup overwritten with none", GameRegistry.popup, false);
        Expect("registry keeps the manager in the keyed level", manager, GameRegistry.gameManager);

        // Off the network the level-load coroutine ends at once.
        IEnumerator offline = manager.SceneLoadLevel("meadow", 3);
        Expect("SceneLoadLevel offline ends", false, offline.MoveNext());
        Expect("SceneLoadLevel offline keeps the prefix", 0, manager.lastLevelPrefix);

        // Hosting: joining only stores the name; starting loads over the network.
        NetworkConnectionError started = Network.InitializeServer(4, 0, false);
        Expect("server started", NetworkConnectionError.NoError, started);
        Expect("isServer", true, Network.isServer);
        manager.OfflineMode = false;
        manager.UserName = "host";
        manager.IsPlaying = true;
        manager.StartMultiplayerGame();
        Expect("StartMultiplayerGame on the server IsPlaying", true, manager.IsPlaying);
        manager.IsPlaying = false;
        Expect("StartMultiplayerGame on the server user_name", "host", PlayerPrefs.GetString("user_name"));
        PlayerPrefs.DeleteKey("StartScene");
        int startFrame = CurrentFrame;
        manager.StartGame("meadow");
        Expect("StartGame on the server IsPlaying", true, manager.IsPlaying);
        Expect("StartGame on the server PlayerID", "0", manager.PlayerID);
        for (int frame = 0; frame < 5; ++frame)
            yield return null;
        Expect("network load reaches meadow", "meadow", Application.loadedLevelName);
        // The host's own character, made over the network from the main
        // data's prefab table.
        PlayerManager players = GameRegistry.playerManager;
        CharacterSystem hosted = players ? players.playingCharacter : null;
        ExpectPresent("the host's own character plays", hosted, true);
        NetworkView hostedView = hosted ? hosted.GetComponent<NetworkView>() : null;
        Expect("the host's character is made over the network", true,
               hostedView && hostedView.isMine && !hostedView.viewID.Equals(NetworkViewID.unassigned));
        Expect("OnNetworkLoadedLevel once on a kept object", 1, m_Counter.Received);
        Expect("OnNetworkLoadedLevel after two frames of waiting", 2, m_Counter.Frame - startFrame);
        int levelCounters = 0;
        foreach (Object found in FindObjectsOfType(typeof(LoadedLevelCounter)))
        {
            LoadedLevelCounter counter = (LoadedLevelCounter)found;
            if (counter == m_Counter)
                continue;
            ++levelCounters;
            Expect("OnNetworkLoadedLevel once on a level object", 1, counter.Received);
        }
        Expect("the level's counter exists", 1, levelCounters);
        Expect("host sets the server active", true, GameRegistry.gameServer.isActive);
        Expect("StartScene on the host", "meadow", PlayerPrefs.GetString("StartScene"));
        // A network load with the host's level prefix, as a joining client makes it.
        manager.StartLoadLevel("keyed", 4);
        for (int frame = 0; frame < 3; ++frame)
            yield return null;
        Expect("network load with a prefix", "keyed", Application.loadedLevelName);
        Expect("lastLevelPrefix of the load", 4, manager.lastLevelPrefix);
        Expect("StartScene of the played level", "keyed", PlayerPrefs.GetString("StartScene"));
        // Another level than the one played starts nothing and writes nothing.
        PlayerPrefs.DeleteKey("StartScene");
        GameRegistry.gameServer.isActive = false;
        Application.LoadLevel("meadow");
        yield return null;
        Expect("another level loaded on the host", "meadow", Application.loadedLevelName);
        Expect("no StartScene for another level", false, PlayerPrefs.HasKey("StartScene"));
        Expect("the server stays inactive for another level", false, GameRegistry.gameServer.isActive);
        Network.Disconnect();
        // Characters outlive level loads: the hosted one goes with the
        // checks that made it.
        if (hosted)
            Destroy(hosted.gameObject);
        yield return null;
        // The host's own disconnection ends its game: back to the landing
        // level, whose new managers the later checks take into the meadow.
        Expect("the host's disconnection returns to the landing level", "mainmenu", Application.loadedLevelName);
        ExpectPresent("and destroys the kept managers", manager, false);
        // The later checks play on as the host's player did.
        GameRegistry.gameManager.UserName = "host";
        GameRegistry.gameManager.IsPlaying = true;
        Application.LoadLevel("meadow");
        yield return null;

        yield return StartCoroutine(PlayerContentTests.Run(this));

        // The touch checks first: the input script touches the screen at fixed
        // frames, which the character checks, waiting in real time, would pass.
        // Their taps must not reach the respawn button.
        bool respawnAway = PlayerTests.KeepRespawnButtonAway(true);
        yield return StartCoroutine(TouchControlTests.Run(Expect));
        yield return StartCoroutine(TouchStickZoneTests.Run(Expect));
        yield return StartCoroutine(UIEventTests.Run(Expect));
        PlayerTests.KeepRespawnButtonAway(respawnAway);
        yield return StartCoroutine(PlayerTests.RunInput(this));
        yield return StartCoroutine(ItemTests.RunPickup(this));
        IEnumerator characters = CharacterTests.Run(this);
        while (characters.MoveNext())
            yield return characters.Current;
        yield return StartCoroutine(PlayerTests.Run(this));
        yield return StartCoroutine(LookAndFadeTests.Run(this));
        yield return StartCoroutine(ItemTests.Run(this));
        yield return StartCoroutine(HeldItemTests.Run(this));
        yield return StartCoroutine(CraftingTests.Run(this));
        yield return StartCoroutine(ExplosionTests.Run(this));
        yield return StartCoroutine(PlacedObjectTests.Run(this));
        yield return StartCoroutine(SaveTests.Run(this));
        yield return StartCoroutine(ScreenTests.Run(this));
        yield return StartCoroutine(WorldAITests.Run(this));
        yield return StartCoroutine(VehicleTests.Run(this));
        yield return StartCoroutine(DesktopPlayTests.Run(this));
        yield return StartCoroutine(WorldObjectTests.Run(this));
        yield return StartCoroutine(UsingContentTests.Run(this));
        yield return StartCoroutine(SharedWorldTests.Run(this));
        yield return StartCoroutine(DesktopPlayTests.RunLevels(this));

        Debug.Log("GameTests: " + m_Passed + " passed, " + m_Failed + " failed");
        Application.Quit();
    }
}
