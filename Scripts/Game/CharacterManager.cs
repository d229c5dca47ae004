using VantuEngine;

// The character presets and the selected character, for the canvas menu:
// creation takes the preset first and the name last.
public class CharacterManager : ScriptBehaviour
{
    public int CharacterIndex;
    public CharacterPreset[] CharacterPresets = new CharacterPreset[0];
    CharacterSaveData characterCreate = new CharacterSaveData();
    public CharacterSaveData SelectedCharacter = new CharacterSaveData();

    void Start()
    {
    }

    public void SelectCreateCharacter(int index)
    {
        characterCreate = new CharacterSaveData();
        characterCreate.CharacterIndex = index;
    }

    // A refused name stores nothing (PlayerSave.IsValidName).
    public CreateResult SaveNewCharacter(string characterName)
    {
        if (!PlayerSave.IsValidName(characterName) || !GameRegistry.gameManager || !GameRegistry.playerSave)
            return new CreateResult();
        characterCreate.PlayerName = characterName;
        return GameRegistry.playerSave.CreateCharacter(characterCreate);
    }

    public bool CreateCharacter(string characterName)
    {
        Game.GameManager manager = GameRegistry.gameManager;
        if (!manager || string.IsNullOrEmpty(characterName))
            return false;
        CreateResult result = SaveNewCharacter(characterName);
        if (!result.IsSuccess)
            return false;
        manager.UserName = characterName;
        manager.CharacterKey = result.CharacterKey;
        return true;
    }

    public void SetupCharacter(CharacterSaveData character)
    {
        SelectedCharacter = character ?? new CharacterSaveData();
        SetCharacter();
    }

    public void SetCharacter()
    {
        CharacterIndex = SelectedCharacter.CharacterIndex;
        if (CharacterPresets == null || CharacterPresets.Length == 0)
            return;
        CharacterIndex = Mathf.Clamp(CharacterIndex, 0, CharacterPresets.Length - 1);
        Game.GameManager manager = GameRegistry.gameManager;
        if (manager)
        {
            manager.UserName = SelectedCharacter.PlayerName;
            manager.CharacterKey = SelectedCharacter.CharacterKey;
        }
    }

    public void RemoveCharacter(CharacterSaveData character)
    {
        if (GameRegistry.playerSave)
            GameRegistry.playerSave.RemoveCharacter(character);
    }
}
