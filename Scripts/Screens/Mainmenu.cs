using System.Globalization;
using VantuEngine;

// The landing level's immediate-mode start menu: the level selector, single
// player, hosting and joining, the game list, and the character page from
// which the player enters the world. Each new page slides in again.
public class Mainmenu : ScriptBehaviour
{
    public const int MainPage = 0, CharacterPage = 1, NetworkPage = 2, DirectPage = 3, ListPage = 4,
                     MasterHostPage = 5, LocalHostPage = 6, HostChoicePage = 7;
    public static readonly string[] LevelCaptions = { "Outpost", "Meadow", "Arena" };
    public static readonly string[] LevelNames = { "outpost", "meadow", "arena" };
    public const string LevelHint = "meadow, outpost, arena";

    public Texture2D LogoGame;
    public int PageState;
    public string SceneStart = "meadow";
    public Game.GameManager gameManage;
    public CharacterCreator characterCreate;
    public GUISkin skin;
    // The caption line across the bottom of every page.
    public string Caption = "Vantu";

    float delta;
    int pageTemp;
    Vector2 scrollPosition;

    public float Delta { get { return delta; } set { delta = value; } }
    public Vector2 ListScroll { get { return scrollPosition; } }

    void Start()
    {
        delta = 1;
        Application.targetFrameRate = 140;
        gameManage = FindObjectOfType<Game.GameManager>();
        characterCreate = FindObjectOfType<CharacterCreator>();
        StyleManager styles = FindObjectOfType<StyleManager>();
        string stored = PlayerPrefs.GetString("StartScene", "");
        if (stored != "")
            SceneStart = stored;
        if (!skin && styles)
            skin = styles.GetSkin(0);
    }

    void Update()
    {
        delta += (0 - delta) / 10;
        if (PageState != pageTemp)
        {
            delta = 1;
            pageTemp = PageState;
        }
    }

    // ---- Layout (W, H: the screen in pixels; d: the slide-in amount) ----

    public static Rect MainButton(int W, int H, float d, int row)
    {
        return new Rect(W / 2 - 130, H / 2 + 20 + 60 * row - 100 * d, 260, 50);
    }

    public static Rect PageButton(int W, int H, float d, float k)
    {
        return new Rect(W / 2 - 130, H / 2 + k + 50 * d, 260, 50);
    }

    public static Rect LevelEntry(int i)
    {
        return new Rect(10 + 160 * i, 10, 150, 30);
    }

    public static Rect ListContent(int hosts)
    {
        return new Rect(0, 0, 500, 60 * hosts);
    }

    public static Rect HostButton(int i)
    {
        return new Rect(0, 60 * i, 550, 50);
    }

    // The text a port field gives: a whole number from 1 to 65535 is taken,
    // anything else keeps the old port (a server could not listen on it).
    public static int TakePort(string text, int port)
    {
        int value;
        if (int.TryParse(text, NumberStyles.None, CultureInfo.InvariantCulture, out value) && value >= 1 &&
            value <= 65535)
            return value;
        return port;
    }

    // ---- Actions of the buttons ----

    public void SinglePlayer()
    {
        if (gameManage)
        {
            gameManage.OfflineMode = true;
            if (characterCreate)
                characterCreate.OpenCharacter();
        }
        PageState = CharacterPage;
    }

    public void NetworkGame()
    {
        if (gameManage)
            gameManage.OfflineMode = false;
        PageState = NetworkPage;
    }

    public void OpenCharacterPage()
    {
        if (characterCreate)
            characterCreate.OpenCharacter();
        PageState = CharacterPage;
    }

    public void BackFromCharacter()
    {
        PageState = MainPage;
        if (GameRegistry.gameServer)
            GameRegistry.gameServer.KillServer();
    }

    public void EnterWorld()
    {
        if (!gameManage)
            return;
        if (characterCreate)
            characterCreate.SetCharacter();
        if (gameManage.OfflineMode || Network.isServer)
            gameManage.StartSinglePlayerGame(SceneStart);
        else
            gameManage.StartMultiplayerGame();
    }

