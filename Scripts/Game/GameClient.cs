using VantuEngine;

// Joins a network game.
public class GameClient : ScriptBehaviour
{
    // The host chosen from the master server's list; none until one is chosen.
    [System.NonSerialized]
    public HostData ServerSelected;

    // A connection attempt is under way.
    public bool isConnecting;

    public void AttemptConnectToServer()
    {
    }
}
