using System.Collections;
using VantuEngine;

// Records what the input controller asks of the held item.
public class RecordingEquipment : HeldItem
{
    public int Triggers, Releases, Triggers2, Releases2, Reloads;

    public override void Trigger() { ++Triggers; }
    public override void OnTriggerRelease() { ++Releases; }
    public override void Trigger2() { ++Triggers2; }
    public override void OnTrigger2Release() { ++Releases2; }
    public override void Reload() { ++Reloads; }
}

// The player's first-person control and its food and water, on the
// character test level: the controller's rules called directly, the input
// controller over scripted keys, the living levels over game time.
public static class PlayerTests
{
    // Keys of the input script, in frames from this one on (see TouchScript.txt).
    // The script's frames run some frames ahead of the driver's count: each
    // key is held long enough, and checked late enough, for that.
    const int ShiftDown = 600, ShiftUp = 640, WalkDown = 680, WalkUp = 720, InteractDown = 770;
    const int PressDown = 840, PressMove = 900, PressUp = 920;

    static GameTestDriver s_Driver;

    static void Expect(string name, object expected, object actual)
    {
        s_Driver.Expect(name, expected, actual);
    }

    static void Near(string name, float expected, float actual, float tolerance)
    {
        s_Driver.ExpectNear(name, expected, actual, tolerance);
    }

    // A player character with a first-person rig "FPScamera" (camera at 40
    // degrees) and, when asked, an input controller and a driver.
    static CharacterSystem MakePlayer(string name, Vector3 position, string id, bool withInput)
    {
        var body = new GameObject(name);
        body.transform.position = position;
        body.AddComponent<CharacterController>();
        body.AddComponent<CharacterMotor>();
        body.AddComponent<CharacterRays>();
        body.AddComponent<CharacterInventory>();
        var rig = new GameObject("FPScamera");
        rig.transform.parent = body.transform;
        rig.transform.localPosition = new Vector3(0, 0.6f, 0);
        Camera camera = rig.AddComponent<Camera>();
        camera.fieldOfView = 40;
        camera.enabled = false;
        rig.AddComponent<FPSCamera>().MainCamera = camera;
        var character = body.AddComponent<CharacterSystem>();
        character.ID = id;
        var view = body.AddComponent<PlayerView>();
        view.PlayerObjects = new[] {new GameObject(name + " Body")};
        body.AddComponent<FPSController>();
        if (withInput)
        {
            body.AddComponent<CharacterDriver>();
            body.AddComponent<FPSInputController>();
        }
        return character;
    }

    static float Yaw(Transform t)
    {
        float y = t.localRotation.eulerAngles.y;
        return y > 180 ? y - 360 : y;
    }

    static float Pitch(Transform t)
    {
        float x = t.localRotation.eulerAngles.x;
        return -(x > 180 ? x - 360 : x);
    }

