using VantuEngine;

// The device's user id, its characters and their per-level records.
public class PlayerSave : ScriptBehaviour
{
    // The character key of the last save erased.
    public string LastDeleted;

    public void DeleteSave(string userID, string characterKey, string userName)
    {
        LastDeleted = characterKey;
    }

    // Saves asked for, and the record suffix last restored into a character.
    public int Saves;
    public string LastRestored;

    public void SavePlayer(CharacterSystem character)
    {
        ++Saves;
    }

    public void InstantiateCharacter(CharacterSystem character, string hasKey)
    {
        LastRestored = hasKey;
    }

    public void ReceiveDataAndApply(string saveData, CharacterSystem character)
    {
    }
}
