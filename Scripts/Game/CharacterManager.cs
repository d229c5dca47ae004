using VantuEngine;

// The character presets and the selected character.
public class CharacterManager : ScriptBehaviour
{
}
