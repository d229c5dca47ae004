using System.Collections;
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
// run then stays on that level's screens. "VANTU_WORLD_ANIMAL" ("x,y,z")
// places one of the level's animals there, side-on to the view and held in
// place (its thinking off, the level's spawners stopped); from
// "VANTU_WORLD_ANIMAL_MOVE" frames on it plays its move animation at a
// running speed every frame, as its movement would, and after
// "VANTU_WORLD_ANIMAL_KILL" frames it takes a deadly hit. "VANTU_WORLD_BODY"
// ("x,y,z") places there, facing right, the body the character would leave
// at its death. The run ends at its frame limit.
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
        string animal = System.Environment.GetEnvironmentVariable("VANTU_WORLD_ANIMAL");
        if (!string.IsNullOrEmpty(animal))
            PlaceAnimal(animal);
        string body = System.Environment.GetEnvironmentVariable("VANTU_WORLD_BODY");
        PlayerManager viewers = GameRegistry.playerManager;
        if (!string.IsNullOrEmpty(body) && viewers && viewers.playingCharacter)
        {
            string[] xyz = body.Split(',');
            Instantiate(viewers.playingCharacter.DeadReplacement,
                        new Vector3(float.Parse(xyz[0]), float.Parse(xyz[1]), float.Parse(xyz[2])), Quaternion.Euler(0, 90, 0));
        }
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

    void PlaceAnimal(string place)
    {
        GameObject prefab = null;
        foreach (Object found in FindObjectsOfType(typeof(EnemySpawner)))
        {
            EnemySpawner spawner = (EnemySpawner)found;
            spawner.enabled = false;
            if (!prefab && spawner.Objectman.Length > 0)
                prefab = spawner.Objectman[0];
        }
        if (!prefab)
        {
            Debug.Log("World view: the level has no animal to place");
            return;
        }
        string[] xyz = place.Split(',');
        Vector3 at = new Vector3(float.Parse(xyz[0]), float.Parse(xyz[1]), float.Parse(xyz[2]));
        var made = (GameObject)Instantiate(prefab, at, Quaternion.Euler(0, 90, 0));
        AICharacterController thinking = made.GetComponent<AICharacterController>();
        if (thinking)
            thinking.enabled = false;
        StartCoroutine(DriveAnimal(made.GetComponent<CharacterSystem>()));
    }

    static int Frames(string name)
    {
        string value = System.Environment.GetEnvironmentVariable(name);
        return string.IsNullOrEmpty(value) ? -1 : int.Parse(value);
    }

    IEnumerator DriveAnimal(CharacterSystem character)
    {
        int move = Frames("VANTU_WORLD_ANIMAL_MOVE"), kill = Frames("VANTU_WORLD_ANIMAL_KILL");
        for (int frame = 0; character && character.isAlive; ++frame)
        {
            if (frame == kill)
                character.ApplyDamage(1000, Vector3.zero, "", "");
            else if (move >= 0 && frame >= move)
                character.PlayMoveAnimation(5);
            yield return null;
        }
    }
}
