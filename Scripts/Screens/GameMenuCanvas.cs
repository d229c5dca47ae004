using VantuEngine;

// The in-game menu's buttons.
public class GameMenuCanvas : ScriptBehaviour
{
    public void Resume() {}

    public void Disconnect()
    {
        if (GameRegistry.gameManager)
            GameRegistry.gameManager.QuitGame();
    }
}
