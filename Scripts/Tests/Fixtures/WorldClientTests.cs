using System.Collections;
using System.Collections.Generic;
using VantuEngine;

// The living world on a connected client: it decides nothing, spawns and
// drops nothing, never advances the time of day and never loads or saves a
// storage box; only what the host sends changes its copies.
public static class WorldClientTests
{
    static GameTestDriver s_Driver;
    static readonly List<GameObject> s_Made = new List<GameObject>();

    static void Expect(string name, object expected, object actual)
    {
        s_Driver.Expect("client: " + name, expected, actual);
    }

    static GameObject Make(string name, Vector3 position)
    {
        var made = new GameObject(name);
        made.transform.position = position;
        s_Made.Add(made);
        return made;
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        Expect("the world checks run on a client", true, Network.isClient);
        Vector3 at = new Vector3(500, -300, 500);

        // A computer-driven character next to a tagged object.
        TimedCharacter body = Make("Client brain", at).AddComponent<TimedCharacter>();
        body.PrimaryWeaponDistance = 5;
        AICharacterController brain = body.gameObject.AddComponent<AICharacterController>();
        brain.LifeTime = 0.3f;
        brain.PatrolRange = 0;

        GameObject critter = Make("Client critter", at + new Vector3(0, -500, 0));
        critter.AddComponent<CritterMark>();
        EnemySpawner spawner = Make("Client spawner", at + new Vector3(50, 0, 0)).AddComponent<EnemySpawner>();
        spawner.Objectman = new[] { critter };
        spawner.PlayerEnter = false;
        spawner.TimeSpawn = 0.01f;

        ItemData loot = Make("Client loot", at + new Vector3(0, -500, 0)).AddComponent<ItemData>();
        loot.ItemName = "Client loot";
        TreasureBox treasure = Make("Client treasure", at + new Vector3(-50, 0, 0)).AddComponent<TreasureBox>();
        treasure.Item = new[] { loot };

        Car car = Make("Client car", at + new Vector3(0, 0, 50)).AddComponent<Car>();
        var seat = new GameObject("Client seat");
        seat.transform.SetParent(car.transform, false);
        car.Seats = new[] { seat.AddComponent<Seat>() };
        RecordingCharacter stranger =
            Make("Client stranger", at + new Vector3(0, 0, 45)).AddComponent<RecordingCharacter>();
        stranger.ID = "77";
        stranger.gameObject.AddComponent<CharacterDriver>();

        DayNightCycle cycle = Make("Client cycle", at).AddComponent<DayNightCycle>();
        cycle.Timer = 0.3f;
        cycle.FadeOnTime = false;

        PlayerPrefs.DeleteKey("client_test_box");
        GameObject boxObject = Make("Client box", at + new Vector3(0, 0, -50));
        CharacterInventory stock = boxObject.AddComponent<CharacterInventory>();
        ItemStocker box = boxObject.AddComponent<ItemStocker>();
        box.StockID = "client_test_box";

        DoorFrame door = Make("Client door", at + new Vector3(20, 0, 20)).AddComponent<DoorFrame>();

        float until = Time.time + 0.6f;
        bool firstFrame = true;
        while (Time.time < until)
        {
            yield return null;
            if (!firstFrame)
                continue;
            firstFrame = false;
            car.Drive(new Vector2(0, 1), true);
            car.Pickup(stranger);
            treasure.Spawn();
            box.OpenStock();
            stock.AddItemByIndex(0, 1, -1);
            door.Access(null);
        }

        Expect("no decision: the attack range is not taken from the character", 2f, brain.DistanceAttack);
        Expect("no decision: no walk target", Vector3.zero, brain.PositionTarget);
        Expect("the lifetime still runs out", true, body && body.HP == 0 && body.dieByLifeTime);
        int critters = 0, drops = 0;
        foreach (Object found in Object.FindObjectsOfType(typeof(CritterMark)))
            if (((CritterMark)found).gameObject != critter)
                ++critters;
        foreach (Object found in Object.FindObjectsOfType(typeof(ItemData)))
            if (((ItemData)found).ItemName == "Client loot" && found != loot)
                ++drops;
        Expect("a spawner creates nothing", 0, critters);
        Expect("a treasure box drops nothing", 0, drops);
        Expect("a car without a view takes no input", false, car.incontrol);
        Expect("another player's character is not seated", null,
               (object)stranger.GetComponent<CharacterDriver>().DrivingSeat);
        Expect("the time of day does not advance", 0.3f, cycle.Timer);
        Expect("a storage box is not loaded", false, box.StockLoaded);
        Expect("its edits are not saved", false, PlayerPrefs.HasKey("client_test_box"));
        Expect("a door does not toggle by itself", false, door.IsOpen);

        foreach (GameObject made in s_Made)
            if (made)
                Object.Destroy(made);
        s_Made.Clear();
        yield return null;
    }
}
