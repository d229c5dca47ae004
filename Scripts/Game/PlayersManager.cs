using System.Collections.Generic;
using VantuEngine;

// One player of the current game.
[System.Serializable]
public class PlayerData
{
    public string ID;
    public int Score;
    public string Team;
    public int Dead;
    public string Name;
    public bool IsConnected;
    public string GameKey = "";
    public float ConnectedTime;
    public float Delay;
}

// The list of the current game's players and the teams in use. The host is
// its authority: every frame it sends every record to the clients, marks the
// records of live connections and closes connections of another version.
public class PlayersManager : ScriptBehaviour
{
    public float VersionCheckDelay = 5;
    public List<PlayerData> PlayerList = new List<PlayerData>();
    public List<string> TeamList = new List<string>();

    NetworkView networkViewer;

    void Start()
    {
        ClearPlayers();
        networkViewer = GetComponent<NetworkView>();
    }

    public void ClearPlayers()
    {
        PlayerList.Clear();
        TeamList.Clear();
    }

    // Not a remote-call receiver although a peer could name it: nothing
    // sends it, and a client's call would add records the host broadcasts.
    public void AddPlayer(string id)
    {
        PlayerList.Add(new PlayerData {ID = id, Name = "", Team = "", IsConnected = true});
    }

    public void AddTeam(string team)
    {
        if (!TeamList.Contains(team))
            TeamList.Add(team);
    }

    // The first record of that id, none when there is none.
    public PlayerData FindPlayer(string id)
    {
        foreach (PlayerData player in PlayerList)
            if (player.ID == id)
                return player;
        return null;
    }

    // The records of a team, in list order.
    public List<PlayerData> PlayersOfTeam(string team)
    {
        var members = new List<PlayerData>();
        foreach (PlayerData player in PlayerList)
            if (player.Team == team)
                members.Add(player);
        return members;
    }

    // Whether a received call may change the record of id: the server may
    // change any, a client only its own. A refusal warns once per sender and call.
    public static bool SenderMayChange(string id, NetworkMessageInfo info, string call)
    {
        string sender = info.sender.ToString();
        if (sender == "0" || sender == id)
            return true;
        RemoteSender.Refuse(info.sender, call, "player id " + id + " is not the sender's");
        return false;
    }

    // On the host from a client for the client's own record only; on a client
    // from the host alone.
    [RPC]
    void UpdatePlayerInfo(string id, int score, int dead, string name, string team, string gameKey, bool isconnected,
                          NetworkMessageInfo info)
    {
        if (Network.isServer ? SenderMayChange(id, info, "UpdatePlayerInfo")
                             : RemoteSender.FromServer(info, "UpdatePlayerInfo"))
            UpdatePlayerInfo(id, score, dead, name, team, gameKey, isconnected);
    }

    public void UpdatePlayerInfo(string id, int score, int dead, string name, string team, string gameKey,
                                 bool isconnected)
    {
        PlayerData player = FindPlayer(id);
        if (player == null)
        {
            AddPlayer(id);
            player = PlayerList[PlayerList.Count - 1];
        }
        player.Score = score;
        player.Dead = dead;
        player.Name = name;
        player.Team = team;
        player.GameKey = gameKey;
        player.ConnectedTime = Time.time;
        player.IsConnected = isconnected;
        AddTeam(team);
    }

    [RPC]
    void UpdateMyInfo(string id, string name, string team, bool isconnected, NetworkMessageInfo info)
    {
        if (Network.isServer ? SenderMayChange(id, info, "UpdateMyInfo") : RemoteSender.FromServer(info, "UpdateMyInfo"))
            UpdateMyInfo(id, name, team, isconnected);
    }

    public void UpdateMyInfo(string id, string name, string team, bool isconnected)
    {
        PlayerData player = FindPlayer(id);
        if (player == null)
            return;
        player.Name = name;
        player.Team = team;
        player.IsConnected = isconnected;
        AddTeam(team);
    }

    void Update()
    {
        if (!Network.isServer || !networkViewer || !GameRegistry.gameServer || !GameRegistry.gameServer.isActive)
            return;
        foreach (PlayerData player in PlayerList)
            networkViewer.RPC("UpdatePlayerInfo", RPCMode.Others, player.ID, player.Score, player.Dead, player.Name,
                              player.Team, player.GameKey, player.IsConnected);
        Game.GameManager manager = GameRegistry.gameManager;
        if (manager)
            UpdateMyInfo("0", manager.UserName, manager.Team, true);
        foreach (PlayerData player in PlayerList)
            player.IsConnected = player.ID == "0";
        foreach (NetworkPlayer connection in Network.connections)
        {
            string id = connection.ToString();
            foreach (PlayerData player in PlayerList)
            {
                if (player.ID != id && player.ID != "0")
                    continue;
                player.IsConnected = true;
                if (player.GameKey != GameRegistry.GameKeyVersion)
                {
                    Network.CloseConnection(connection, true);
                    player.IsConnected = false;
                }
            }
        }
    }
}