    static IEnumerator WaitForFrame(int frame)
    {
        if (GameTestDriver.CurrentFrame > frame)
            Expect("player tests reach frame " + frame + " in time", frame, GameTestDriver.CurrentFrame);
        while (GameTestDriver.CurrentFrame < frame)
            yield return null;
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        Game.GameManager manager = GameRegistry.gameManager;
        string me = manager.PlayerID;
        bool locked = MouseLock.MouseLocked;
        bool disabled = KeepRespawnButtonAway(true);
        MouseLock.MouseLocked = true;

        CharacterSystem player = MakePlayer("Looker", new Vector3(40, 1, 40), me, false);
        FPSController fps = player.GetComponent<FPSController>();
        yield return null;
        yield return null;
        Expect("the view rig's camera is the controller's", player.transform.Find("FPScamera").GetComponent<Camera>(),
               fps.FPSCamera);
        Expect("the rig pitches", player.transform.Find("FPScamera"), fps.FPSViewPart);
        Expect("the owner's view shows the rig", true, fps.FPSViewPart.gameObject.activeSelf);
        Expect("the owner's view hides the body", false,
               player.GetComponent<PlayerView>().PlayerObjects[0].activeSelf);

        // Move input: below full strength squared, longer cut to 1, relative to the yaw.
        object[][] moves = {
            new object[] {new Vector3(0, 0, 0.5f), 0f, new Vector3(0, 0, 0.25f)},
            new object[] {new Vector3(0, 0, 2), 0f, new Vector3(0, 0, 1)},
            new object[] {new Vector3(3, 0, 4), 0f, new Vector3(0.6f, 0, 0.8f)},
            new object[] {new Vector3(0, 0, 1), 90f, new Vector3(1, 0, 0)},
            new object[] {Vector3.zero, 0f, Vector3.zero},
        };
        foreach (object[] move in moves)
        {
            fps.FPSViewPart.rotation = Quaternion.Euler(0, (float)move[1], 0);
            fps.Move((Vector3)move[0]);
            Vector3 wanted = player.Motor.inputMoveDirection / player.MoveSpeed;
            Vector3 expected = (Vector3)move[2];
            Near("move " + move[0] + " at yaw " + move[1] + " (length)", expected.magnitude, wanted.magnitude, 1e-4f);
            Near("move " + move[0] + " at yaw " + move[1] + " (direction)", 0, (wanted - expected).magnitude, 1e-4f);
            Expect("move " + move[0] + " keeps the raw input", move[0], fps.inputDirection);
        }
        fps.FPSViewPart.localRotation = Quaternion.identity;
        fps.Move(Vector3.zero);

        // Look: one frame of input 1 closes half the gap per frame by default.
        fps.Aim(new Vector2(1, 0));
        yield return null;
        fps.Aim(Vector2.zero);
        Near("one frame of yaw input 1", 7.5f, fps.RotationX, 1e-3f);
        Near("the body yaws", 7.5f, Yaw(player.transform), 1e-2f);
        yield return null;
        Near("the yaw eases on", 11.25f, fps.RotationX, 1e-3f);
        // Yaw wraps at a full turn together with its target: from 11.25
        // (target 15) to 363.75 in one frame, a whole turn off both keeps
        // the 3.75 past the mark in the view. A slower easing the next frame
        // would show a target left a whole turn ahead.
        fps.delayMouse = 1;
        fps.Aim(new Vector2(23.25f, 0));
        yield return null;
        fps.Aim(Vector2.zero);
        Near("a full turn comes off the yaw", 3.75f, fps.RotationX, 1e-3f);
        Near("the body shows what is past the turn", 3.75f, Yaw(player.transform), 1e-2f);
        fps.delayMouse = 0.5f;
        yield return null;
        Near("and off its target", 3.75f, fps.RotationX, 1e-3f);
        fps.delayMouse = 1;
        // Pitch stops at 60, and so does its target.
        fps.Aim(new Vector2(0, 10));
        yield return null;
        Near("pitch clamped", 60, fps.RotationY, 1e-3f);
        Near("pitch target clamped", 60, fps.RotationYTarget, 1e-3f);
        Near("the rig pitches up", 60, Pitch(fps.FPSViewPart), 1e-2f);
        Near("the body does not pitch", 0, Pitch(player.transform), 1e-2f);
        fps.Aim(new Vector2(0, -1));
        yield return null;
        fps.Aim(Vector2.zero);
        Near("looking back needs no unwinding", 45, fps.RotationY, 1e-3f);
        // A smoothing step at or below 0 follows the input at once.
        fps.delayMouse = 0;
        fps.Aim(new Vector2(0, -1));
        yield return null;
        fps.Aim(Vector2.zero);
        Near("delayMouse 0 counts as 1", 30, fps.RotationY, 1e-3f);
        fps.delayMouse = -2;
        yield return null;
        Near("a negative delayMouse counts as 1", 30, fps.RotationY, 1e-3f);
        fps.delayMouse = 0.5f;

        // Zoom to 20 from 40 halves the sensitivity; the view eases halfway per frame.
        fps.Zoom(20);
        yield return null;
        Near("zoom halves the yaw sensitivity", 0.5f, fps.sensitivityXMult, 1e-5f);
        Near("zoom halves the pitch sensitivity", 0.5f, fps.sensitivityYMult, 1e-5f);
        Near("the view narrows halfway", 30, fps.FPSCamera.fieldOfView, 1e-3f);
        float yawBefore = fps.RotationX;
        fps.Aim(new Vector2(2, 0));
        yield return null;
        fps.Aim(Vector2.zero);
        Near("zoomed yaw input", yawBefore + 7.5f, fps.RotationX, 1e-3f);
        fps.Zoom(20);
        yield return null;
        Near("zoom off restores the sensitivity", 1, fps.sensitivityXMult, 1e-5f);

        // Kick and stun decay by a twentieth per frame.
        fps.Kick(new Vector2(10, 0));
        yield return null;
        Near("kick decays", 9.5f, fps.KickPower.x, 1e-4f);
        fps.Stun(10);
        yield return null;
        Near("stun decays", 9.5f, fps.KickPower.y, 1e-4f);
        Near("stun keeps the decaying yaw kick", 9.025f, fps.KickPower.x, 1e-4f);

        // The boost wears off by the frame time times the distance to 1.
        fps.Boost(1.4f);
        yield return null;
        Near("a boost wears off with the frame time", 1.4f - 0.4f * Time.deltaTime, player.Motor.boostMults, 1e-4f);

        object[][] clamps = {
            new object[] {-400f, -360f, 360f, -40f},
            new object[] {370f, -60f, 60f, 10f},
            new object[] {-10f, -60f, 60f, -10f},
            new object[] {100f, -60f, 60f, 60f},
        };
        foreach (object[] c in clamps)
            Near("ClampAngle " + c[0] + " in " + c[1] + ".." + c[2], (float)c[3],
                 FPSController.ClampAngle((float)c[0], (float)c[1], (float)c[2]), 1e-5f);

        // Without the pointer lock, or on another player's character, the view stays.
        float yaw = fps.RotationX;
        MouseLock.MouseLocked = false;
        fps.Aim(new Vector2(1, 0));
        yield return null;
        Near("no look without the pointer lock", yaw, fps.RotationX, 1e-4f);
        player.ID = "someone else";
        yield return null;
        MouseLock.MouseLocked = true;
        yield return null;
        Near("no look on another's character", yaw, fps.RotationX, 1e-4f);
        Expect("another's character shows its body", true,
               player.GetComponent<PlayerView>().PlayerObjects[0].activeSelf);
        Expect("another's character hides the rig", false, fps.FPSViewPart.gameObject.activeSelf);
        fps.Aim(Vector2.zero);
        Object.Destroy(player.gameObject);

        yield return driver.StartCoroutine(RunLiving(me));
        yield return driver.StartCoroutine(RunSpawning(me));
        yield return driver.StartCoroutine(RunSceneScripts());

        MouseLock.MouseLocked = locked;
        KeepRespawnButtonAway(disabled);
    }

