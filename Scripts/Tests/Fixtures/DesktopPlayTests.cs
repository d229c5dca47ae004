using System.Collections;
using System.Collections.Generic;
using VantuEngine;

// Playing on a desktop: deaths by falling, the positions a save may keep,
// and the game's animal attacking a player character that stands near it.
// Each case in a stretch of its own, far from the meadow.
public static class DesktopPlayTests
{
    static GameTestDriver s_Driver;

    static void Expect(string name, object expected, object actual) { s_Driver.Expect(name, expected, actual); }

    // A player character of the game's own kind, without its rig: the fall
    // check runs in its update, which needs an animator.
    static PlayerCharacter Faller(string name, Vector3 at)
    {
        GameObject body = WorldAITests.Make(name, at);
        body.AddComponent<CharacterController>();
        body.AddComponent<CharacterMotor>();
        body.AddComponent<Animator>();
        return body.AddComponent<PlayerCharacter>();
    }

    static bool Dead(CharacterSystem character) { return !character || character.HP <= 0; }

    static GameObject Ground(Vector3 at, float size)
    {
        GameObject ground = WorldAITests.Make("Desktop ground", at);
        ground.AddComponent<BoxCollider>();
        ground.transform.localScale = new Vector3(size, 1, size);
        return ground;
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        yield return driver.StartCoroutine(WorldAITests.InMeadow());
        yield return driver.StartCoroutine(RunFalls());
        yield return driver.StartCoroutine(RunSafePositions());
        yield return driver.StartCoroutine(RunAnimalAttack());
        WorldAITests.Clean();
        yield return null;
    }

    static string Names(ItemDataPackage[] items)
    {
        var names = new System.Collections.Generic.List<string>();
        foreach (ItemDataPackage package in items ?? new ItemDataPackage[0])
            if (package != null && package.item)
                names.Add(package.item.ItemName);
        names.Sort();
        return string.Join(",", names.ToArray());
    }

    static string Names(System.Collections.Generic.List<ItemData> items)
    {
        var names = new System.Collections.Generic.List<string>();
        foreach (ItemData item in items ?? new System.Collections.Generic.List<ItemData>())
            if (item)
                names.Add(item.ItemName);
        names.Sort();
        return string.Join(",", names.ToArray());
    }

    // Every level a player plays, as the game's content writes it: the pause
    // menu, touch controls that stand aside on a desktop, and where the
    // items come from. The last checks of a run: they leave the meadow.
    public static IEnumerator RunLevels(GameTestDriver driver)
    {
        s_Driver = driver;
        // (level, what one of its item spawners makes, its traders' stock, its
        // enemy spawners); the run's own fixtures may add spawners of their own.
        string[][] levels = {
            new[] {"meadow", "Ammunition,Food,Stone,Water,Wood Log", "", "0"},
            new[] {"outpost", "Ammunition,Box,Food,Gun,Stone,Water,Wood Log", "Ammunition,Box,Food,Gun,Planks,Stone,Water,Wood Log", "2"},
            new[] {"arena", "", "", "0"},
        };
        foreach (string[] level in levels)
        {
            // Items already here (the run's own, or an earlier level's) are
            // not this level's.
            var earlier = new HashSet<Object>(Object.FindObjectsOfType(typeof(ItemData)));
            Application.LoadLevel(level[0]);
            yield return null;
            yield return null;
            string name = level[0];
            Expect(name + ": the level is loaded", name, Application.loadedLevelName);
            // The HUD's in-game menu is the level's pause menu (Escape opens it).
            CharacterHUDCanvas hud = Object.FindObjectOfType<CharacterHUDCanvas>();
            Expect(name + ": a pause menu", true, hud && hud.FindPanel("InGameMenu") != null);
            TXController pad = Object.FindObjectOfType<TXController>();
            Expect(name + ": touch controls, used exactly on a touch device", true,
                   pad && pad.enabled == TXController.IsSupported());
            string spawned = "";
            foreach (ItemSpawner spawner in Object.FindObjectsOfType(typeof(ItemSpawner)))
                spawned += (spawned == "" ? "" : "|") + Names(spawner.Item);
            Expect(name + ": what an item spawner makes (" + spawned + ")", true,
                   level[1] == "" ? spawned == "" : ("|" + spawned + "|").Contains("|" + level[1] + "|"));
            string stock = "";
            foreach (TraderShop trader in Object.FindObjectsOfType(typeof(TraderShop)))
            {
                CharacterInventory goods = trader.GetComponent<CharacterInventory>();
                stock += goods ? Names(goods.StarterItems) : "";
            }
            Expect(name + ": what its traders sell", level[2], stock);
            Expect(name + ": its enemy spawners", level[3], Object.FindObjectsOfType(typeof(EnemySpawner)).Length.ToString());
            // World items outlive level loads; leaving a game clears them by
            // their network views, so an item placed in the level without one
            // would stay in the landing menu's view.
            string kept = "";
            foreach (ItemData item in Object.FindObjectsOfType(typeof(ItemData)))
                if (!earlier.Contains(item) && !item.GetComponent<NetworkView>())
                    kept += (kept == "" ? "" : ",") + item.name;
            Expect(name + ": every world item is cleared on leaving", "", kept);
        }
    }

