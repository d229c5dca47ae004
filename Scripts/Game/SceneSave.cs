using VantuEngine;

// Saves the objects players placed in a level and brings them back with it.
public class SceneSave : ScriptBehaviour
{
    public void LevelLoaded()
    {
    }
}
