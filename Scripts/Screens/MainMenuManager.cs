using VantuEngine;
using VantuEngine.UI;

// The canvas main menu: the level to start, single-player and network
// starts, entering the world, the user's name and the connecting indicator.
public class MainMenuManager : PanelsManager
{
    public string SceneStart = "zombieland";
    public CharacterCreatorCanvas characterCreator;
    public Text CharacterName;
    public GameObject Preloader;
    // The game's store page, opened by the rating button.
    public string StorePage = "https://vantu.example/store";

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

    public void LevelSelected(string name)
    {
        SceneStart = name;
        PlayerPrefs.SetString("StartScene", name);
    }

    public void ConnectIP() { OpenPanelByName("LoadCharacter"); }

    public void HostGame()
    {
        if (GameRegistry.gameManager)
            GameRegistry.gameManager.CreateGame(SceneStart, true);
    }

    public void UseMasterServer(bool masterserver)
    {
        if (GameRegistry.gameServer)
            GameRegistry.gameServer.LanOnly = !masterserver;
    }

    public void StartSinglePlayer() { CreateAndChoose(false); }

    public void StartNetworkGame() { CreateAndChoose(true); }

    void CreateAndChoose(bool multiplayer)
    {
        if (!GameRegistry.gameManager)
            return;
        GameRegistry.gameManager.CreateGame(SceneStart, multiplayer);
        OpenPanelByName("LoadCharacter");
    }

    public void EnterWorld()
    {
        if (GameRegistry.gameManager)
        {
            if (characterCreator)
                characterCreator.SetCharacter();
            GameRegistry.gameManager.StartGame(SceneStart);
        }
        OpenPanelByName("Connecting");
    }

    public void ConnectingDeny() { GameRegistry.gameManager.ConnectingDeny(); }

    public void ExitGame() { Application.Quit(); }

    public void Rategame() { Application.OpenURL(StorePage); }
}
