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

    static DoorFrame s_Door;
    static Vehicle s_Vehicle;
    static ItemStocker s_Box;

    static void FindShared()
    {
        s_Door = Object.FindObjectOfType<DoorFrame>();
        s_Vehicle = Object.FindObjectOfType<Vehicle>();
        s_Box = Object.FindObjectOfType<ItemStocker>();
    }

    // The host's state of the level's door, vehicle and box, which reaches
    // the client by the host's own calls.
    public static void PrepareOnHost()
    {
        FindShared();
        if (!s_Door || !s_Vehicle || !s_Box)
            return;
        // Set, not toggled: a request within the door's first half second is refused.
        s_Door.IsOpen = true;
        s_Vehicle.VehicleID = "V_host";
        s_Vehicle.transform.position = new Vector3(-10, 1, 30);
        PlayerPrefs.DeleteKey(s_Box.StockID);
        s_Box.OpenStock();
        s_Box.inventory.AddItemByIndex(0, 4, -1);
    }

    // The client's forged calls changed nothing on the host.
    public static void CheckOnHost(GameTestDriver driver)
    {
        driver.Expect("host: the world's shared objects are there", true, s_Door && s_Vehicle && s_Box);
        if (!s_Door || !s_Vehicle || !s_Box)
            return;
        driver.Expect("host: doorUpdate from a client is refused", true, s_Door.IsOpen);
        driver.Expect("host: UpdateVehicle from a client is refused", "V_host", s_Vehicle.VehicleID);
        driver.Expect("host: a vehicle's UpdateTransform from a client is refused", 30f,
                      s_Vehicle.transform.position.z);
        driver.Expect("host: getStockData from a client is refused", 4, s_Box.inventory.GetItemNumByIndex(0));
        PlayerPrefs.DeleteKey(s_Box.StockID);
    }

    static IEnumerator FollowHost()
    {
        FindShared();
        Expect("the world's shared objects are there", true, s_Door && s_Vehicle && s_Box);
        if (!s_Door || !s_Vehicle || !s_Box)
            yield break;
        float until = Time.time + 5;
        while (Time.time < until &&
               !(s_Door.IsOpen && s_Vehicle.VehicleID == "V_host" && s_Vehicle.transform.position.z > 29.9f &&
                 s_Box.inventory.GetItemNumByIndex(0) == 4))
            yield return null;
        Expect("the host's door state is followed", true, s_Door.IsOpen);
        Expect("the host's vehicle id is taken", "V_host", s_Vehicle.VehicleID);
        Expect("the host's vehicle transform is followed", true, s_Vehicle.transform.position.z > 29.9f);
        Expect("the host's stock is shown", 4, s_Box.inventory.GetItemNumByIndex(0));
        Expect("the shown stock is not saved here", false, PlayerPrefs.HasKey(s_Box.StockID));
        s_Door.GetComponent<NetworkView>().RPC("doorUpdate", RPCMode.Server, 0);
        NetworkView vehicleView = s_Vehicle.GetComponent<NetworkView>();
        vehicleView.RPC("UpdateVehicle", RPCMode.Server, "V_forged");
        vehicleView.RPC("UpdateTransform", RPCMode.Server, Vector3.zero, Quaternion.identity);
        s_Box.GetComponent<NetworkView>().RPC("getStockData", RPCMode.Server, "");
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        Expect("the world checks run on a client", true, Network.isClient);
        yield return driver.StartCoroutine(FollowHost());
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
