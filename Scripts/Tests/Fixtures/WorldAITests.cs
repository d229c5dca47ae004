using System.Collections;
using System.Collections.Generic;
using VantuEngine;

// What the world tests need from the content: an inactive template tagged
// "Quarry" (the computer-driven characters' fixture target) and the game's
// animal prefab.
public class WorldShelf : ScriptBehaviour
{
    public GameObject Quarry;
    public GameObject Animal;
}

// A character that records when it attacks.
public class TimedCharacter : CharacterSystem
{
    public readonly List<float> Attacks = new List<float>();

    public override void PlayAttackAnimation(bool attacking, int attacktype)
    {
        if (attacking)
            Attacks.Add(Time.time);
    }
}

// Marks what a spawner under test creates.
public class CritterMark : ScriptBehaviour
{
}

// Computer-driven characters and enemy spawners far below the meadow, each
// case in its own stretch so that no search or wake test reaches another's.
public static class WorldAITests
{
    static GameTestDriver s_Driver;
    static WorldShelf s_Shelf;
    static readonly List<GameObject> s_Made = new List<GameObject>();
    static float s_X = 3000;

    static void Expect(string name, object expected, object actual) { s_Driver.Expect(name, expected, actual); }

    internal static GameObject Make(string name, Vector3 position)
    {
        var made = new GameObject(name);
        made.transform.position = position;
        s_Made.Add(made);
        return made;
    }

    internal static Vector3 Stretch()
    {
        s_X += 150;
        return new Vector3(s_X, -600, 0);
    }

    internal static void Clean()
    {
        foreach (GameObject made in s_Made)
            if (made)
                Object.Destroy(made);
        s_Made.Clear();
    }

    static GameObject Quarry(Vector3 position)
    {
        var made = (GameObject)Object.Instantiate(s_Shelf.Quarry, position, Quaternion.identity);
        made.SetActive(true);
        s_Made.Add(made);
        return made;
    }

    static AICharacterController Brain(string name, Vector3 position, out TimedCharacter body)
    {
        body = Make(name, position).AddComponent<TimedCharacter>();
        body.PrimaryWeaponDistance = 2;
        AICharacterController brain = body.gameObject.AddComponent<AICharacterController>();
        brain.TargetTag = new[] { "Quarry" };
        return brain;
    }

    internal static IEnumerator Wait(float seconds)
    {
        float until = Time.time + seconds;
        while (Time.time < until)
            yield return null;
    }

    internal static IEnumerator InMeadow()
    {
        if (Application.loadedLevelName == "meadow")
            yield break;
        Application.LoadLevel("meadow");
        yield return null;
        yield return null;
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        yield return driver.StartCoroutine(InMeadow());
        s_Shelf = Object.FindObjectOfType<WorldShelf>();
        Expect("the world shelf is in the meadow", true, s_Shelf && s_Shelf.Quarry);
        if (!s_Shelf || !s_Shelf.Quarry)
            yield break;
        yield return s_Driver.StartCoroutine(RunCharacters());
        yield return s_Driver.StartCoroutine(RunSpawners());
        Clean();
        yield return null;
    }

