using VantuEngine;

// A stepping-stone scene: loads the next one in its first frame.
public class NextScene : ScriptBehaviour
{
    public string SceneName = "mainmenu";

    void Start() { Application.LoadLevel(SceneName); }
}
