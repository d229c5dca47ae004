using VantuEngine;

// The in-game pause menu: Escape opens and closes it; opening it frees the
// pointer, closing it locks the pointer again.
public class GameMenu : ScriptBehaviour
{
    public GUISkin skin;
    public Texture2D BG;
    public bool Toggle;

    static int s_OpenMenus;

    // Whether any pause menu shows: the game then lets the pointer go.
    public static bool AnyOpen
    {
        get { return s_OpenMenus > 0; }
    }

    bool m_Counted;

    void Start()
    {
    }

    void LateUpdate()
    {
        Count(Toggle && enabled);
    }

    void OnDisable()
    {
        Count(false);
    }

    void Count(bool open)
    {
        if (open == m_Counted)
            return;
        m_Counted = open;
        s_OpenMenus += open ? 1 : -1;
    }

    void Update()
    {
        if (TXInput.GetKeyDown(KeyCode.Escape))
            Switch();
    }

    public void Switch()
    {
        bool was = Toggle;
        Toggle = !Toggle;
        MouseLock.MouseLocked = was;
        Count(Toggle);
    }

    public void Resume()
    {
        Toggle = false;
        MouseLock.MouseLocked = true;
        Count(false);
    }

    public void Disconnect()
    {
        if (GameRegistry.gameManager)
            GameRegistry.gameManager.QuitGame();
        MouseLock.MouseLocked = false;
    }

    public static Rect ResumeButton(int W, int H)
    {
        return new Rect(W / 2 - 130, H / 2 - 80, 260, 50);
    }

    public static Rect DisconnectButton(int W, int H)
    {
        return new Rect(W / 2 - 130, H / 2 - 20, 260, 50);
    }

    void OnGUI()
    {
        if (!Toggle)
            return;
        int W = Screen.width, H = Screen.height;
        if (skin)
            GUI.skin = skin;
        if (BG)
            GUI.DrawTexture(new Rect(0, 0, W, H), BG);
        if (GUI.Button(ResumeButton(W, H), "Resume"))
            Resume();
        if (GUI.Button(DisconnectButton(W, H), "Disconnect"))
            Disconnect();
        GUIStyle label = GUI.skin.label;
        label.fontSize = 50;
        label.alignment = TextAnchor.MiddleCenter;
        label.normal.textColor = Color.white;
        GUI.Label(new Rect(0, H / 2 - 180, W, 30), "Main menu");
    }
}