    // While playing without a character the respawn button turns the pointer
    // lock off every frame; the checks turn the button off meanwhile.
    internal static bool KeepRespawnButtonAway(bool disabled)
    {
        PlayerManager players = GameRegistry.playerManager;
        if (!players)
            return false;
        bool was = players.DisabledSpawn;
        players.DisabledSpawn = disabled;
        return was;
    }

    // The input controller over the input script's keys: shift held and
    // released, W walked on foot and ignored on another's character, F in a
    // vehicle leaving it and casting the interaction ray in the same frame.
    public static IEnumerator RunInput(GameTestDriver driver)
    {
        s_Driver = driver;
        string me = GameRegistry.gameManager.PlayerID;
        bool locked = MouseLock.MouseLocked;
        bool disabled = KeepRespawnButtonAway(true);
        CharacterSystem walker = MakePlayer("Walker", new Vector3(50, 1, 50), me, true);
        CharacterSystem stranger = MakePlayer("Stranger", new Vector3(60, 1, 50), "stranger", true);
        var equipment = walker.gameObject.AddComponent<RecordingEquipment>();
        walker.inventory.FPSEquipment = equipment;
        // Standing still in the air: only the wanted movement is checked.
        walker.Motor.enabled = false;
        stranger.Motor.enabled = false;
        yield return null;
        yield return null;
        Expect("the input controller takes the pointer lock", true, MouseLock.MouseLocked);

        yield return s_Driver.StartCoroutine(WaitForFrame(ShiftDown + 25));
        Near("shift holds the boost", 1.4f, walker.Motor.boostMults, 0.4f * Time.deltaTime + 1e-4f);
        Expect("the boost is the owner's only", 1f, stranger.Motor.boostMults);
        yield return s_Driver.StartCoroutine(WaitForFrame(ShiftUp + 20));
        Expect("the boost wears off after shift", true, walker.Motor.boostMults < 1.4f - 0.5f * Time.deltaTime);

        // Menus open: still walking, but no look and no triggers. The canvas
        // HUD would lock the pointer again from its closed panels.
        CharacterHUDCanvas hud = GameRegistry.Hud;
        if (hud)
            hud.enabled = false;
        MouseLock.MouseLocked = false;
        int releases = equipment.Releases;
        yield return s_Driver.StartCoroutine(WaitForFrame(WalkDown + 30));
        Expect("walking with W", true, walker.Motor.inputMoveDirection.z > 0);
        Expect("a stranger's character ignores W", Vector3.zero, stranger.Motor.inputMoveDirection);
        Expect("no triggers without the pointer lock", releases, equipment.Releases);
        if (hud)
            hud.enabled = true;
        MouseLock.MouseLocked = true;
        yield return null;
        Expect("the held item is released every frame", true, equipment.Releases > releases);
        Expect("no trigger without Fire1", 0, equipment.Triggers);
        Expect("the second trigger is released every frame", equipment.Releases, equipment.Releases2);
        yield return s_Driver.StartCoroutine(WaitForFrame(WalkUp + 2));

        // F in a vehicle: out of the seat and a pick-up ray in the same frame.
        var box = new GameObject("Pick-up box");
        box.AddComponent<BoxCollider>();
        box.transform.position = walker.transform.position + new Vector3(0, 0.6f, 1.5f);
        HitCounter counter = box.AddComponent<HitCounter>();
        var seat = new GameObject("Seat").AddComponent<Seat>();
        // A seat keeps its passenger on itself.
        seat.transform.position = walker.transform.position;
        CharacterDriver seated = walker.GetComponent<CharacterDriver>();
        seated.DrivingSeat = seat;
        seat.passenger = seated;
        FPSController fps = walker.GetComponent<FPSController>();
        fps.FPSViewPart.rotation = Quaternion.identity;
        walker.transform.rotation = Quaternion.identity;
        yield return s_Driver.StartCoroutine(WaitForFrame(InteractDown + 25));
        Expect("F leaves the vehicle", false, (bool)seated.DrivingSeat);
        Expect("the seat is free", false, (bool)seat.passenger);
        Expect("F casts the pick-up ray in the same frame", 1, counter.Pickups);
        Expect("the pick-up names the player", walker, counter.PickedBy);
        Expect("the information ray runs every frame", true, counter.Infos > 0);

        // The mouse made from touches jumps to a new press: no look then;
        // the press's own drag turns the view.
        yield return s_Driver.StartCoroutine(WaitForFrame(PressDown - 30));
        float yaw = Yaw(walker.transform);
        yield return s_Driver.StartCoroutine(WaitForFrame(PressDown + 30));
        Near("a new press away from the last one's end does not swing the view", yaw, Yaw(walker.transform), 0.01f);
        yield return s_Driver.StartCoroutine(WaitForFrame(PressUp + 10));
        Expect("the press's drag turns the view", true, Mathf.Abs(Yaw(walker.transform) - yaw) > 0.5f);

        Object.Destroy(box);
        Object.Destroy(seat.gameObject);
        Object.Destroy(walker.gameObject);
        Object.Destroy(stranger.gameObject);
        // The input controller asked for 60 frames a second; the run had no limit.
        Application.targetFrameRate = -1;
        MouseLock.MouseLocked = locked;
        KeepRespawnButtonAway(disabled);
        yield return null;
    }

