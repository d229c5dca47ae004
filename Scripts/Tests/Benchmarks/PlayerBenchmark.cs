using System;
using System.Collections.Generic;
using System.Reflection;
using VantuEngine;

namespace GameBenchmarks
{
    // The local player's scripts for a frame, and spawning characters through
    // the player manager against the same copies made and named directly.
    public static class PlayerBenchmark
    {
        // The per-frame scripts of the local player: input and first-person
        // controllers, view, food and water, and the camera rig.
        static readonly Type[] s_FrameScripts = {
            typeof(FPSInputController), typeof(FPSController), typeof(PlayerView), typeof(CharacterLiving),
            typeof(FPSCamera),
        };

        static readonly List<Action> s_Updates = new List<Action>();
        static PlayerManager s_Players;
        static CharacterSystem s_Template;
        static PlayerSpawner s_Spawner;
        static readonly List<GameObject> s_Spawned = new List<GameObject>();

        static void Call(Component component, string message)
        {
            MethodInfo method = component.GetType().GetMethod(message, BindingFlags.Instance | BindingFlags.Public |
                                                                           BindingFlags.NonPublic);
            if (method != null)
                method.Invoke(component, null);
        }

        // A character as the player prefab makes it: motor, view rig with its
        // camera and mouse look, food and water, driver and the controllers.
        static CharacterSystem MakeCharacter(string name, Vector3 position)
        {
            var body = new GameObject(name);
            body.transform.position = position;
            body.AddComponent<CharacterController>();
            body.AddComponent<CharacterMotor>();
            body.AddComponent<CharacterRays>();
            body.AddComponent<CharacterInventory>();
            var rig = new GameObject("FPScamera");
            rig.transform.parent = body.transform;
            rig.transform.localPosition = new Vector3(0, 0.7f, 0);
            Camera camera = rig.AddComponent<Camera>();
            camera.fieldOfView = 40;
            camera.enabled = false;
            rig.AddComponent<FPSCamera>().MainCamera = camera;
            var spine = new GameObject("Spine");
            spine.transform.parent = body.transform;
            CharacterSystem character = body.AddComponent<CharacterSystem>();
            body.AddComponent<CharacterLiving>();
            body.AddComponent<CharacterDriver>();
            body.AddComponent<PlayerView>().PlayerObjects = new[] {spine};
            body.AddComponent<FPSController>();
            body.AddComponent<FPSInputController>();
            return character;
        }

        // The managers the scripts look up, a ground with two spawners, the
        // local player's character and the template the spawns copy.
        public static bool Setup()
        {
            var managers = new GameObject("Benchmark Managers");
            // Inactive: the managers' own start-up (preferences, style) stays out.
            managers.SetActive(false);
            Game.GameManager game = managers.AddComponent<Game.GameManager>();
            game.PlayerID = "0";
            GameRegistry.gameManager = game;
            s_Players = managers.AddComponent<PlayerManager>();
            GameRegistry.playerManager = s_Players;
            GameRegistry.characterManager = managers.AddComponent<CharacterManager>();
            GameRegistry.playerSave = managers.AddComponent<PlayerSave>();

            var ground = new GameObject("Spawn Ground");
            ground.transform.position = new Vector3(-1000, 0, 0);
            ground.AddComponent<BoxCollider>();
            ground.transform.localScale = new Vector3(100, 0.1f, 100);
            s_Spawner = new GameObject("Spawner").AddComponent<PlayerSpawner>();
            s_Spawner.transform.position = new Vector3(-1000, 5, 0);
            s_Spawner.transform.localScale = new Vector3(20, 1, 20);

            s_Template = MakeCharacter("Spawned", new Vector3(-1000, -500, 0));
            s_Template.ID = "template";
            GameRegistry.characterManager.CharacterPresets = new[] {new CharacterPreset {CharacterPrefab = s_Template}};

            CharacterSystem player = MakeCharacter("Local Player", new Vector3(-1040, 1.1f, 40));
            player.ID = "0";
            // The character's own frame (not measured here) keeps it set.
            player.IsMine = true;
            foreach (Type type in s_FrameScripts)
                foreach (Component script in player.GetComponentsInChildren(type))
                {
                    Call(script, "Start");
                    MethodInfo update = type.GetMethod("Update", BindingFlags.Instance | BindingFlags.Public |
                                                                     BindingFlags.NonPublic);
                    if (update != null)
                        s_Updates.Add((Action)Delegate.CreateDelegate(typeof(Action), script, update));
                }
            MouseLock.MouseLocked = true;
            return s_Updates.Count == 4;
        }

        // Frames of the local player's scripts, in the order the engine
        // would call them.
        public static int Frames(int frames)
        {
            for (int f = 0; f < frames; ++f)
                for (int i = 0; i < s_Updates.Count; ++i)
                    s_Updates[i]();
            return s_Updates.Count;
        }

        // count characters for other players through the player manager:
        // spawner, player info, record restore.
        public static int SpawnOurs(int count)
        {
            int spawned = 0;
            for (int i = 0; i < count; ++i)
            {
                if (s_Players.InstantiatePlayerObject((i + 1).ToString(), "user" + i, "name", "key", 0, "", -1))
                    ++spawned;
            }
            return spawned;
        }

