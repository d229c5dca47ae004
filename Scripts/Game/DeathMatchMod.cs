using VantuEngine;

// A level played as a team death-match: the player picks one of two teams
// on a full-screen panel and spawns at that team's spawner each time; the
// character is never saved and no respawn button is offered.
public class DeathMatchMod : ScriptBehaviour
{
    public static readonly string[] Teams = { "RED", "BLUE" };

    public Texture2D TeamA;
    public Texture2D TeamB;
    public GUISkin skin;

    void Awake()
    {
        PlayerManager players = GameRegistry.playerManager;
        if (!players)
            return;
        players.ManualSpawn = true;
        players.DisabledSpawn = true;
        players.SavePlayer = false;
    }

    void Start()
    {
        if (skin)
            return;
        StyleManager styles = (StyleManager)FindObjectOfType(typeof(StyleManager));
        if (styles)
            skin = styles.GetSkin(0);
    }

    void Update()
    {
        PlayerManager players = GameRegistry.playerManager;
        if (players && !players.playingCharacter)
            MouseLock.MouseLocked = false;
    }

    public static Rect Panel(int W, int H)
    {
        return new Rect(W / 2 - 400, H / 2 - 200, 800, 400);
    }

    public static Rect TeamButton(int team)
    {
        return new Rect(50 + 400 * team, 0, 300, 400);
    }

    public void ChooseTeam(int team)
    {
        PlayerManager players = GameRegistry.playerManager;
        if (players)
            players.RequestSpawnWithTeamSpawner(Teams[team], team);
    }

    void OnGUI()
    {
        PlayerManager players = GameRegistry.playerManager;
        if (!players)
            return;
        if (skin)
            GUI.skin = skin;
        if (players.playingCharacter)
            return;
        GUI.BeginGroup(Panel(Screen.width, Screen.height));
        if (TeamA ? GUI.Button(TeamButton(0), TeamA) : GUI.Button(TeamButton(0), Teams[0]))
            ChooseTeam(0);
        if (TeamB ? GUI.Button(TeamButton(1), TeamB) : GUI.Button(TeamButton(1), Teams[1]))
            ChooseTeam(1);
        GUI.EndGroup();
    }
}