    // Food and water offline over game time sped up fourfold: the levels
    // drop at 1 s and then every 15 and 10 s, empty levels cost 1, 2 or 3
    // points a second, and the levels stay within their bounds.
    static IEnumerator RunLiving(string me)
    {
        float scale = Time.timeScale;
        object[][] kinds = {
            // name, food, water, health lost per second
            new object[] {"thirsty", 50, 0, 2},
            new object[] {"starving", 0, 50, 1},
            new object[] {"both", 0, 0, 3},
            new object[] {"fed", 100, 100, 0},
        };
        var livings = new CharacterLiving[kinds.Length];
        for (int i = 0; i < kinds.Length; ++i)
        {
            CharacterSystem character = MakePlayer("Living " + kinds[i][0], new Vector3(70 + 3 * i, 1, 50), me, false);
            character.HPmax = 1000;
            character.HP = 1000;
            livings[i] = character.gameObject.AddComponent<CharacterLiving>();
            livings[i].Hungry = (int)kinds[i][1];
            livings[i].Water = (int)kinds[i][2];
        }
        yield return null;
        float start = Time.time;
        CharacterLiving fed = livings[3];

        // Two meals within one frame, read before any other Update: the
        // levels never pass their bounds, not even until the next frame.
        CharacterSystem body = fed.GetComponent<CharacterSystem>();
        body.HP = 990;
        for (int meal = 1; meal <= 2; ++meal)
        {
            fed.Eating(10);
            fed.Drinking(10);
            fed.Healing(10);
            Expect("food after meal " + meal + " of a frame", 100, fed.Hungry);
            Expect("water after meal " + meal + " of a frame", 100, fed.Water);
            Expect("health after meal " + meal + " of a frame", 1000, body.HP);
        }
        fed.Drinking(-150);
        Expect("water below 0 reads 0 at once", 0, fed.Water);
        fed.Drinking(30);
        Expect("and rises from 0", 30, fed.Water);
        fed.Water = 100;
        body.HP = 500;
        fed.Healing(25);
        Expect("healing offline", 525, body.HP);
        fed.Healing(-600);
        Expect("negative healing has no lower bound here", -75, body.HP);
        body.HP = 1000;

        Time.timeScale = 4;
        object[] checks = {1.5f, 2.5f, 11.5f, 16.5f};
        foreach (float at in checks)
        {
            while (Time.time < start + at)
                yield return null;
            // At four times the speed a slow frame (a loaded machine, a
            // sanitizer build) can step past the next whole second, and a
            // repeating call due twice in one frame fires once in it and once
            // in the next: the losses are whole seconds' worth, of the last
            // or the one before.
            int seconds = (int)(Time.time - start);
            for (int i = 0; i < kinds.Length; ++i)
            {
                int rate = (int)kinds[i][3];
                int lost = 1000 - livings[i].GetComponent<CharacterSystem>().HP;
                Expect("health of the " + kinds[i][0] + " character after " + at + " s", 1000 - seconds * rate,
                       lost == (seconds - 1) * rate ? 1000 - seconds * rate : 1000 - lost);
            }
            Expect("food after " + at + " s", at < 16 ? 99 : 98, fed.Hungry);
            Expect("water after " + at + " s", at < 11 ? 99 : 98, fed.Water);
        }
        Expect("empty water stays 0", 0, livings[0].Water);
        Time.timeScale = scale;
        foreach (CharacterLiving living in livings)
            Object.Destroy(living.gameObject);
        yield return null;
    }

