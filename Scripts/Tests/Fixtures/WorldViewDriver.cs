using System.Collections;
using VantuEngine;

// The world's frames from the landing level: a single-player game in the
// level the run names ("VANTU_WORLD_LEVEL", the meadow by default), whose
// player manager spawns the character where the level's spawner puts it.
// Once the level is up, "VANTU_WORLD_CAMERA" ("x,y,z") moves the character
// so that its view starts there and holds it still; "VANTU_WORLD_HIDE"
// names a scene object whose renderers are switched off, so that a frame
// without it can be set beside one with it; "VANTU_WORLD_NO_CANVAS" set to
// 1 leaves out the level's canvases; "VANTU_WORLD_HOLD" puts the item of
// that catalogue index in the character's hands. The run ends at its frame
// limit.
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
        if (System.Environment.GetEnvironmentVariable("VANTU_WORLD_NO_CANVAS") == "1")
        {
            foreach (Object found in FindObjectsOfType(typeof(Canvas)))
                ((Canvas)found).enabled = false;
        }
        string place = System.Environment.GetEnvironmentVariable("VANTU_WORLD_CAMERA");
        if (!string.IsNullOrEmpty(place))
        {
            string[] xyz = place.Split(',');
            foreach (Object found in FindObjectsOfType(typeof(Camera)))
            {
                Camera c = (Camera)found;
                if (c.enabled)
                {
                    Vector3 target = new Vector3(float.Parse(xyz[0]), float.Parse(xyz[1]), float.Parse(xyz[2]));
                    Transform root = c.transform.root;
                    CharacterMotor motor = root.GetComponent<CharacterMotor>();
                    if (motor)
                        motor.enabled = false;
                    root.position = root.position + (target - c.transform.position);
                }
            }
        }
        string held = System.Environment.GetEnvironmentVariable("VANTU_WORLD_HOLD");
        if (!string.IsNullOrEmpty(held))
        {
            foreach (Object found in FindObjectsOfType(typeof(CharacterInventory)))
            {
                CharacterInventory inventory = (CharacterInventory)found;
                if (inventory.GetComponent<PlayerView>())
                    inventory.EquipItemByItemIndex(int.Parse(held));
            }
        }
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
