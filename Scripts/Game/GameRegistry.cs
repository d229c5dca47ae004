using VantuEngine;

// The game's managers, each found once per loaded scene by its loader
// instead of every component searching the scene for them. An entry turns
// into a dead reference when its component is destroyed: test it before use.
public static class GameRegistry
{
    public static Game.GameManager gameManager;
    public static GameServer gameServer;
    public static GameClient gameClient;
    public static CharacterManager characterManager;
    public static ItemManager itemManager;
    public static ItemCrafterManager itemCraftManager;
    public static PlayerManager playerManager;
    public static PlayersManager playersManager;
    public static PlayerSave playerSave;
    public static ScoreManager scoreManager;
    public static SceneSave sceneSave;
    public static ChatLog chatLog;
    public static StyleManager styleManager;
    public static Popup popup;
    public static SceneManager sceneManager;
    public static CharacterHUDCanvas Hud;
    // The build's version key, compared with a peer's when joining.
    public static string GameKeyVersion = "";
    public static bool IsOnline;
}
