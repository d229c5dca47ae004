using VantuEngine;

// The list of the current game's connected players.
public class PlayersManager : ScriptBehaviour
{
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