    static IEnumerator RunFalls()
    {
        // The motor caps a fall at exactly the deadly speed: reaching the cap
        // kills within a few seconds of falling, where it once never did.
        PlayerCharacter falling = Faller("Falling", WorldAITests.Stretch());
        // Below the kill height a character dies however slowly it moves.
        PlayerCharacter lost = Faller("Lost", new Vector3(WorldAITests.Stretch().x, CharacterMotor.KillHeight - 10, 0));
        lost.GetComponent<CharacterMotor>().enabled = false;
        // Standing on ground nobody dies.
        Vector3 at = WorldAITests.Stretch();
        Ground(at, 20);
        PlayerCharacter standing = Faller("Standing", at + new Vector3(0, 1.6f, 0));
        float until = Time.time + 4;
        while (Time.time < until && !(Dead(falling) && Dead(lost)))
            yield return null;
        Expect("a fall that reaches the motor's cap kills", true, Dead(falling));
        Expect("a character below the kill height dies", true, Dead(lost));
        Expect("a character on the ground lives", false, Dead(standing));
        WorldAITests.Clean();
        yield return null;
    }

    static IEnumerator RunSafePositions()
    {
        Vector3 at = WorldAITests.Stretch();
        Ground(at, 20);
        GameObject walker = WorldAITests.Make("Safe walker", at + new Vector3(0, 1.6f, 0));
        walker.AddComponent<CharacterController>();
        CharacterMotor motor = walker.AddComponent<CharacterMotor>();
        for (int i = 0; i < 10; ++i)
            yield return null;
        Expect("a character in the open saves where it is", walker.transform.position,
               CharacterMotor.SafePosition(walker.transform));
        // From here on the character is only put places: it stood last where
        // the motor saw it stand.
        motor.enabled = false;
        Vector3 stood = motor.LastSafePosition;
        Expect("the last safe place is where it stood on the ground", true,
               Mathf.Abs(stood.x - at.x) < 0.01f && stood.y > at.y && stood.y < at.y + 2);
        // (where the character is put, the position a save keeps)
        GameObject wall = WorldAITests.Make("Safe wall", at + new Vector3(5, 1.5f, 0));
        wall.AddComponent<BoxCollider>();
        wall.transform.localScale = new Vector3(2, 3, 2);
        yield return null;
        Vector3[][] cases = {
            new[] {new Vector3(at.x, CharacterMotor.KillHeight - 5, at.z), stood},
            new[] {wall.transform.position, stood},
            new[] {at + new Vector3(-5, 4, 0), at + new Vector3(-5, 4, 0)},
        };
        foreach (Vector3[] row in cases)
        {
            walker.transform.position = row[0];
            Expect("a save of a character at " + row[0] + " keeps " + row[1], row[1],
                   CharacterMotor.SafePosition(walker.transform));
        }
        WorldAITests.Clean();
        yield return null;
    }

    static IEnumerator RunAnimalAttack()
    {
        WorldShelf shelf = Object.FindObjectOfType<WorldShelf>();
        CharacterManager characters = GameRegistry.characterManager;
        CharacterPreset[] presets = characters ? characters.CharacterPresets : null;
        CharacterSystem playerPrefab = presets != null && presets.Length > 0 ? presets[0].CharacterPrefab : null;
        Expect("the animal and the player to meet", true, shelf && shelf.Animal && playerPrefab);
        if (!shelf || !shelf.Animal || !playerPrefab)
            yield break;
        Vector3 at = WorldAITests.Stretch();
        Ground(at, 60);
        var player = (CharacterSystem)Object.Instantiate(playerPrefab, at + new Vector3(0, 1.6f, 0), Quaternion.identity);
        // The player only stands there: its own input and pointer stay out.
        FPSInputController input = player.GetComponent<FPSInputController>();
        if (input)
            input.enabled = false;
        var animal = (GameObject)Object.Instantiate(shelf.Animal, at + new Vector3(6, 1, 0), Quaternion.identity);
        int before = player.HP;
        // The animal walks up in game time but draws its mood (one in four
        // attacks) by decision frames, so the wait lasts both long enough to
        // walk there and enough frames for many moods, whatever a frame takes.
        float until = Time.time + 30;
        for (int frames = 0; (Time.time < until || frames < 6000) && player && player.HP >= before; ++frames)
            yield return null;
        Expect("the game's animal attacks a player standing near it", true, !player || player.HP < before);
        if (animal)
            Object.Destroy(animal);
        if (player)
            Object.Destroy(player.gameObject);
        yield return null;
    }
}