    static int CountOf(string name)
    {
        int count = 0;
        foreach (Object found in Object.FindObjectsOfType(typeof(CharacterSystem)))
            if (((CharacterSystem)found).name.StartsWith(name))
                ++count;
        return count;
    }

    // Spawning through the player manager: presets and spawners out of range,
    // a level without spawners, where a character lands, whose it is, the
    // restored record, the first save and the spectator camera.
    static IEnumerator RunSpawning(string me)
    {
        PlayerManager players = GameRegistry.playerManager;
        CharacterManager characters = GameRegistry.characterManager;
        s_Driver.ExpectPresent("a player manager to spawn with", players, true);
        s_Driver.ExpectPresent("a character manager to spawn from", characters, true);
        if (!players || !characters)
            yield break;
        CharacterPreset[] presets = characters.CharacterPresets;
        CharacterSystem template = MakePlayer("Spawnling", new Vector3(0, -500, 0), "template", false);
        template.Motor.enabled = false;
        characters.CharacterPresets = new[] {new CharacterPreset {CharacterPrefab = template}};
        int before = CountOf("Spawnling");

        Expect("no spawner, no character", false, players.InstantiatePlayerObject(me, "u", "n", "k", 0, "", -1));
        var ground = new GameObject("Spawn ground");
        ground.AddComponent<BoxCollider>();
        ground.transform.position = new Vector3(200, 0, 0);
        ground.transform.localScale = new Vector3(50, 1, 50);
        var spawner = new GameObject("Spawner").AddComponent<PlayerSpawner>();
        spawner.transform.position = new Vector3(203, 10, 4);
        yield return null;
        Expect("a preset index equal to the count", false, players.InstantiatePlayerObject(me, "u", "n", "k", 1, "", -1));
        Expect("a negative preset index", false, players.InstantiatePlayerObject(me, "u", "n", "k", -1, "", -1));
        Expect("nothing created for a refused spawn", before, CountOf("Spawnling"));

        object[] numbers = {-1, 1};
        foreach (int number in numbers)
            PlayerPrefs.SetInt("HEALTHuser_" + Application.loadedLevelName + "_key" + number + "_name", 17);
        foreach (int number in numbers)
        {
            players.playingCharacter = null;
            Expect("spawner " + number + " falls back to a random one", true,
                   players.InstantiatePlayerObject(me, "user", "name", "key" + number, 0, "red", number));
            CharacterSystem spawned = players.playingCharacter;
            s_Driver.ExpectPresent("spawner " + number + ": the player's character", spawned, true);
            if (!spawned)
                continue;
            Near("spawner " + number + ": a scale-1 spawner keeps its x", 203, spawned.transform.position.x, 1e-3f);
            Near("spawner " + number + ": and its z", 4, spawned.transform.position.z, 1e-3f);
            Near("spawner " + number + ": on the ground plus the offset", 1.5f, spawned.transform.position.y, 1e-3f);
            Expect("spawner " + number + ": the owner's info", me + " red key" + number + " name user",
                   spawned.ID + " " + spawned.Team + " " + spawned.CharacterKey + " " + spawned.UserName + " " +
                       spawned.UserID);
            Expect("spawner " + number + ": the record restored", 17, spawned.HP);
            Object.Destroy(spawned.gameObject);
            yield return null;
        }
        Expect("the pointer lock on after a spawn", true, MouseLock.MouseLocked);

        // Another player's character leaves the local one alone.
        players.playingCharacter = null;
        Expect("a spawn for another player", true, players.InstantiatePlayerObject("9", "other", "o", "k", 0, "", 0));
        Expect("another player's spawn is not the local character", false, (bool)players.playingCharacter);

        // Nothing below: the spawner's own point, no offset.
        spawner.transform.position = new Vector3(-300, 40, -300);
        Near("over empty space the own height", 40, spawner.SpawnPoint().y, 1e-3f);
        spawner.transform.localScale = new Vector3(4, 1, 6);
        bool inside = true;
        for (int i = 0; i < 50; ++i)
        {
            Vector3 point = spawner.SpawnPoint();
            inside &= point.x >= -302 && point.x <= -299 && point.z >= -303 && point.z <= -298;
        }
        Expect("spawn points within the area, upper bound excluded", true, inside);
        yield return null;

        // The first save comes once the interval has passed since time 0; the
        // spectator camera is on exactly while no character plays.
        var spectatorObject = new GameObject("Spectator");
        Camera spectatorView = spectatorObject.AddComponent<Camera>();
        spectatorObject.AddComponent<SpectatorCamera>();
        players.InstantiatePlayerObject(me, "user", "name", "key", 0, "", 0);
        yield return null;
        players.playingCharacter = null;
        players.OnPlaying();
        CharacterSystem mine = players.playingCharacter;
        s_Driver.ExpectPresent("the own character found", mine, true);
        // The manager's own Update saves while the game plays: every interval,
        // and only with saving on.
        float interval = players.SaveInterval;
        players.SaveInterval = 0.5f;
        Game.GameManager manager = GameRegistry.gameManager;
        string record = "HEALTH" + manager.UserID + "_" + Application.loadedLevelName + "_" + (mine ? mine.CharacterKey : "") +
                        "_" + manager.UserName;
        float from = Time.time;
        while (Time.time < from + 0.6f)
            yield return null;
        Expect("saves with saving on", true, PlayerPrefs.HasKey(record));
        PlayerPrefs.DeleteKey(record);
        from = Time.time;
        while (Time.time < from + 0.2f)
            yield return null;
        Expect("no save before the interval", false, PlayerPrefs.HasKey(record));
        while (Time.time < from + 0.6f)
            yield return null;
        Expect("a save every interval", true, PlayerPrefs.HasKey(record));
        players.SavePlayer = false;
        yield return null;
        PlayerPrefs.DeleteKey(record);
        from = Time.time;
        while (Time.time < from + 0.7f)
            yield return null;
        Expect("no save with saving off", false, PlayerPrefs.HasKey(record));
        players.Reset();
        Expect("Reset turns saving back on", true, players.SavePlayer);
        players.SaveInterval = interval;
        players.OnPlaying();
        Expect("the spectator camera off while a character plays", false, spectatorView.enabled);
        Expect("the playing character hands its death to the spectator", true, mine && mine.spectreThis);
        foreach (Object found in Object.FindObjectsOfType(typeof(CharacterSystem)))
            if (((CharacterSystem)found).name.StartsWith("Spawnling") && found != template)
                Object.Destroy(((CharacterSystem)found).gameObject);
        yield return null;
        players.OnPlaying();
        Expect("no character, no playing character", false, (bool)players.playingCharacter);
        Expect("the spectator camera on without a character", true, spectatorView.enabled);

        characters.CharacterPresets = presets;
        players.playingCharacter = null;
        Object.Destroy(spectatorObject);
        Object.Destroy(spawner.gameObject);
        Object.Destroy(ground);
        Object.Destroy(template.gameObject);
        yield return null;
    }

