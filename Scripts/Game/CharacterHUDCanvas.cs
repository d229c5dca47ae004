using VantuEngine;

// The in-game canvas HUD of the local character.
public class CharacterHUDCanvas : ScriptBehaviour
{
}
