using VantuEngine;

// Kills and deaths of the current game.
public class ScoreManager : ScriptBehaviour
{
}
