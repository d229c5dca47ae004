using VantuEngine;

// The chat lines of the current game.
public class ChatLog : ScriptBehaviour
{
    public string Log = "";
}