    public void HostGame(bool lanOnly)
    {
        if (gameManage)
        {
            if (lanOnly && GameRegistry.gameServer)
                GameRegistry.gameServer.LanOnly = true;
            gameManage.CreateGame(SceneStart, true);
        }
        OpenCharacterPage();
    }

    public void ChooseHost(HostData host)
    {
        if (GameRegistry.gameClient)
            GameRegistry.gameClient.ServerSelected = host;
        OpenCharacterPage();
    }

    public static string HostCaption(HostData host)
    {
        string caption = host.gameName + " ";
        if (host.ip != null)
            caption += string.Join("", host.ip);
        return caption;
    }

    // ---- Drawing ----

    void OnGUI()
    {
        Screen.lockCursor = false;
        if (skin)
            GUI.skin = skin;
        GUI.skin.button.fontSize = 17;
        GUI.skin.label.alignment = TextAnchor.MiddleCenter;
        int W = Screen.width, H = Screen.height;
        float d = delta;

        for (int i = 0; i < LevelNames.Length; ++i)
        {
            if (LevelNames[i] == SceneStart)
                GUI.Box(LevelEntry(i), LevelCaptions[i]);
            else if (GUI.Button(LevelEntry(i), LevelCaptions[i]))
                SceneStart = LevelNames[i];
        }

        switch (PageState)
        {
            case MainPage: DrawMain(W, H, d); break;
            case CharacterPage: DrawCharacter(W, H, d); break;
            case NetworkPage: DrawNetwork(W, H, d); break;
            case DirectPage: DrawDirect(W, H, d); break;
            case ListPage: DrawList(W, H, d); break;
            case MasterHostPage: DrawHost(W, H, d, false); break;
            case LocalHostPage: DrawHost(W, H, d, true); break;
            case HostChoicePage: DrawHostChoice(W, H, d); break;
        }

        GUIStyle label = GUI.skin.label;
        label.fontSize = 14;
        label.alignment = TextAnchor.MiddleCenter;
        label.normal.textColor = Color.white;
        GUI.Label(new Rect(0, H - 50, W, 30), Caption);
    }

    void DrawLogo(int W, int H, float lift)
    {
        if (!LogoGame)
            return;
        int w = LogoGame.width, h = LogoGame.height;
        GUI.DrawTexture(new Rect(W / 2 - w / 4, H / 2 - 200 - lift, w / 2, h / 2), LogoGame);
    }

    void DrawMain(int W, int H, float d)
    {
        if (GUI.Button(MainButton(W, H, d, 0), "Single Player"))
            SinglePlayer();
        if (GUI.Button(MainButton(W, H, d, 1), "Network"))
            NetworkGame();
        if (GUI.Button(MainButton(W, H, d, 2), "Exit"))
            Application.Quit();
        DrawLogo(W, H, 300 * d);
    }

    void DrawCharacter(int W, int H, float d)
    {
        if (GUI.Button(new Rect(50 - 300 * d, 50, 160, 50), "Back"))
            BackFromCharacter();
        GameClient client = GameRegistry.gameClient;
        if (client && client.isConnecting)
        {
            Rect notice = new Rect(W / 2 - 130, H / 2 - 25, 260, 50);
            GUI.Box(notice, "");
            GUI.Label(notice, "Connecting to server..");
            return;
        }
        if (!characterCreate)
            return;
        characterCreate.DrawCharacterCreator();
        if (characterCreate.State == CharacterCreator.MenuState &&
            GUI.Button(new Rect(W / 2 - 130, H / 2 + 80 - 100 * d, 260, 50), "Enter world"))
            EnterWorld();
    }

    void DrawNetwork(int W, int H, float d)
    {
        if (GUI.Button(PageButton(W, H, d, 20), "Host Game"))
            PageState = HostChoicePage;
        if (GUI.Button(PageButton(W, H, d, 80), "Find Game"))
        {
            PageState = ListPage;
            if (gameManage)
                gameManage.Refresh();
        }
        if (GUI.Button(PageButton(W, H, d, 140), "Connect IP"))
            PageState = DirectPage;
        if (GUI.Button(PageButton(W, H, d, 200), "Back"))
            PageState = MainPage;
        DrawLogo(W, H, 0);
    }