    static IEnumerator RunCharacters()
    {
        TimedCharacter body;
        // Targets by distance: (distance, rush mode, taken).
        var reach = new[] {
            new object[] { 15f, false, true },
            new object[] { 25f, false, false },
            new object[] { 25f, true, true },
            new object[] { 19.9f, false, true },
        };
        var reachBrains = new List<AICharacterController>();
        var reachTargets = new List<GameObject>();
        foreach (object[] row in reach)
        {
            Vector3 at = Stretch();
            AICharacterController brain = Brain("Searcher", at, out body);
            brain.RushMode = (bool)row[1];
            reachBrains.Add(brain);
            reachTargets.Add(Quarry(at + new Vector3((float)row[0], 0, 0)));
        }
        // Attacks: (brutal, mood held, attacks expected).
        var attacks = new[] {
            new object[] { true, 2, true },
            new object[] { false, 0, true },
            new object[] { false, 3, false },
        };
        var attackBrains = new List<AICharacterController>();
        foreach (object[] row in attacks)
        {
            Vector3 at = Stretch();
            AICharacterController brain = Brain("Attacker", at, out body);
            brain.BrutalMode = (bool)row[0];
            attackBrains.Add(brain);
            Quarry(at + new Vector3(0, 0, 1));
        }
        // Lifetime: with and without a target in sight.
        Vector3 lonelyAt = Stretch();
        AICharacterController lonely = Brain("Lonely", lonelyAt, out body);
        TimedCharacter lonelyBody = body;
        lonely.LifeTime = 0.4f;
        Vector3 huntingAt = Stretch();
        AICharacterController hunting = Brain("Hunting", huntingAt, out body);
        hunting.LifeTime = 0.4f;
        Quarry(huntingAt + new Vector3(5, 0, 0));
        // Drops: (mood at the moment of dropping).
        var dropBrains = new List<AICharacterController>();
        var dropTargets = new List<GameObject>();
        foreach (int mood in new[] { 0, 2 })
        {
            Vector3 at = Stretch();
            dropBrains.Add(Brain("Chaser", at, out body));
            dropTargets.Add(Quarry(at + new Vector3(10, 0, 0)));
        }
        // Jumps: (obstacle ahead, request before, request after).
        var jumps = new[] {
            new object[] { true, false, true },
            new object[] { false, true, true },
            new object[] { false, false, false },
        };
        var jumpMotors = new List<CharacterMotor>();
        foreach (object[] row in jumps)
        {
            Vector3 at = Stretch();
            GameObject jumper = Make("Jumper", at);
            jumper.AddComponent<CharacterController>();
            jumpMotors.Add(jumper.AddComponent<CharacterMotor>());
            jumper.AddComponent<TimedCharacter>();
            AICharacterController brain = jumper.AddComponent<AICharacterController>();
            brain.TargetTag = new[] { "Nobody" };
            // Facing the block all along.
            brain.TurnSpeed = 0;
            brain.JumpRate = 1;
            if ((bool)row[0])
            {
                GameObject block = Make("Block", at + new Vector3(0, 0, 0.8f));
                // Tall: the jumper falls while the check runs.
                block.transform.localScale = new Vector3(1, 100, 0.2f);
                block.AddComponent<BoxCollider>();
            }
        }
        float started = Time.time;
        yield return null;
        for (int i = 0; i < jumps.Length; ++i)
            jumpMotors[i].inputJump = (bool)jumps[i][1];
        yield return null;
        yield return null;
        for (int i = 0; i < jumps.Length; ++i)
            Expect("the jump request " + ((bool)jumps[i][0] ? "with an obstacle ahead" : "with the way free") +
                       " after " + jumps[i][1],
                   jumps[i][2], jumpMotors[i].inputJump);
        // A target beyond the pursuit range is dropped again at the next
        // decision: whether the search ever took it is what counts.
        var taken = new bool[reach.Length];
        for (int frame = 0; frame < 4; ++frame)
        {
            yield return null;
            for (int i = 0; i < reach.Length; ++i)
                taken[i] |= reachBrains[i].ObjectTarget == reachTargets[i];
        }

        for (int i = 0; i < reach.Length; ++i)
            Expect("a target at " + reach[i][0] + ((bool)reach[i][1] ? " in rush mode" : "") + " is taken", reach[i][2],
                   taken[i]);
        Expect("a computer-driven character has no id", "", reachBrains[0].character.ID);

        // Hold the moods from now on.
        for (int i = 0; i < attacks.Length; ++i)
        {
            attackBrains[i].aiState = (int)attacks[i][1];
            attackBrains[i].aiTime = 100000;
        }
        for (int i = 0; i < dropBrains.Count; ++i)
        {
            Expect("the chaser holds its target", dropTargets[i], dropBrains[i].ObjectTarget);
            dropBrains[i].aiState = i == 0 ? 0 : 2;
            dropBrains[i].aiTime = 100000;
            dropTargets[i].transform.position = dropTargets[i].transform.position + new Vector3(15, 0, 0);
        }
        yield return null;
        yield return null;
        {
            AICharacterController wandering = dropBrains[0];
            Vector3 offset = wandering.PositionTarget - wandering.positionTemp;
            Expect("a target beyond reach is dropped", null, (object)wandering.ObjectTarget);
            Expect("dropped in mood 0: the mood becomes 1", 1, wandering.aiState);
            Expect("dropped in mood 0: a wander point in the patrol square", true,
                   Mathf.Abs(offset.x) <= 10 && Mathf.Abs(offset.z) <= 10 && offset.y == 0);
            AICharacterController following = dropBrains[1];
            Expect("dropped in another mood: it walks to the target's last position", dropTargets[1].transform.position,
                   following.PositionTarget);
            Expect("dropped in another mood: the mood stays", 2, following.aiState);
        }

        yield return s_Driver.StartCoroutine(Wait(started + 1.3f - Time.time));
        Expect("a character without a target dies after its lifetime", false, (bool)lonelyBody);
        Expect("a character holding a target lives on", true, (bool)hunting && hunting.character.HP > 0);
        for (int i = 0; i < attacks.Length; ++i)
        {
            List<float> times = ((TimedCharacter)attackBrains[i].character).Attacks;
            string name = ((bool)attacks[i][0] ? "a brutal character" : "a character") + " in mood " + attacks[i][1];
            Expect(name + " attacks", attacks[i][2], times.Count > 0);
            bool spaced = times.Count == 0 || times[0] > started + 0.5f;
            for (int t = 1; t < times.Count; ++t)
                spaced &= times[t] - times[t - 1] > 0.5f;
            Expect(name + " attacks at most every 0.5 s", true, spaced);
        }

        // The target lists by tag keep their last array when nothing matches.
        AIManager manager = Make("AI Manager", Stretch()).AddComponent<AIManager>();
        yield return null;
        manager.Searching(new[] { "Quarry", "Quarry", "Player" });
        Expect("one entry per tag", 2, manager.TargetObject.Count);
        Expect("checking a known tag", true, manager.checking("Quarry"));
        Expect("checking an unknown tag", false, manager.checking("Nobody"));
        Expect("no targets before the first loop", null, (object)manager.GetTargets("Quarry"));
        manager.Loop();
        GameObject[] quarries = manager.GetTargets("Quarry");
        Expect("the loop finds the tagged objects", true, quarries != null && quarries.Length >= 2);
        foreach (Object quarry in GameObject.FindGameObjectsWithTag("Quarry"))
            Object.Destroy(quarry);
        yield return null;
        manager.Loop();
        Expect("an entry whose tag matches nothing keeps its last array", quarries, manager.GetTargets("Quarry"));
        Expect("an unknown tag has no targets", null, (object)manager.GetTargets("Nobody"));
        Clean();
        yield return null;
    }