    // The camera and small scene scripts: the mouse look's kick and clamp
    // and its still start, the fade, the value bar and the spin.
    static IEnumerator RunSceneScripts()
    {
        var lookObject = new GameObject("Mouse Look");
        lookObject.transform.localRotation = Quaternion.Euler(0, 30, 0);
        MouseLooking look = lookObject.AddComponent<MouseLooking>();
        yield return null;
        yield return null;
        Near("no input keeps the start rotation", 30, lookObject.transform.localRotation.eulerAngles.y, 1e-3f);
        look.Stun(10);
        yield return null;
        Near("a stun decays by a twentieth", 9.5f, look.StunY, 1e-4f);
        yield return null;
        Near("and again", 9.025f, look.StunY, 1e-4f);
        object[][] clamps = {
            new object[] {-400f, -360f, 360f, -40f},
            new object[] {370f, -60f, 60f, 10f},
        };
        foreach (object[] c in clamps)
            Near("mouse look ClampAngle " + c[0], (float)c[3], look.ClampAngle((float)c[0], (float)c[1], (float)c[2]),
                 1e-5f);
        Object.Destroy(lookObject);

        var fadeObject = new GameObject("Fade");
        FadeComponent fade = fadeObject.AddComponent<FadeComponent>();
        yield return null;
        fade.Fade(1, 0);
        Expect("a fade starts opaque", 1f, fade.Alpha);
        yield return null;
        Near("and eases by the frame time", 1 - Time.deltaTime, fade.Alpha, 1e-4f);
        Object.Destroy(fadeObject);

        var canvas = new GameObject("Bars");
        var barObject = new GameObject("Bar");
        RectTransform bar = barObject.AddComponent<RectTransform>();
        var backObject = new GameObject("Bar BG");
        RectTransform back = backObject.AddComponent<RectTransform>();
        back.sizeDelta = new Vector2(200, 20);
        bar.sizeDelta = new Vector2(10, 12);
        var text = canvas.AddComponent<VantuEngine.UI.Text>();
        ValueBar valueBar = canvas.AddComponent<ValueBar>();
        valueBar.Bar = bar;
        valueBar.BarBG = back;
        valueBar.ValueText = text;
        valueBar.Value = 25;
        yield return null;
        Near("a quarter of 200 is 50 wide", 50, bar.sizeDelta.x, 1e-4f);
        Near("the bar keeps its height", 12, bar.sizeDelta.y, 1e-4f);
        Expect("the value shown", "25", text.text);
        valueBar.Value = 12.5f;
        valueBar.ValueMax = 0;
        yield return null;
        Near("a maximum of 0 gives an empty bar", 0, bar.sizeDelta.x, 1e-4f);
        Expect("a fraction shown short", "12.5", text.text);
        valueBar.CustomText = "Food";
        yield return null;
        Expect("a text of its own instead of the value", "Food", text.text);
        Object.Destroy(canvas);
        Object.Destroy(barObject);
        Object.Destroy(backObject);

        var spinner = new GameObject("Spinner").AddComponent<Rotation>();
        yield return null;
        float from = Time.time;
        float start = spinner.transform.localRotation.eulerAngles.y;
        while (Time.time < from + 0.5f)
            yield return null;
        Near("a spin of a degree per second", Time.time - from,
             spinner.transform.localRotation.eulerAngles.y - start, 0.02f);
        Object.Destroy(spinner.gameObject);
        yield return null;
    }
}
