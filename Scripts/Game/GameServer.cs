using VantuEngine;

// Hosts a network game.
public class GameServer : ScriptBehaviour
{
    // The game type the master server lists this game under.
    public string ServerName = "WX_coop";
    public string IPServer = "";
    public int Port = 25000;
    public bool LanOnly;
    // Joining players are welcome only once the host has entered its level.
    public bool isActive;

    public void StartServer()
    {
    }

    public void KillServer()
    {
    }
}
