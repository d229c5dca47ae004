using VantuEngine;

// Reloads the saved-character list each time its page is shown.
public class CharactersBadgesRefresher : ScriptBehaviour
{
    public CharacterCreatorCanvas characterCreator;

    void OnEnable()
    {
        if (characterCreator)
            StartCoroutine(characterCreator.LoadCharacters());
    }
}