    void DrawPortField(int W, int H)
    {
        GameServer server = GameRegistry.gameServer;
        if (server)
            server.Port = TakePort(GUI.TextField(new Rect(W / 2 - 50, H / 2 + 20, 180, 50),
                                                 server.Port.ToString(CultureInfo.InvariantCulture)),
                                   server.Port);
        GUI.Label(new Rect(W / 2 - 130, H / 2 + 20, 100, 50), "Port");
    }

    void DrawDirect(int W, int H, float d)
    {
        DrawPortField(W, H);
        GameServer server = GameRegistry.gameServer;
        if (server)
            server.IPServer = GUI.TextField(new Rect(W / 2 - 50, H / 2 + 80, 180, 50), server.IPServer ?? "");
        GUI.Label(new Rect(W / 2 - 130, H / 2 + 80, 100, 50), "IP");
        if (GUI.Button(PageButton(W, H, d, 140), "Connect"))
            OpenCharacterPage();
        if (GUI.Button(PageButton(W, H, d, 200), "Back"))
            PageState = NetworkPage;
        DrawLogo(W, H, 0);
    }

    void DrawList(int W, int H, float d)
    {
        GUI.Box(new Rect(W / 2 - 275, 50, 550, H - 200), "");
        DrawGameLobby();
        if (GUI.Button(new Rect(W / 2 - 130 - 300 * d, H - 120, 260, 50), "Back"))
            PageState = NetworkPage;
        if (gameManage)
        {
            Rect refresh = new Rect(W / 2 + 170, H - 120, 105, 50);
            if (gameManage.IsRefreshing)
                GUI.Label(refresh, "Refreshing..");
            else if (GUI.Button(refresh, "Refresh"))
                gameManage.Refresh();
        }
    }

    public void DrawGameLobby()
    {
        int W = Screen.width, H = Screen.height;
        if (gameManage && gameManage.IsRefreshing)
            return;
        HostData[] hosts = gameManage ? gameManage.gameList : null;
        if (hosts == null)
        {
            GUI.Label(new Rect(W / 2 - 100, H / 2, 200, 50), "No game Found");
            return;
        }
        scrollPosition =
            GUI.BeginScrollView(new Rect(W / 2 - 275, 50, 550, H - 200), scrollPosition, ListContent(hosts.Length));
        for (int i = 0; i < hosts.Length; ++i)
        {
            if (hosts[i] != null && GUI.Button(HostButton(i), HostCaption(hosts[i])))
            {
                ChooseHost(hosts[i]);
                break;
            }
        }
        GUI.EndScrollView();
    }

    void DrawHost(int W, int H, float d, bool local)
    {
        GUI.Label(new Rect(W / 2 - 150, H / 2 - 70, 300, 50), LevelHint);
        SceneStart = GUI.TextField(new Rect(W / 2 - 50, H / 2 - 30, 180, 50), SceneStart ?? "");
        DrawPortField(W, H);
        GUI.Label(new Rect(W / 2 - 130, H / 2 - 30, 100, 50), "Level");
        if (GUI.Button(PageButton(W, H, d, 80), local ? "Host Local Game" : "Host Game"))
            HostGame(local);
        if (GUI.Button(PageButton(W, H, d, 140), "Back"))
            PageState = HostChoicePage;
        DrawLogo(W, H, 0);
    }

    void DrawHostChoice(int W, int H, float d)
    {
        if (GUI.Button(PageButton(W, H, d, 20), "Master Server"))
            PageState = MasterHostPage;
        if (GUI.Button(PageButton(W, H, d, 80), "Local Game"))
            PageState = LocalHostPage;
        if (GUI.Button(PageButton(W, H, d, 140), "Back"))
            PageState = NetworkPage;
        DrawLogo(W, H, 0);
    }
}
