using System.Collections;
using VantuEngine;
using VantuEngine.UI;

// The canvas list of saved characters: one badge per character under a
// container, the selection through the character manager and the creation
// from a text field.
public class CharacterCreatorCanvas : ScriptBehaviour
{
    public RectTransform CharacterBadgePrefab;
    public RectTransform Canvas;
    public CharacterSaveData[] Characters;
    int indexCharacter;

    public int IndexCharacter { get { return indexCharacter; } }

    void Start()
    {
        Setup();
    }

    public void Setup()
    {
        ClearCanvas();
        indexCharacter = PlayerPrefs.GetInt("INDEX_CRE_CHAR", 0);
    }

    public void ClearCanvas()
    {
        if (!Canvas)
            return;
        Transform container = Canvas;
        for (int i = container.childCount - 1; i >= 0; --i)
            Destroy(container.GetChild(i).gameObject);
    }

    // Ends after one fill of the list; while the store lists nobody it waits
    // for another action to fill the list.
    public IEnumerator LoadCharacters()
    {
        PlayerSave save = GameRegistry.playerSave;
        if (!save)
            yield break;
        Characters = save.LoadAllCharacters();
        while (Characters == null || Characters.Length == 0)
            yield return new WaitForEndOfFrame();
        indexCharacter = Mathf.Clamp(indexCharacter, 0, Characters.Length - 1);
        if (GameRegistry.characterManager)
            GameRegistry.characterManager.SetupCharacter(Characters[indexCharacter]);
        DrawCharactersToCanvas();
    }

    public void DrawCharactersToCanvas()
    {
        if (!Canvas || !CharacterBadgePrefab || Characters == null)
            return;
        ClearCanvas();
        float height = CharacterBadgePrefab.sizeDelta.y;
        CharacterManager characters = GameRegistry.characterManager;
        for (int i = 0; i < Characters.Length; ++i)
        {
            CharacterSaveData entry = Characters[i];
            var made = (GameObject)Instantiate(CharacterBadgePrefab.gameObject, Vector3.zero, Quaternion.identity);
            made.transform.SetParent(Canvas, false);
            RectTransform place = made.GetComponent<RectTransform>();
            if (place)
            {
                place.anchoredPosition = new Vector2(5, -i * (height + 5));
                place.localScale = CharacterBadgePrefab.localScale;
            }
            CharacterBadge badge = made.GetComponent<CharacterBadge>();
            if (!badge)
                continue;
            badge.Index = i;
            badge.CharacterData = entry;
            if (characters && badge.GUIImage && characters.CharacterPresets != null && entry.CharacterIndex >= 0 &&
                entry.CharacterIndex < characters.CharacterPresets.Length)
                badge.GUIImage.texture = characters.CharacterPresets[entry.CharacterIndex].Icon;
            if (badge.GUIName)
                badge.GUIName.text = entry.PlayerName;
            badge.CharacterCreatorS = this;
            made.name = entry.PlayerName;
        }
        Canvas.sizeDelta = new Vector2(Canvas.sizeDelta.x, (height + 5) * Characters.Length);
    }

    public void CreateCharacter(Text textName)
    {
        CharacterManager characters = GameRegistry.characterManager;
        if (!characters || !textName || !characters.CreateCharacter(textName.text))
            return;
        ClearCanvas();
        indexCharacter = PlayerPrefs.GetInt("INDEX_CRE_CHAR", 0);
        StartCoroutine(LoadCharacters());
        MainMenuManager menu = (MainMenuManager)FindObjectOfType(typeof(MainMenuManager));
        if (menu)
            menu.OpenPanelByNameNoPreviousSave("LoadCharacter");
    }

    public void SelectCharacter(CharacterSaveData character)
    {
        if (GameRegistry.characterManager)
            GameRegistry.characterManager.SetupCharacter(character);
        MainMenuManager menu = (MainMenuManager)FindObjectOfType(typeof(MainMenuManager));
        if (menu)
            menu.OpenPanelByName("EnterWorld");
    }

    public void SetCharacter()
    {
        if (GameRegistry.characterManager)
            GameRegistry.characterManager.SetCharacter();
    }

    public void SelectCreateCharacter(int index)
    {
        if (GameRegistry.characterManager)
            GameRegistry.characterManager.SelectCreateCharacter(index);
    }

    public void RemoveCharacter(int index)
    {
        CharacterManager characters = GameRegistry.characterManager;
        if (!characters || Characters == null || index < 0 || index >= Characters.Length)
            return;
        characters.RemoveCharacter(Characters[index]);
        StartCoroutine(LoadCharacters());
    }
}
