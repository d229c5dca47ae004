using System.Collections;
using System.IO;
using VantuEngine;

// The world's frames from the landing level: a single-player game in the
// level the run names ("VANTU_WORLD_LEVEL", the meadow by default), whose
// player manager spawns the character where the level's spawner puts it.
// Once the level is up, "VANTU_WORLD_CAMERA" ("x,y,z") moves the character
// so that its view starts there and holds it still; "VANTU_WORLD_HIDE"
// names a scene object whose renderers are switched off (after
// "VANTU_WORLD_HIDE_AFTER" more frames), so that a frame without it can be
// set beside one with it; "VANTU_WORLD_NO_CANVAS" set to
// 1 leaves out the level's canvases; "VANTU_WORLD_HOLD" puts the item of
// that catalogue index in the character's hands; "VANTU_WORLD_OPEN_DOORS"
// set to 1 opens the level's doors. "VANTU_WORLD_LANDING" names a landing
// level to go back to in place of a game (the lobby's canvas menu): the
// run then stays on that level's screens. With "VANTU_WORLD_MEASURE"
// set to a number of frames, that many frames are timed after a second of
// warm-up and one line gives the main thread's processor time per frame
// and, apart, that of the graphics driver's rasteriser threads. The run
// ends at its frame limit.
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
        string landing = System.Environment.GetEnvironmentVariable("VANTU_WORLD_LANDING");
        if (!string.IsNullOrEmpty(landing))
        {
            PlayerPrefs.SetString("landingpage", landing);
            GameRegistry.gameManager.QuitGame();
            yield break;
        }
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
        if (System.Environment.GetEnvironmentVariable("VANTU_WORLD_OPEN_DOORS") == "1")
        {
            foreach (Object found in FindObjectsOfType(typeof(DoorFrame)))
                ((DoorFrame)found).IsOpen = true;
        }
        string measure = System.Environment.GetEnvironmentVariable("VANTU_WORLD_MEASURE");
        if (!string.IsNullOrEmpty(measure))
            StartCoroutine(Measure(level, int.Parse(measure)));
        string hidden = System.Environment.GetEnvironmentVariable("VANTU_WORLD_HIDE");
        string after = System.Environment.GetEnvironmentVariable("VANTU_WORLD_HIDE_AFTER");
        if (!string.IsNullOrEmpty(after))
        {
            for (int i = int.Parse(after); i > 0; --i)
                yield return null;
        }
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

    // Processor ticks (user and system) of a thread's stat line: the 14th
    // and 15th fields, counted after the name in parentheses.
    static long Ticks(string stat)
    {
        string[] fields = stat.Substring(stat.LastIndexOf(')') + 2).Split(' ');
        return long.Parse(fields[11]) + long.Parse(fields[12]);
    }

    // The main thread's ticks, and those of the driver's rasteriser threads.
    static void Sample(out long main, out long raster)
    {
        main = Ticks(File.ReadAllText("/proc/thread-self/stat"));
        raster = 0;
        foreach (string task in Directory.GetDirectories("/proc/self/task"))
        {
            try
            {
                if (File.ReadAllText(task + "/comm").StartsWith("llvmpipe"))
                    raster += Ticks(File.ReadAllText(task + "/stat"));
            }
            catch (IOException)
            {
                // A thread that ended between the listing and the read.
            }
        }
    }

    IEnumerator Measure(string level, int frames)
    {
        for (int i = 0; i < 60; ++i)
            yield return null;
        long main0, raster0;
        Sample(out main0, out raster0);
        float wall0 = Time.realtimeSinceStartup;
        for (int i = 0; i < frames; ++i)
            yield return null;
        long main1, raster1;
        Sample(out main1, out raster1);
        float wall = (Time.realtimeSinceStartup - wall0) * 1000 / frames;
        // Ticks are hundredths of a second.
        float mainMs = (main1 - main0) * 10f / frames, rasterMs = (raster1 - raster0) * 10f / frames;
        Debug.Log("World frame: " + level + " " + Screen.width + "x" + Screen.height + " main thread " +
                  mainMs.ToString("F2") + " ms, rasteriser threads " + rasterMs.ToString("F2") + " ms, wall " +
                  wall.ToString("F2") + " ms per frame over " + frames + " frames");
    }
}
