using VantuEngine;
using VantuEngine.UI;

// One entry of the level list: the preset's picture, name and description;
// choosing it makes it the level to start.
public class GUILevelPresetSelector : ScriptBehaviour
{
    public LevelPreset Level;
    public RawImage Icon;
    public Text Name;
    public Text Detail;

    void Start()
    {
        if (Level == null)
            return;
        if (Icon && Level.Icon)
            Icon.texture = Level.Icon;
        if (Name)
            Name.text = Level.LevelName;
        if (Detail)
            Detail.text = Level.Detail;
    }

    public void Select()
    {
        MainMenuManager menu = (MainMenuManager)FindObjectOfType(typeof(MainMenuManager));
        if (!menu || Level == null)
            return;
        menu.SceneStart = Level.SceneName;
        PlayerPrefs.SetString("StartScene", Level.SceneName);
        menu.OpenPreviousPanel();
    }
}

// The level list, built from the scene manager's level presets.
public class GUILevelPresetsLoader : ScriptBehaviour
{
    public RectTransform LevelPrefab;
    public Transform Canvas;

    void Start() { DrawGameLobby(); }

    void Update() {}

    public void DrawGameLobby()
    {
        SceneManager scene = GameRegistry.sceneManager;
        if (!Canvas || !LevelPrefab || !scene)
            return;
        ClearCanvas();
        LevelPreset[] presets = scene.LevelPresets ?? new LevelPreset[0];
        float height = LevelPrefab.sizeDelta.y;
        for (int i = 0; i < presets.Length; ++i)
        {
            var made = (GameObject)Instantiate(LevelPrefab.gameObject, Vector3.zero, Quaternion.identity);
            made.transform.SetParent(Canvas, true);
            GUILevelPresetSelector entry = made.GetComponent<GUILevelPresetSelector>();
            if (entry)
                entry.Level = presets[i];
            RectTransform place = made.GetComponent<RectTransform>();
            if (place)
            {
                place.anchoredPosition = new Vector2(5, -i * (height + 5));
                place.localScale = LevelPrefab.localScale;
            }
        }
        RectTransform content = Canvas as RectTransform;
        if (content)
            content.sizeDelta = new Vector2(content.sizeDelta.x, (height + 5) * presets.Length);
    }

    public void ClearCanvas()
    {
        if (!Canvas)
            return;
        for (int i = Canvas.childCount - 1; i >= 0; --i)
            Destroy(Canvas.GetChild(i).gameObject);
    }
}
