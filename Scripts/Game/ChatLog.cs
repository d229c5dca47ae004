using VantuEngine;

// The text chat of a networked game: every peer, the sender included, gets
// each line through the remote call and appends it to its log, which shows
// at the top of the screen for a few seconds after the last line. Return
// opens the input. Text fields here are typed on the on-screen keyboard and
// no key event reaches the GUI, so the open input brings the keyboard up
// itself, and the keyboard's own Return (or Done) sends the line.
public class ChatLog : ScriptBehaviour
{
    // Only the newest lines are kept: the log is drawn whole every frame and
    // would otherwise grow for the whole game.
    public const int MaxLines = 100;

    Game.GameManager gameManage;
    public string Log = "";
    public Color TextColor = Color.white;
    public bool ActiveChat;
    public float ShowTextDuration = 5;
    float timeTemp;
    bool showLog;
    string chattext = "";
    TouchScreenKeyboard keyboard;

    void Start() { gameManage = FindObjectOfType<Game.GameManager>(); }

    // A player's line. The typed text's "<" becomes a full-width one, so a
    // player cannot put markup of its own in the line (colours, or a fake
    // notice of the host's).
    public static string ChatLine(string name, string typed)
    {
        return "<color=yellow>" + name + " : </color>" + (typed ?? "").Replace("<", "\uFF1C");
    }

    public void AddLog(string text)
    {
        if (!Network.isClient && !Network.isServer)
            return;
        NetworkView view = GetComponent<NetworkView>();
        if (view)
            view.RPC("SendChatMessage", RPCMode.All, text);
    }

    [RPC]
    public void SendChatMessage(string text)
    {
        Log = KeepLastLines(Log + "\n" + text, MaxLines);
        timeTemp = Time.time;
        showLog = true;
    }

    // The text from its count-th line feed from the end on: each line
    // begins with one.
    public static string KeepLastLines(string log, int count)
    {
        int seen = 0;
        for (int i = log.Length - 1; i >= 0; --i)
        {
            if (log[i] != '\n' || ++seen < count)
                continue;
            return i == 0 ? log : log.Substring(i);
        }
        return log;
    }

    public void Clear() { Log = ""; }

    void Update()
    {
        if (!gameManage)
            return;
        if (TXInput.GetKeyDown(KeyCode.Return))
        {
            ActiveChat = !ActiveChat;
            if (ActiveChat)
            {
                timeTemp = Time.time;
                showLog = true;
            }
        }
        TakeKeyboard();
        if (showLog && Time.time >= timeTemp + ShowTextDuration)
            showLog = false;
    }

    // Keeps the on-screen keyboard up exactly while the input is open, the
    // field showing what is typed on it. Its Return sends the line as the
    // field's Return would; Cancel closes the input and drops the line.
    void TakeKeyboard()
    {
        if (!ActiveChat || !gameManage.IsPlaying)
        {
            CloseKeyboard();
            return;
        }
        if (keyboard == null)
        {
            keyboard = TouchScreenKeyboard.Open(chattext, TouchScreenKeyboardType.Default, false, false);
            return;
        }
        chattext = keyboard.text;
        if (!keyboard.done)
            return;
        bool canceled = keyboard.wasCanceled;
        keyboard = null;
        if (canceled || chattext == "")
        {
            ActiveChat = false;
            chattext = "";
        }
        else
            SendTyped();
    }

    void CloseKeyboard()
    {
        if (keyboard == null)
            return;
        if (keyboard.active)
            keyboard.active = false;
        keyboard = null;
    }

    void SendTyped()
    {
        AddLog(ChatLine(PlayerPrefs.GetString("user_name"), chattext));
        ActiveChat = false;
        chattext = "";
    }

    void OnDisable() { CloseKeyboard(); }

    void OnGUI()
    {
        if (!gameManage || !gameManage.IsPlaying)
            return;
        GUIStyle label = GUI.skin.label;
        label.fontSize = 17;
        label.normal.textColor = TextColor;
        label.alignment = TextAnchor.LowerLeft;
        if (showLog)
        {
            DrawBacking(label);
            GUI.Label(new Rect(10, 10, Screen.width, 200), Log);
        }
        if (!ActiveChat)
            return;
        timeTemp = Time.time;
        GUI.SetNextControlName("Chattext");
        chattext = GUI.TextField(new Rect(10, 210, 200, 20), chattext);
        if (Event.current.keyCode == KeyCode.Return && chattext != "")
        {
            CloseKeyboard();
            SendTyped();
        }
        GUI.FocusControl("Chattext");
    }

    // A dimmed band behind the lines, so the white and gray letters read
    // over bright sky and busy grass alike. It hugs the text: the log is
    // drawn from the bottom of its area up.
    void DrawBacking(GUIStyle label)
    {
        // Each line begins with a line feed: the first one draws nothing.
        Vector2 size = label.CalcSize(new GUIContent(Log.TrimStart('\n')));
        float height = Mathf.Min(size.y, 200) + 4;
        Color before = GUI.color;
        GUI.color = new Color(0, 0, 0, 0.5f);
        GUI.DrawTexture(new Rect(6, 212 - height, Mathf.Min(size.x + 8, Screen.width - 6), height),
                        Texture2D.whiteTexture);
        GUI.color = before;
    }
}
