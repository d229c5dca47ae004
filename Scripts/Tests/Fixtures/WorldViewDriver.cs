using System.Collections;
using VantuEngine;

// The world's frames from the landing level: a single-player game in the
// level the run names ("VANTU_WORLD_LEVEL", the meadow by default), whose
// player manager spawns the character where the level's spawner puts it.
// With "VANTU_WORLD_HIDE" naming a scene object, that object's renderers
// are switched off once the level is up, so that a frame without it can be
// set beside one with it. The run ends at its frame limit.
public class WorldViewDriver : ScriptBehaviour
{
    void Start()
    {
        DontDestroyOnLoad(gameObject);
        StartCoroutine(Run());
    }

    IEnumerator Run()
    {
        yield return null;
        string level = System.Environment.GetEnvironmentVariable("VANTU_WORLD_LEVEL");
        if (string.IsNullOrEmpty(level))
            level = "meadow";
        Game.GameManager manager = GameRegistry.gameManager;
        manager.UserName = "viewer";
        manager.CreateGame(level, false);
        manager.StartGame(level);
        yield return null;
        yield return null;
        string hidden = System.Environment.GetEnvironmentVariable("VANTU_WORLD_HIDE");
        if (!string.IsNullOrEmpty(hidden))
        {
            int switchedOff = 0;
            foreach (Object found in FindObjectsOfType(typeof(Renderer)))
            {
                Renderer part = (Renderer)found;
                // The object itself or a part under it.
                for (Transform at = part.transform; at; at = at.parent)
                {
                    if (at.gameObject.name == hidden)
                    {
                        part.enabled = false;
                        ++switchedOff;
                        break;
                    }
                }
            }
            if (switchedOff == 0)
                Debug.Log("World view: no renderer of " + hidden);
        }
    }
}
