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

    public void ReceiveDataAndApply(string saveData, CharacterSystem character)
    {
    }
}