        // A lower bound: the same characters copied straight from the
        // template at a ground point of the spawn area and given their owner,
        // with two of the log lines. It leaves out steps a spawn must take:
        // collecting the level's spawners and choosing one and a random point
        // in its area, restoring the player's record (its eleven preference
        // keys read, the state put into the character, its log line) and the
        // pointer lock.
        public static int SpawnBound(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                RaycastHit hit;
                Vector3 point = s_Spawner.transform.position + new Vector3(i - 4, 0, 0);
                if (Physics.Raycast(point, Vector3.down, out hit, 1000))
                    point = hit.point + Vector3.up;
                Debug.Log("Spawn " + s_Template.name);
                var copy = (GameObject)VantuEngine.Object.Instantiate(s_Template.gameObject, point, Quaternion.identity);
                CharacterSystem character = copy.GetComponent<CharacterSystem>();
                character.ReceivePlayerInfo((i + 1).ToString(), "", "key", "name", "user" + i);
                Debug.Log("Instantiate character : " + character.CharacterKey);
                s_Spawned.Add(copy);
            }
            return count;
        }

        // The same steps as a spawn written by hand, without the player
        // manager, spawner and save in between: the spawners collected, one
        // and a point in its area chosen at random, the ground below found,
        // the copy made and given its owner, the record looked for (its key,
        // then the key without character) and its eleven preference keys read
        // and put into the character, the three log lines and the pointer
        // lock.
        public static int SpawnPeer(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                VantuEngine.Object[] spawners = VantuEngine.Object.FindObjectsOfType(typeof(PlayerSpawner));
                var spawner = (PlayerSpawner)spawners[VantuEngine.Random.Range(0, spawners.Length)];
                Transform area = spawner.transform;
                Vector3 scale = area.localScale;
                int halfX = (int)(scale.x * 0.5f), halfZ = (int)(scale.z * 0.5f);
                Vector3 point =
                    area.position + new Vector3(VantuEngine.Random.Range(-halfX, halfX), 0, VantuEngine.Random.Range(-halfZ, halfZ));
                RaycastHit hit;
                if (Physics.Raycast(point, Vector3.down, out hit, 1000))
                    point = hit.point + spawner.Offset;
                Debug.Log("Spawn " + s_Template.name);
                var copy = (GameObject)VantuEngine.Object.Instantiate(s_Template.gameObject, point, Quaternion.identity);
                CharacterSystem character = copy.GetComponent<CharacterSystem>();
                string user = "user" + i;
                character.ReceivePlayerInfo((i + 1).ToString(), "", "key", "name", user);

                string level = Application.loadedLevelName;
                string key = user + "_" + level + "_key_name";
                Debug.Log("Instantiate character save : " + key);
                if (!PlayerPrefs.HasKey("PLAYER_" + key))
                {
                    string earlier = user + "_" + level + "__name";
                    if (PlayerPrefs.HasKey("PLAYER_" + earlier))
                        key = earlier;
                }
                PlayerPrefs.GetString("PLAYER_" + key, "");
                PlayerPrefs.GetString("NAME_" + key, "");
                PlayerPrefs.GetString("CHARACTERKEY_" + key, "");
                string items = PlayerPrefs.GetString("ITEM_" + key, "");
                string equipment = PlayerPrefs.GetString("EQUIP_" + key, "");
                PlayerPrefs.GetInt("FPSINDEX" + key, 0);
                PlayerPrefs.GetString("POS" + key, "");
                PlayerPrefs.GetString("LEVELNAME" + key, "");
                int food = PlayerPrefs.GetInt("FOOD" + key, 0);
                int water = PlayerPrefs.GetInt("WATER" + key, 0);
                int health = PlayerPrefs.GetInt("HEALTH" + key, 0);
                CharacterInventory inventory = copy.GetComponent<CharacterInventory>();
                inventory.SetItemsFromText(items);
                inventory.UpdateOtherInventory(equipment);
                CharacterLiving living = copy.GetComponent<CharacterLiving>();
                // No record: a fresh character, full on all three.
                bool fresh = food < 1 && water < 1 && health < 1;
                character.HP = fresh ? character.HPmax : health;
                living.Hungry = fresh ? living.HungryMax : food;
                living.Water = fresh ? living.WaterMax : water;
                character.InitializeData();

                Debug.Log("Instantiate character : " + character.CharacterKey);
                MouseLock.MouseLocked = true;
                s_Spawned.Add(copy);
            }
            return count;
        }

        // Removes every copy made since the last call.
        public static int Clear()
        {
            foreach (VantuEngine.Object found in VantuEngine.Object.FindObjectsOfType(typeof(CharacterSystem)))
            {
                var character = (CharacterSystem)found;
                if (character != s_Template && character.name.StartsWith("Spawned"))
                    VantuEngine.Object.DestroyImmediate(character.gameObject);
            }
            s_Spawned.Clear();
            return 0;
        }
    }
}
