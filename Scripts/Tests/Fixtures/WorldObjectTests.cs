using System.Collections;
using VantuEngine;

// Doors, storage boxes, treasure, food, the day-night cycle and the small
// scene scripts, in the meadow; then the outpost level through its
// stepping-stone switch.
public static class WorldObjectTests
{
    static GameTestDriver s_Driver;

    static void Expect(string name, object expected, object actual) { s_Driver.Expect(name, expected, actual); }

    static IEnumerator Wait(float seconds) { return WorldAITests.Wait(seconds); }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        yield return driver.StartCoroutine(WorldAITests.InMeadow());
        yield return s_Driver.StartCoroutine(RunDoors());
        yield return s_Driver.StartCoroutine(RunBoxes());
        yield return s_Driver.StartCoroutine(RunDrops());
        yield return s_Driver.StartCoroutine(RunDayNight());
        yield return s_Driver.StartCoroutine(RunUtilities());
        WorldAITests.Clean();
        yield return s_Driver.StartCoroutine(RunOutpost());
    }

    static IEnumerator RunDoors()
    {
        DoorFrame door = WorldAITests.Make("Door", WorldAITests.Stretch()).AddComponent<DoorFrame>();
        DoorOpener handle = WorldAITests.Make("Handle", door.transform.position).AddComponent<DoorOpener>();
        handle.Door = door;
        yield return null;
        handle.Pickup(null);
        Expect("the handle opens the door", true, door.IsOpen);
        door.AccessDoor("");
        Expect("a second request within the cooldown is refused", true, door.IsOpen);
        yield return s_Driver.StartCoroutine(Wait(0.6f));
        door.AccessDoor("other");
        Expect("a request with another key is refused", true, door.IsOpen);
        door.Access(null);
        Expect("after the cooldown a request toggles", false, door.IsOpen);
        // Received states: (state, open after, sender).
        var states = new[] {
            new object[] { 1, true, 0 },
            new object[] { 2, true, 0 },
            new object[] { 0, false, 0 },
            new object[] { 1, false, 3 },
        };
        foreach (object[] row in states)
        {
            CharacterTests.Receive(door, typeof(DoorFrame), "doorUpdate", row[0], CharacterTests.From((int)row[2]));
            Expect("doorUpdate " + row[0] + " from player " + row[2], row[1], door.IsOpen);
        }
    }

    static ItemStocker Box(string name, string uid, string stockID)
    {
        GameObject made = WorldAITests.Make(name, WorldAITests.Stretch());
        made.AddComponent<CharacterInventory>();
        if (uid != null)
            made.AddComponent<ObjectPlacing>().ItemUID = uid;
        ItemStocker box = made.AddComponent<ItemStocker>();
        if (stockID != null)
            box.StockID = stockID;
        return box;
    }

    static IEnumerator RunBoxes()
    {
        // The preference key: (placed object's unique id, key).
        var keys = new[] {
            new object[] { "5F0A1B-16E360-3B9AC9FF", "5F0A1B-16E360-3B9AC9FF" },
            new object[] { "5F0A1B-16E360-3B9AC9FE", "5F0A1B-16E360-3B9AC9FE" },
            new object[] { "UID", "box" },
            new object[] { "5f0a1b-16e360-ff", "box" },
            new object[] { "1-2", "box" },
            new object[] { "1-2-3-4", "box" },
            new object[] { "1--3", "box" },
            new object[] { "", "box" },
            new object[] { null, "box" },
        };
        var boxes = new ItemStocker[keys.Length];
        for (int i = 0; i < keys.Length; ++i)
            boxes[i] = Box("Box", (string)keys[i][0], null);
        ItemStocker sharedA = Box("Shared box A", null, "test_shared_box");
        ItemStocker sharedB = Box("Shared box B", null, "test_shared_box");
        foreach (object[] row in keys)
            if (row[0] is string && ItemStocker.IsUniqueID((string)row[0]))
                PlayerPrefs.DeleteKey((string)row[0]);
        PlayerPrefs.DeleteKey("test_shared_box");
        yield return null;
        for (int i = 0; i < keys.Length; ++i)
            Expect("the stock key of a box placed as " + Show(keys[i][0]), keys[i][1], boxes[i].StockID);

        // Two placed boxes keep separate contents; equal keys share one.
        boxes[0].OpenStock();
        boxes[1].OpenStock();
        Expect("an absent key is written at once", true, PlayerPrefs.HasKey(boxes[1].StockID));
        boxes[0].inventory.AddItemByIndex(0, 2, -1);
        sharedA.OpenStock();
        sharedA.inventory.AddItemByIndex(0, 3, -1);
        yield return null;
        boxes[1].LoadStock();
        Expect("another placed box stays empty", 0, boxes[1].inventory.GetItemNumByIndex(0));
        Expect("a placed box saves its change", true, PlayerPrefs.GetString(boxes[0].StockID).StartsWith("IT0,|2,"));
        sharedB.OpenStock();
        Expect("boxes of one key share the content", 3, sharedB.inventory.GetItemNumByIndex(0));

        // The stock text is the server's to send.
        string before = boxes[1].inventory.GetItemDataText();
        CharacterTests.Receive(boxes[1], typeof(ItemStocker), "getStockData", boxes[0].inventory.GetItemDataText(),
                               CharacterTests.From(3));
        Expect("stock text from a client is refused", before, boxes[1].inventory.GetItemDataText());
        CharacterTests.Receive(boxes[1], typeof(ItemStocker), "getStockData", boxes[0].inventory.GetItemDataText(),
                               CharacterTests.From(0));
        Expect("stock text from the server replaces the content", 2, boxes[1].inventory.GetItemNumByIndex(0));

        // Opening by the local player's character; walking away closes the panel.
        CharacterHUDCanvas hud = GameRegistry.Hud;
        Expect("the meadow has a HUD", true, (bool)hud);
        Game.GameManager manager = GameRegistry.gameManager;
        if (hud && manager)
        {
            hud.DisableAllPanels();
            hud.currentPanel = null;
            RecordingCharacter user = WorldAITests.Make("Box user", sharedA.transform.position + new Vector3(1, 0, 0))
                                          .AddComponent<RecordingCharacter>();
            RecordingCharacter stranger =
                WorldAITests.Make("Stranger", sharedA.transform.position).AddComponent<RecordingCharacter>();
            user.ID = manager.PlayerID;
            stranger.ID = manager.PlayerID + "9";
            yield return null;
            sharedA.Pickup(stranger);
            Expect("another player's character does not open the box", false, hud.IsPanelOpened("InventoryTrade"));
            sharedA.Pickup(user);
            Expect("the local character opens the trade panel", true, hud.IsPanelOpened("InventoryTrade"));
            Expect("on the box's inventory", sharedA.inventory, hud.SecondItemLoader ? hud.SecondItemLoader.currentInventory : null);
            Expect("as a stock", "Stock", hud.SecondItemLoader ? hud.SecondItemLoader.Type : null);
            user.transform.position = sharedA.transform.position + new Vector3(0, 0, 1.9f);
            yield return null;
            Expect("within reach the panel stays open", true, hud.currentPanel && hud.currentPanel.name == "InventoryTrade");
            user.transform.position = sharedA.transform.position + new Vector3(0, 0, 2.1f);
            yield return null;
            // The page itself goes once its closing animation has ended.
            Expect("walking away closes the panel", null, (object)hud.currentPanel);
            Expect("and forgets the user", null, (object)sharedA.User);
        }
        foreach (ItemStocker box in boxes)
            PlayerPrefs.DeleteKey(box.StockID);
        PlayerPrefs.DeleteKey("test_shared_box");
        WorldAITests.Clean();
        yield return null;
    }

    static string Show(object text) { return text == null ? "none" : "'" + text + "'"; }

    static IEnumerator RunDrops()
    {
        Vector3 at = WorldAITests.Stretch();
        GameObject floor = WorldAITests.Make("Treasure floor", at + new Vector3(0, -3, 0));
        floor.transform.localScale = new Vector3(10, 1, 10);
        floor.AddComponent<BoxCollider>();
        ItemData loot = WorldAITests.Make("Loot Prefab", new Vector3(0, -2600, 0)).AddComponent<ItemData>();
        loot.ItemName = "Test loot";
        TreasureBox empty = WorldAITests.Make("Empty treasure", at + new Vector3(2, 0, 0)).AddComponent<TreasureBox>();
        TreasureBox full = WorldAITests.Make("Treasure", at).AddComponent<TreasureBox>();
        full.Item = new[] { loot };
        yield return null;
        empty.Spawn();
        full.HP = 0;
        yield return null;
        yield return null;
        int drops = 0;
        Vector3 dropped = Vector3.zero;
        foreach (Object found in Object.FindObjectsOfType(typeof(ItemData)))
        {
            ItemData item = (ItemData)found;
            if (item.ItemName == "Test loot" && item != loot)
            {
                ++drops;
                dropped = item.transform.position;
                Object.Destroy(item.gameObject);
            }
        }
        Expect("a dead treasure box is gone", false, (bool)full);
        Expect("one item drops, none from an empty box", 1, drops);
        Expect("the drop lies on the ground below, lifted by the offset", at + new Vector3(0, -2.5f + 0.1f, 0),
               dropped);

        // Food acts on the character whose hierarchy it is created in.
        RecordingCharacter eater =
            WorldAITests.Make("Eater", WorldAITests.Stretch()).AddComponent<RecordingCharacter>();
        CharacterLiving living = eater.gameObject.AddComponent<CharacterLiving>();
        RecordingCharacter fasting =
            WorldAITests.Make("Fasting", WorldAITests.Stretch()).AddComponent<RecordingCharacter>();
        yield return null;
        living.Hungry = 50;
        var meal = new GameObject("Meal");
        meal.transform.SetParent(eater.transform, false);
        meal.AddComponent<ApplyFood>();
        var nothing = new GameObject("Meal without a stomach");
        nothing.transform.SetParent(fasting.transform, false);
        nothing.AddComponent<ApplyFood>();
        yield return null;
        yield return null;
        Expect("food feeds the character it hangs on", true, living.Hungry >= 59);
        Expect("food removes itself", false, (bool)meal);
        Expect("food on a character without living only removes itself", false, (bool)nothing);
        WorldAITests.Clean();
        yield return null;
    }

    static IEnumerator RunDayNight()
    {
        DayNightCycle content = Object.FindObjectOfType<DayNightCycle>();
        Expect("the meadow has its day-night cycle", true, (bool)content);
        if (!content)
            yield break;
        Expect("a day of the meadow lasts 600 s", 600f, content.TimePerDay);
        Expect("the meadow's cycle has all it needs", null, content.MissingPiece());
        Color sky = content.SkyColors.GetPixelBilinear(0.5f, 0);
        Expect("the sky ramp is readable and bright at noon", true, sky.b > 0.8f && sky.g > 0.6f);

        // (freeze, stepped, day length, start, what is checked)
        DayNightCycle frozen = Cycle(true, true, 2, 0.3f);
        DayNightCycle continuous = Cycle(false, false, 0.05f, 0.9f);
        DayNightCycle stepped = Cycle(false, true, 2, 0);
        DayNightCycle lacking = Cycle(false, false, 2, 0);
        lacking.DirectionLight = null;
        float wrapped = -1, largest = 0;
        float until = Time.time + 0.3f;
        while (Time.time < until)
        {
            float last = continuous.Timer;
            yield return null;
            largest = Mathf.Max(largest, continuous.Timer);
            if (last > 1 && wrapped < 0)
                wrapped = continuous.Timer;
        }
        Expect("a frozen cycle keeps its time", 0.3f, frozen.Timer);
        Expect("in continuous mode the time passes 1 for a frame", true, largest > 1);
        Expect("then wraps to 0", 0f, wrapped);
        Expect("a stepped cycle eases toward its steps", true, stepped.Timer > 0 && stepped.Timer < 0.2f);
        Expect("a cycle without its sun names it", "the sun", lacking.MissingPiece());
        Expect("a cycle without its sun keeps counting", true, lacking.Timer > 0);
        WorldAITests.Clean();
    }

    static DayNightCycle Cycle(bool freeze, bool stepped, float day, float start)
    {
        DayNightCycle content = Object.FindObjectOfType<DayNightCycle>();
        DayNightCycle cycle = WorldAITests.Make("Cycle", WorldAITests.Stretch()).AddComponent<DayNightCycle>();
        cycle.DirectionLight = content.DirectionLight;
        cycle.SkyColors = content.SkyColors;
        cycle.LightColor = content.LightColor;
        cycle.AmbientColor = content.AmbientColor;
        cycle.Freeze = freeze;
        cycle.FadeOnTime = stepped;
        cycle.TimePerDay = day;
        cycle.Timer = start;
        return cycle;
    }

    static IEnumerator RunUtilities()
    {
        // The pop-up shows its text, hidden or not, replacing the last one.
        GameObject panel = WorldAITests.Make("Pop-up panel", WorldAITests.Stretch());
        PopUpInfo info = panel.AddComponent<PopUpInfo>();
        info.ContentText = panel.AddComponent<VantuEngine.UI.Text>();
        panel.SetActive(false);
        Popup popup = WorldAITests.Make("Pop-up", WorldAITests.Stretch()).AddComponent<Popup>();
        popup.PopupObject = info;
        popup.ShowPopup("Connection failed");
        Expect("the pop-up shows a hidden panel", true, panel.activeSelf);
        popup.ShowPopup("Server full");
        Expect("the pop-up replaces its text", "Server full", info.ContentText.text);
        info.Close();
        Expect("closing hides the panel", false, panel.activeSelf);

        // A networked object removes itself after its delay.
        GameObject doomed = WorldAITests.Make("Doomed", WorldAITests.Stretch());
        doomed.AddComponent<NetworkView>();
        doomed.AddComponent<DestroyTest>().duration = 0.2f;
        yield return null;
        Expect("before its delay it stays", true, (bool)doomed);
        yield return s_Driver.StartCoroutine(Wait(0.4f));
        Expect("after its delay it is gone", false, (bool)doomed);

        // Links: (address, opened).
        var links = new[] {
            new object[] { "https://example.org/page", true },
            new object[] { "HTTP://example.org", true },
            new object[] { "file:///etc/passwd", false },
            new object[] { "javascript:alert(1)", false },
            new object[] { "https://example.org/');alert('", false },
            new object[] { "", false },
            new object[] { null, false },
        };
        foreach (object[] row in links)
            Expect("the link " + Show(row[0]) + " is opened", row[1], LinkActive.IsWebLink((string)row[0]));
    }

    static IEnumerator RunOutpost()
    {
        WorldAITests.Make("Next", Vector3.zero).AddComponent<NextScene>().SceneName = "outpost";
        yield return null;
        yield return null;
        Expect("the stepping stone loads the next scene", "outpost", Application.loadedLevelName);
        Car car = Object.FindObjectOfType<Car>();
        Expect("the outpost has its car", true, (bool)car);
        if (car)
        {
            CarControl control = car.GetComponent<CarControl>();
            Expect("the car is complete", null, control ? control.ConfigurationFault() : "no controller");
            Expect("two seats, the first the driver's", "2 True False",
                   car.Seats.Length + " " + car.Seats[0].IsDriver + " " + car.Seats[1].IsDriver);
            var bars = new System.Collections.Generic.List<AntiRoll>();
            car.gameObject.GetComponents(bars);
            Expect("an anti-roll bar per axle", 2, bars.Count);
            Expect("four wheel models", 4, car.GetComponentsInChildren<WheelAlignment>().Length);
            Expect("the prompt", "Enter\nOutpost truck", car.PromptText());
            // The truck drives off on the outpost's ground; a low shift-up
            // point makes the rolling wheels shift it up.
            control.MaxEngineRPM = 30;
            Vector3 from = car.transform.position;
            // Until it rolls and has shifted, or a few seconds on a slow machine.
            float until = Time.time + 5;
            bool moved = false;
            while (Time.time < until && !(moved && control.CurrentGear > 0))
            {
                car.Drive(new Vector2(0, 1), false);
                yield return null;
                moved = car.transform.position.z > from.z + 0.05f && control.Speed > 0.5f;
            }
            Expect("the truck drives forward", true, moved);
            Expect("its rolling engine shifts up to a gear that fits", true, control.CurrentGear > 0);
            Expect("its engine pitch lies in [1, 2]", true, control.EnginePitch >= 1 && control.EnginePitch <= 2);
            Object.Destroy(car.gameObject);
        }
        EnemySpawner[] spawners = (EnemySpawner[])System.Array.ConvertAll(
            Object.FindObjectsOfType(typeof(EnemySpawner)), o => (EnemySpawner)o);
        Expect("two enemy spawners", 2, spawners.Length);
        bool animals = spawners.Length > 0;
        foreach (EnemySpawner spawner in spawners)
            animals &= spawner.Objectman.Length == 1 && spawner.Objectman[0].GetComponent<AICharacterController>();
        Expect("the spawners make computer-driven animals", true, animals);
        Expect("the outpost's group controller", true, (bool)Object.FindObjectOfType<AIGroupController>());
        DoorFrame door = Object.FindObjectOfType<DoorFrame>();
        Expect("the door has its animator", true, door && door.animator);
        ItemStocker box = Object.FindObjectOfType<ItemStocker>();
        Expect("the storage box keeps its key", "outpost_box", box ? box.StockID : null);
        if (box)
            Object.Destroy(box.gameObject);
        TreasureBox treasure = Object.FindObjectOfType<TreasureBox>();
        Expect("the treasure holds two items", 2, treasure ? treasure.Item.Length : 0);
        if (treasure)
            yield return s_Driver.StartCoroutine(BreakTreasure(treasure));
        yield return null;
    }

    // The outpost's treasure box is a target like any other: a thrown
    // stone's blast a step away wears it down, a shot of the gun finishes it,
    // and it breaks into one of its items on the ground.
    static IEnumerator BreakTreasure(TreasureBox treasure)
    {
        ItemManager catalogue = GameRegistry.itemManager;
        ItemData stone = catalogue ? catalogue.GetItemDataByName("Stone") : null;
        ItemData gun = catalogue ? catalogue.GetItemDataByName("Gun") : null;
        FPSItemThrow thrower = stone && stone.ItemFPS ? stone.ItemFPS.GetComponent<FPSItemThrow>() : null;
        Projectile flight = thrower && thrower.Item ? thrower.Item.GetComponent<Projectile>() : null;
        Explosion blast = flight && flight.Spawn ? flight.Spawn.GetComponent<Explosion>() : null;
        FPSWeaponEquipment weapon = gun && gun.ItemFPS ? gun.ItemFPS.GetComponent<FPSWeaponEquipment>() : null;
        Expect("the stone ends in a blast and the gun shoots", true, blast && weapon);
        if (!blast || !weapon)
            yield break;
        Vector3 at = treasure.transform.position;
        int full = treasure.HP;
        Object.Instantiate(blast.gameObject, at + new Vector3(1, 0, 0), Quaternion.identity);
        yield return null;
        yield return null;
        int worn = full - (int)((1 - 1 / blast.Radius) * blast.Damage);
        Expect("a stone's blast a step away wears the treasure box down", worn, treasure.HP);
        Expect("the blast alone does not break it", true, worn > 0 && (bool)treasure);

        GameObject shooter = WorldAITests.Make("Treasure shooter", at + new Vector3(0, 0, -3));
        bool hit = shooter.AddComponent<CharacterRays>().ShootRay(
            shooter.transform.position, new[] {Vector3.forward}, weapon.Damage, weapon.Distance, 1, "shooter", "");
        Expect("a shot at the box hits it", true, hit);
        Expect("and takes the gun's damage", worn - weapon.Damage, treasure ? treasure.HP : 0);
        yield return null;
        yield return null;
        Expect("the worn-out treasure box breaks", false, (bool)treasure);
        int drops = 0;
        foreach (Object found in Object.FindObjectsOfType(typeof(ItemData)))
        {
            ItemData item = (ItemData)found;
            if (System.Array.IndexOf(new[] {"Food", "Wood Log"}, item.ItemName) >= 0 &&
                Vector3.Distance(item.transform.position, at) < 1)
            {
                ++drops;
                Object.Destroy(item.gameObject);
            }
        }
        Expect("it leaves one of its items where it stood", 1, drops);
        WorldAITests.Clean();
    }
}
