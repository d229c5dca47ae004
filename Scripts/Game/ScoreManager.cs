using System.Collections.Generic;
using VantuEngine;

// Kills and deaths of the current game, kept in the players list's records,
// and the immediate-mode score board that Tab toggles during play. Counts
// are booked where deaths are decided (offline or on the host); a client
// reports its own counts to the host. The board is drawn only in a level
// without the canvas HUD, whose scoreboard panel shows the same rows.
public class ScoreManager : ScriptBehaviour
{
    public bool DrawGUI = true;
    public GUISkin skin;
    public bool Toggle;
    public NetworkView networkViewer;
    Vector2 scrollPosition;
    int playerCount;

    // One text of the board, in the board's group.
    public struct BoardText
    {
        public Rect Position;
        public string Text;
        public TextAnchor Anchor;

        public BoardText(float x, float y, float width, string text, TextAnchor anchor)
        {
            Position = new Rect(x, y, width, 30);
            Text = text;
            Anchor = anchor;
        }
    }

    void Start()
    {
        networkViewer = GetComponent<NetworkView>();
        if (!skin && GameRegistry.styleManager)
            skin = GameRegistry.styleManager.GetSkin(0);
    }

    public void AddScore(int score, string id) { Report(id, score, 0); }

    public void AddDead(int dead, string id) { Report(id, 0, dead); }

    void Report(string id, int score, int dead)
    {
        if (!Network.isClient)
            UpdatePlayerScore(id, score, dead);
        else if (networkViewer)
            networkViewer.RPC("UpdatePlayerScore", RPCMode.Server, id, score, dead);
    }

    // The host books a client's report only for the client's own record: a
    // client could otherwise give anyone kills or deaths.
    [RPC]
    void UpdatePlayerScore(string id, int score, int dead, NetworkMessageInfo info)
    {
        if (!Network.isServer)
        {
            RemoteSender.Refuse(info.sender, "UpdatePlayerScore", "only the server takes it");
            return;
        }
        string sender = info.sender.ToString();
        if (sender != "0" && sender != id)
        {
            RemoteSender.Refuse(info.sender, "UpdatePlayerScore", "player id " + id + " is not the sender's");
            return;
        }
        UpdatePlayerScore(id, score, dead);
    }

    public void UpdatePlayerScore(string id, int score, int dead)
    {
        PlayersManager players = GameRegistry.playersManager;
        if (!players)
            return;
        foreach (PlayerData player in players.PlayerList)
        {
            if (player.ID != id)
                continue;
            player.Score = SaturatedSum(player.Score, score);
            player.Dead = SaturatedSum(player.Dead, dead);
            return;
        }
    }

    // A count stops at the ends of its range instead of wrapping round to the
    // other end (a client reports its own counts, as often as it likes).
    public static int SaturatedSum(int count, int added)
    {
        long sum = (long)count + added;
        return sum > int.MaxValue ? int.MaxValue : sum < int.MinValue ? int.MinValue : (int)sum;
    }

    void Update()
    {
        Game.GameManager manager = GameRegistry.gameManager;
        if (TXInput.GetKeyDown(KeyCode.Tab) && manager && manager.IsPlaying)
            Toggle = !Toggle;
    }

    // The board's rows below its headers: a heading for each named team, then
    // its connected players, 35 apart from 35 on. Returns the count of rows
    // plus one.
    public static int BoardRows(List<string> teams, List<PlayerData> players, List<BoardText> texts)
    {
        int count = 1;
        foreach (string team in teams)
        {
            if (!string.IsNullOrEmpty(team))
            {
                texts.Add(new BoardText(20, count * 35, 200, "TEAM " + team, TextAnchor.MiddleLeft));
                ++count;
            }
            foreach (PlayerData player in players)
            {
                if (!player.IsConnected || player.Team != team)
                    continue;
                texts.Add(new BoardText(20, count * 35, 200, "<color=lime>" + player.Name + "</color>",
                                        TextAnchor.MiddleLeft));
                texts.Add(new BoardText(250, count * 35, 50, player.Score.ToString(), TextAnchor.MiddleCenter));
                texts.Add(new BoardText(360, count * 35, 30, player.Dead.ToString(), TextAnchor.MiddleCenter));
                ++count;
            }
        }
        return count;
    }

    void OnGUI()
    {
        // A level with the canvas HUD shows its own scoreboard panel on the
        // same key: two boards drawn over each other read as neither.
        if (!Toggle || !DrawGUI || GameRegistry.Hud)
            return;
        if (skin)
            GUI.skin = skin;
        int W = Screen.width / 2, H = Screen.height / 2;
        GUIStyle label = GUI.skin.label;
        label.alignment = TextAnchor.MiddleLeft;
        label.fontSize = 35;
        GUI.Box(new Rect(W - 235, H - 185, 470, 370), "");
        GUI.BeginGroup(new Rect(W - 225, H - 175, 450, 350), "");
        label.fontSize = 19;
        GUI.Label(new Rect(20, 0, 200, 30), "Player Name");
        GUI.Label(new Rect(250, 0, 100, 30), "Kills");
        GUI.Label(new Rect(360, 0, 100, 30), "Death");
        scrollPosition =
            GUI.BeginScrollView(new Rect(0, 0, 450, 350), scrollPosition, new Rect(0, 0, 430, playerCount * 35));
        var texts = new List<BoardText>();
        PlayersManager players = GameRegistry.playersManager;
        playerCount = players ? BoardRows(players.TeamList, players.PlayerList, texts) : 1;
        foreach (BoardText text in texts)
        {
            label.alignment = text.Anchor;
            GUI.Label(text.Position, text.Text);
        }
        GUI.EndScrollView();
        GUI.EndGroup();
    }
}
