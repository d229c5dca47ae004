using VantuEngine;
using VantuEngine.UI;

// One player's row of the canvas score board; its texts show once it has a player.
public class GUIScoreBar : ScriptBehaviour
{
    public Text Name;
    public Text Kills;
    public Text Deads;
    // Set by the loader after the row is made, never stored with it.
    [System.NonSerialized]
    public PlayerData Player;

    void Start()
    {
        foreach (Text text in new[] { Name, Kills, Deads })
            if (text)
                text.enabled = false;
    }

    static void Show(Text text, string value)
    {
        if (!text)
            return;
        text.text = value;
        text.enabled = true;
    }

    void Update()
    {
        if (Player == null)
            return;
        Show(Name, Player.Name);
        Show(Kills, Player.Score.ToString());
        Show(Deads, Player.Dead.ToString());
    }
}
