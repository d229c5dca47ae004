using VantuEngine;
using VantuEngine.UI;

// One entry of the canvas list of saved characters, filled by the list.
public class CharacterBadge : ScriptBehaviour
{
    public RawImage GUIImage;
    public Text GUIName;
    public Text GUIType;
    public CharacterSaveData CharacterData = new CharacterSaveData();
    public int Index;
    public CharacterCreatorCanvas CharacterCreatorS;

    void Start()
    {
    }

    public void Delete()
    {
        if (CharacterCreatorS)
            CharacterCreatorS.RemoveCharacter(Index);
    }

    public void PlayThisCharacter()
    {
        if (CharacterCreatorS && CharacterData != null && CharacterData.PlayerName != "")
            CharacterCreatorS.SelectCharacter(CharacterData);
    }
}
