using VantuEngine;

// Spawns the local player's character once its level has loaded.
public class PlayerManager : ScriptBehaviour
{
    // Set when the level spawns the local player by other means than its load.
    public bool ManualSpawn;

    public void Reset()
    {
    }

    public void RequestSpawnPlayer()
    {
    }
}
