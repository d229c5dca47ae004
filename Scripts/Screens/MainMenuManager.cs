using VantuEngine;
using VantuEngine.UI;

// The canvas main menu: the level to start, the character list, the user's
// name and the connecting indicator.
public class MainMenuManager : PanelsManager
{
    public string SceneStart = "meadow";
    public CharacterCreatorCanvas characterCreator;
    public Text CharacterName;
    public GameObject Preloader;

    void Start()
    {
        Application.targetFrameRate = 140;
        characterCreator = (CharacterCreatorCanvas)FindObjectOfType(typeof(CharacterCreatorCanvas));
        string stored = PlayerPrefs.GetString("StartScene", "");
        if (stored != "")
            SceneStart = stored;
    }

    void Update()
    {
        if (CharacterName && GameRegistry.gameManager)
            CharacterName.text = GameRegistry.gameManager.UserName;
        if (GameRegistry.gameClient && GameRegistry.gameClient.isConnecting && Preloader)
            Preloader.SetActive(true);
    }
}
