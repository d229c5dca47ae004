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
}

// The list of the current game's connected players.
public class PlayersManager : ScriptBehaviour
{
    public List<PlayerData> PlayerList = new List<PlayerData>();
    public List<string> TeamList = new List<string>();

    public void ClearPlayers()
    {
    }

    public void AddPlayer(string id)
    {
    }

    [RPC]
    public void UpdatePlayerInfo(string id, int score, int dead, string name, string team, string gameKey,
                                 bool isconnected)
    {
    }
}