    static int Critters(Vector3 around, List<Vector3> offsets)
    {
        int count = 0;
        foreach (Object found in Object.FindObjectsOfType(typeof(CritterMark)))
        {
            Vector3 offset = ((CritterMark)found).transform.position - around;
            if (offset.magnitude > 50)
                continue;
            ++count;
            if (offsets != null)
                offsets.Add(offset);
        }
        return count;
    }

    static EnemySpawner Spawner(Vector3 at, Vector3 scale, GameObject[] prefabs, bool playerEnter, int max)
    {
        GameObject made = Make("Enemy Spawner", at);
        made.transform.localScale = scale;
        EnemySpawner spawner = made.AddComponent<EnemySpawner>();
        spawner.Objectman = prefabs;
        spawner.TimeSpawn = 0.02f;
        spawner.MaxObject = max;
        spawner.PlayerTag = "Quarry";
        spawner.PlayerEnter = playerEnter;
        return spawner;
    }

    static IEnumerator RunSpawners()
    {
        GameObject critter = Make("Critter Prefab", new Vector3(0, -2500, 0));
        critter.AddComponent<CritterMark>();
        GameObject[] one = { critter };

        Vector3 nearAt = Stretch(), farAt = Stretch(), narrowAt = Stretch(), emptyAt = Stretch();
        Vector3 mixedAt = Stretch(), noneAt = Stretch();
        EnemySpawner near = Spawner(nearAt, new Vector3(20, 1, 20), one, true, 3);
        Spawner(farAt, new Vector3(20, 1, 20), one, true, 3);
        Spawner(narrowAt, new Vector3(1.9f, 1, 1), one, false, 2);
        Spawner(emptyAt, new Vector3(20, 1, 20), new GameObject[] { null }, false, 3);
        Spawner(mixedAt, new Vector3(20, 1, 20), new[] { null, critter }, false, 1);
        EnemySpawner none = Spawner(noneAt, new Vector3(20, 1, 20), new GameObject[0], false, 3);
        yield return s_Driver.StartCoroutine(Wait(0.2f));
        Expect("a spawner without a player near sleeps", false, near.OnActive);
        Expect("a sleeping spawner creates nothing", 0, Critters(nearAt, null));
        Quarry(nearAt + new Vector3(19.5f, 0, 0));
        Quarry(farAt + new Vector3(20.5f, 0, 0));
        // Until the caps are reached, or a few seconds on a slow machine.
        float until = Time.time + 4;
        do
            yield return null;
        while (Time.time < until &&
               (Critters(nearAt, null) < 3 || Critters(narrowAt, null) < 2 || Critters(mixedAt, null) < 1));
        yield return s_Driver.StartCoroutine(Wait(0.1f));
        var offsets = new List<Vector3>();
        Expect("a player inside the scale wakes the spawner, up to its cap", 3, Critters(nearAt, offsets));
        bool whole = true;
        foreach (Vector3 offset in offsets)
            whole &= offset.x == Mathf.Round(offset.x) && offset.z == Mathf.Round(offset.z) && offset.x >= -10 &&
                     offset.x <= 9 && offset.z >= -10 && offset.z <= 9 && offset.y == 0;
        Expect("spawn offsets are whole numbers from -10 to 9", true, whole);
        Expect("a player just outside the scale does not wake it", 0, Critters(farAt, null));
        offsets.Clear();
        Expect("a narrow spawner fills its cap", 2, Critters(narrowAt, offsets));
        Expect("a scale below 2 gives no offset", true, offsets.TrueForAll(o => o == Vector3.zero));
        Expect("an empty slot alone creates nothing", 0, Critters(emptyAt, null));
        Expect("an empty slot is drawn again at the next attempt", 1, Critters(mixedAt, null));
        Expect("an empty prefab list creates nothing", 0, Critters(noneAt, null));
        Expect("an empty prefab list counts nothing", 0, none.LiveObjects);

        foreach (Object found in Object.FindObjectsOfType(typeof(CritterMark)))
        {
            CritterMark mark = (CritterMark)found;
            if ((mark.transform.position - nearAt).magnitude < 50)
            {
                Object.Destroy(mark.gameObject);
                break;
            }
        }
        until = Time.time + 4;
        do
            yield return null;
        while (Time.time < until && Critters(nearAt, null) < 3);
        yield return s_Driver.StartCoroutine(Wait(0.1f));
        Expect("a killed enemy's place is filled again", 3, Critters(nearAt, null));

        foreach (Object found in Object.FindObjectsOfType(typeof(CritterMark)))
            Object.Destroy(((CritterMark)found).gameObject);
        Clean();
        yield return null;
    }
}
