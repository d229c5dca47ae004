using VantuEngine;

// Fills the registry from the scenes loaded when it awakes. Each scene
// carries one, written first and with the lowest execution order, so that
// the registry is full before any other game component of the scene awakes.
public class GameRegistryLoader : ScriptBehaviour
{
    public string GameKeyVersion = "build-1";

    void Awake()
    {
        // Every entry is overwritten, with none where the scenes hold no such component.
        GameRegistry.gameManager = FindObjectOfType<Game.GameManager>();
        GameRegistry.gameServer = FindObjectOfType<GameServer>();
        GameRegistry.gameClient = FindObjectOfType<GameClient>();
        GameRegistry.characterManager = FindObjectOfType<CharacterManager>();
        GameRegistry.itemManager = FindObjectOfType<ItemManager>();
        GameRegistry.itemCraftManager = FindObjectOfType<ItemCrafterManager>();
        GameRegistry.playerManager = FindObjectOfType<PlayerManager>();
        GameRegistry.playersManager = FindObjectOfType<PlayersManager>();
        GameRegistry.playerSave = FindObjectOfType<PlayerSave>();
        GameRegistry.scoreManager = FindObjectOfType<ScoreManager>();
        GameRegistry.sceneSave = FindObjectOfType<SceneSave>();
        GameRegistry.chatLog = FindObjectOfType<ChatLog>();
        GameRegistry.styleManager = FindObjectOfType<StyleManager>();
        GameRegistry.popup = FindObjectOfType<Popup>();
        GameRegistry.sceneManager = FindObjectOfType<SceneManager>();
        GameRegistry.Hud = FindObjectOfType<CharacterHUDCanvas>();
        GameRegistry.GameKeyVersion = GameKeyVersion;
    }
}
