using VantuEngine;

// The immediate-mode character screen the main menu draws inside its own GUI
// pass: a menu, a preset chooser, a name entry and the character list with
// delete confirmation. Buttons slide in from the right and centred elements
// from above as delta decays after each state change.
public class CharacterCreator : ScriptBehaviour
{
    public const int MenuState = 0, PresetState = 1, NameState = 2, ListState = 3;
    public static readonly string[] PresetNames = { "Ranger", "Builder", "Hunter", "Scout", "Medic" };

    public GUISkin skin;
    public int PlayerIndex;
    public CharacterSystem[] CharacterBase = new CharacterSystem[0];
    public Game.GameManager gameManage;
    public PlayerSave Save;
    public PlayerManager playerManage;
    public int State;
    public Texture2D[] CharactersIcon = new Texture2D[0];

    Vector2 scrollPosition;
    CharacterSaveData[] Characters = new CharacterSaveData[0];
    CharacterSaveData currentCharacter = new CharacterSaveData();
    CharacterSaveData characterCreate = new CharacterSaveData();
    int indexCharacter;
    int indexDelete = -1;
    float delta;

    // What the checks and the menu read of the screen.
    public CharacterSaveData[] ListedCharacters { get { return Characters; } }
    public CharacterSaveData CurrentCharacter { get { return currentCharacter; } }
    public int IndexCharacter { get { return indexCharacter; } }
    public int IndexDelete { get { return indexDelete; } }
    public float Delta { get { return delta; } set { delta = value; } }

    void Start()
    {
        indexDelete = -1;
        Save = FindObjectOfType<PlayerSave>();
        gameManage = FindObjectOfType<Game.GameManager>();
        playerManage = FindObjectOfType<PlayerManager>();
        StyleManager styles = FindObjectOfType<StyleManager>();
        if (!skin && styles)
            skin = styles.GetSkin(0);
        LoadList();
        indexCharacter = PlayerPrefs.GetInt("INDEX_CRE_CHAR", 0);
    }

    void Update()
    {
        delta += (0 - delta) / 10;
    }

    void LoadList()
    {
        Characters = Save ? Save.LoadAllCharacters() : new CharacterSaveData[0];
    }

    public void OpenCharacter()
    {
        State = MenuState;
        delta = 1;
        indexDelete = -1;
        LoadList();
        if (Characters.Length == 0)
            return;
        indexCharacter = Mathf.Clamp(indexCharacter, 0, Characters.Length - 1);
        currentCharacter = Characters[indexCharacter];
        PlayerIndex = currentCharacter.CharacterIndex;
        SetCharacter();
    }

    public void SetCharacter()
    {
        indexDelete = -1;
        PlayerIndex = currentCharacter.CharacterIndex;
        if (CharacterBase == null || CharacterBase.Length == 0)
            return;
        PlayerIndex = Mathf.Clamp(PlayerIndex, 0, CharacterBase.Length - 1);
        // The key too: two characters of one name keep records of their own.
        if (gameManage)
        {
            gameManage.UserName = currentCharacter.PlayerName;
            gameManage.CharacterKey = currentCharacter.CharacterKey;
        }
    }

    // ---- Layout (W, H: the screen in pixels; d: the slide-in amount) ----

    public static Rect SideButton(int W, float d, float y)
    {
        return new Rect(W - 210 + 300 * d, y, 160, 50);
    }

    public static Rect CentreField(int W, int H, float d, float dy)
    {
        return new Rect(W / 2 - 130, H / 2 + dy - 100 * d, 260, 50);
    }

    public static Rect PresetGroup(int W, int H, float d)
    {
        return new Rect(W / 2 - 520, H / 2 - 125 - 100 * d, 1040, 300);
    }

    public static Rect ListView(int W, int H, float d)
    {
        return new Rect(W / 2 - 210, 50 + 300 * d, 420, H - 200);
    }

    public static Rect ListContent(int count)
    {
        return new Rect(0, 0, 400, 160 * count);
    }

    // ---- Actions of the buttons ----

    public void ChangeState(int state)
    {
        State = state;
        delta = 1;
    }

    public void ChoosePreset(int index)
    {
        characterCreate = new CharacterSaveData();
        characterCreate.CharacterIndex = index;
        State = NameState;
    }

