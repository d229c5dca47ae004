using VantuEngine;

// The character presets and the selected character.
public class CharacterManager : ScriptBehaviour
{
    public CharacterPreset[] CharacterPresets = new CharacterPreset[0];
    // The preset of the selected character.
    public int CharacterIndex;
}
