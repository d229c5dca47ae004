using VantuEngine;

// One playable level as the level lists show it.
[System.Serializable]
public class LevelPreset
{
    public string LevelName;
    public string Detail;
    public string SceneName;
    public Texture2D Icon;
}

// The level's presets and its shared world: the host's day time and the
// felled trees, kept in step over this object's network view. The day time
// and tree calls live beside this file, in the same class.
public partial class SceneManager : ScriptBehaviour
{
    public LevelPreset[] LevelPresets;

    NetworkView networkViewer;

    // Taken before any Start: the trees ask through it from their own Start.
    void Awake()
    {
        networkViewer = GetComponent<NetworkView>();
    }

    // A joining client asks the host for the trees felled so far.
    public void GetInitializeScene()
    {
        if (Network.isClient && networkViewer)
            networkViewer.RPC("UpdateRemovedTrees", RPCMode.Server);
    }
}