    // A name the store refuses leaves the screen on the name entry with
    // nothing stored.
    public bool Create()
    {
        characterCreate.PlayerName = gameManage ? gameManage.UserName : "";
        if (!Save || !PlayerSave.IsValidName(characterCreate.PlayerName))
            return false;
        CreateResult result = Save.CreateCharacter(characterCreate);
        if (!result.IsSuccess)
            return false;
        OpenCharacter();
        State = ListState;
        return true;
    }

    public void Select(int row)
    {
        if (row < 0 || row >= Characters.Length)
            return;
        currentCharacter = Characters[row];
        indexCharacter = row;
        PlayerPrefs.SetInt("INDEX_CRE_CHAR", row);
        SetCharacter();
        State = MenuState;
    }

    public void AskDelete(int row)
    {
        indexDelete = row;
    }

    public void Delete(int row)
    {
        if (row >= 0 && row < Characters.Length && Save)
            Save.RemoveCharacter(Characters[row]);
        OpenCharacter();
        State = ListState;
    }

    // ---- Drawing ----

    public void DrawCharacterCreator()
    {
        int W = Screen.width, H = Screen.height;
        float d = delta;
        GUIStyle label = GUI.skin.label;
        switch (State)
        {
            case MenuState:
                label.fontSize = 25;
                label.alignment = TextAnchor.UpperCenter;
                GUI.Label(CentreField(W, H, d, -50), gameManage ? gameManage.UserName : "");
                if (GUI.Button(SideButton(W, d, 50), "Create"))
                    ChangeState(PresetState);
                if (GUI.Button(SideButton(W, d, 105), "Characters"))
                {
                    ChangeState(ListState);
                    LoadList();
                }
                if (Characters.Length == 0)
                    State = PresetState;
                break;
            case PresetState:
                if (Characters.Length > 0 && GUI.Button(SideButton(W, d, 50), "Cancel"))
                    ChangeState(MenuState);
                GUI.BeginGroup(PresetGroup(W, H, d));
                label.alignment = TextAnchor.UpperCenter;
                label.fontSize = 20;
                for (int i = 0; i < PresetNames.Length; ++i)
                {
                    Texture2D icon = CharactersIcon != null && i < CharactersIcon.Length ? CharactersIcon[i] : null;
                    Rect place = new Rect(210 * i, 0, 200, 300);
                    if (icon ? GUI.Button(place, icon) : GUI.Button(place, ""))
                        ChoosePreset(i);
                    GUI.Label(new Rect(210 * i, 20, 200, 300), PresetNames[i]);
                }
                GUI.EndGroup();
                break;
            case NameState:
                if (GUI.Button(SideButton(W, d, 50), "Cancel"))
                    ChangeState(MenuState);
                if (gameManage)
                    gameManage.UserName = GUI.TextField(CentreField(W, H, d, -50), gameManage.UserName ?? "");
                if (GUI.Button(CentreField(W, H, d, 80), "Create"))
                    Create();
                break;
            case ListState:
                label.alignment = TextAnchor.MiddleLeft;
                label.fontSize = 25;
                if (GUI.Button(SideButton(W, d, 50), "Close"))
                    ChangeState(MenuState);
                DrawList(W, H, d);
                break;
        }
    }

    void DrawList(int W, int H, float d)
    {
        CharacterSaveData[] rows = Characters;
        scrollPosition = GUI.BeginScrollView(ListView(W, H, d), scrollPosition, ListContent(rows.Length));
        for (int i = 0; i < rows.Length; ++i)
        {
            float y = 160 * i;
            if (GUI.Button(new Rect(0, y, 340, 150), ""))
                Select(i);
            int preset = rows[i].CharacterIndex;
            if (CharactersIcon != null && preset >= 0 && preset < CharactersIcon.Length && CharactersIcon[preset])
                GUI.DrawTexture(new Rect(0, y, 100, 150), CharactersIcon[preset]);
            GUI.Label(new Rect(120, y, 370, 150), rows[i].PlayerName);
            if (indexDelete != i)
            {
                if (GUI.Button(new Rect(350, y, 50, 50), "X"))
                    AskDelete(i);
            }
            else
            {
                if (GUI.Button(new Rect(350, y, 50, 50), "No"))
                    indexDelete = -1;
                if (GUI.Button(new Rect(350, y + 60, 50, 50), "Yes"))
                {
                    Delete(i);
                    break;
                }
            }
        }
        GUI.EndScrollView();
    }
}
