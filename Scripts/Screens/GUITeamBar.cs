using VantuEngine;
using VantuEngine.UI;

// A team's heading row of the canvas score board.
public class GUITeamBar : ScriptBehaviour
{
    public Text TeamName;

    void Start() {}
}
