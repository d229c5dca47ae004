using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using VantuEngine;

// Items and the inventory over a fixture catalogue of five kinds: two
// stacking (a log, a plank held only in first person), a gun with both
// views, a helmet worn on the head, and a second kind named like the plank.
public static class ItemTests
{
    static GameTestDriver s_Driver;
    static ItemManager s_Catalogue;
    static ItemData s_Log, s_Plank, s_Gun, s_Helmet, s_Twin, s_Box;
    static readonly List<GameObject> s_Made = new List<GameObject>();

    static void Expect(string name, object expected, object actual)
    {
        s_Driver.Expect(name, expected, actual);
    }

    static GameObject Make(string name)
    {
        var made = new GameObject(name);
        s_Made.Add(made);
        return made;
    }

    static ItemData Kind(string name, bool stack)
    {
        ItemData item = Make(name).AddComponent<ItemData>();
        item.ItemName = name;
        item.Stack = stack;
        return item;
    }

    static T Model<T>(string name) where T : Component
    {
        GameObject model = Make(name);
        model.transform.position = new Vector3(0, -500, 0);
        return model.AddComponent<T>();
    }

    static void MakeCatalogue()
    {
        s_Log = Kind("Log", true);
        s_Plank = Kind("Plank", true);
        s_Plank.ItemFPS = Model<HeldItem>("Plank View");
        s_Gun = Kind("Gun", false);
        s_Gun.ItemFPS = Model<FPSWeaponEquipment>("Gun View");
        ItemWeaponEquipment body = Model<ItemWeaponEquipment>("Gun Body");
        body.itemType = EquipType.Weapon;
        body.MuzzleFX = Make("Muzzle Flash");
        body.MuzzleFX.AddComponent<FlashMarker>();
        s_Gun.ItemEquip = body;
        s_Helmet = Kind("Helmet", false);
        s_Helmet.ItemEquip = Model<ItemEquipment>("Helmet Body");
        s_Helmet.ItemEquip.itemType = EquipType.Head;
        s_Twin = Kind("Plank", true);
        // A placing item: its view places a spawn marker that creates a crate.
        s_Box = Kind("Box", false);
        FPSItemPlacing placing = Model<FPSItemPlacing>("Box View");
        ObjectSpawn spawn = Model<ObjectSpawn>("Box Spawn");
        spawn.Item = Model<ObjectPlacing>("Crate").gameObject;
        placing.Item = spawn.gameObject;
        s_Box.ItemFPS = placing;
        s_Catalogue = Make("Fixture Catalogue").AddComponent<ItemManager>();
        s_Catalogue.ItemsList = new List<ItemData> {s_Log, s_Plank, s_Gun, s_Helmet, s_Twin, s_Box};
        s_Catalogue.AssignIDs();
    }

    // An inventory on a character with the given attachment points, each
    // (kind, primary, yaw).
    static CharacterInventory MakeCarrier(string name, params object[][] points)
    {
        GameObject body = Make(name);
        foreach (object[] point in points)
        {
            var child = new GameObject(name + " " + point[0]);
            child.transform.parent = body.transform;
            child.transform.rotation = Quaternion.Euler(0, (float)point[2], 0);
            AttachPoint attach = child.AddComponent<AttachPoint>();
            attach.equipType = (EquipType)point[0];
            attach.Primary = (bool)point[1];
        }
        var view = new GameObject(name + " view");
        view.transform.parent = body.transform;
        body.AddComponent<CharacterSystem>();
        CharacterInventory inventory = body.AddComponent<CharacterInventory>();
        view.AddComponent<AttachPoint>().equipType = EquipType.FPSItemView;
        inventory.FPSItemView = view.GetComponent<AttachPoint>();
        inventory.character.inventory = inventory;
        return inventory;
    }

    static CharacterInventory MakeBox(string name)
    {
        return Make(name).AddComponent<CharacterInventory>();
    }

    static string Slots(CharacterInventory inventory)
    {
        var parts = new List<string>();
        foreach (ItemCollector slot in inventory.Items)
            parts.Add((slot.Item ? slot.Item.ItemID : "none") + " " + slot.Num + " " + slot.NumTag + " " +
                      slot.Shortcut + " " + slot.Index);
        return string.Join("; ", parts.ToArray());
    }

    static void Receive(object target, string call, params object[] arguments)
    {
        foreach (MethodInfo method in target.GetType().GetMethods(BindingFlags.Instance | BindingFlags.NonPublic |
                                                                  BindingFlags.Public))
            if (method.Name == call && method.GetParameters().Length == arguments.Length &&
                method.IsDefined(typeof(RPC), false))
            {
                method.Invoke(target, arguments);
                return;
            }
        Expect("receiver " + call + " exists", true, false);
    }

    // F in the input script (see TouchScript.txt), some frames after the
    // driver's count reaches it.
    const int PickupKeyDown = 1010;

    // A player in the game's meadow with a first-person rig, in front of one
    // of the level's wood logs, pressing F: the log goes into the inventory
    // through the game's own catalogue.
    public static IEnumerator RunPickup(GameTestDriver driver)
    {
        s_Driver = driver;
        if (Application.loadedLevelName != "meadow")
        {
            Application.LoadLevel("meadow");
            yield return null;
            yield return null;
        }
        GameObject log = null;
        foreach (Object found in Object.FindObjectsOfType(typeof(ItemData)))
            if (found.name == "Wood Log 1")
                log = ((ItemData)found).gameObject;
        ExpectPresent("the meadow has wood logs", log, true);
        if (GameTestDriver.CurrentFrame > PickupKeyDown - 30)
            Expect("the pick-up starts before its key", PickupKeyDown - 30, GameTestDriver.CurrentFrame);
        if (!log)
            yield break;
        var body = new GameObject("Gatherer");
        body.transform.position = new Vector3(40, 1.1f, 40);
        body.AddComponent<CharacterController>();
        body.AddComponent<CharacterMotor>().enabled = false;
        body.AddComponent<CharacterRays>();
        body.AddComponent<CharacterInventory>();
        var rig = new GameObject("FPScamera");
        rig.transform.parent = body.transform;
        rig.transform.localPosition = new Vector3(0, 0.6f, 0);
        Camera camera = rig.AddComponent<Camera>();
        camera.enabled = false;
        rig.AddComponent<FPSCamera>().MainCamera = camera;
        CharacterSystem gatherer = body.AddComponent<CharacterSystem>();
        gatherer.ID = GameRegistry.gameManager.PlayerID;
        body.AddComponent<PlayerView>();
        body.AddComponent<FPSController>();
        body.AddComponent<CharacterDriver>();
        body.AddComponent<FPSInputController>();
        log.transform.position = rig.transform.position + new Vector3(0, 0, 1.5f);
        while (GameTestDriver.CurrentFrame < PickupKeyDown + 25)
        {
            body.transform.rotation = Quaternion.identity;
            rig.transform.localRotation = Quaternion.identity;
            yield return null;
        }
        ExpectPresent("F picks the log up", log, false);
        ItemManager catalogue = GameRegistry.itemManager;
        Expect("the log is in the inventory", 2,
               catalogue ? gatherer.inventory.GetItemNum(catalogue.GetItemDataByID("IT0")) : -1);
        Expect("the game's catalogue names it", "Wood Log",
               catalogue && catalogue.GetItem(0) ? catalogue.GetItem(0).ItemName : null);
        Object.Destroy(body);
        yield return null;
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        Application.LoadLevel("charactertest");
        yield return null;
        yield return null;
        // The game's player prefab over the game's catalogue: a starter item
        // of every kind a player uses (wood, food, water, the gun with its
        // rounds, a box to place, stones to throw) on keys 0 to 6, its
        // attachment points and first-person view found.
        PrefabShelf shelf = Object.FindObjectOfType<PrefabShelf>();
        if (shelf && shelf.Player)
        {
            GameObject player = (GameObject)Object.Instantiate(shelf.Player, new Vector3(0, -200, 0), Quaternion.identity);
            CharacterInventory starter = player.GetComponent<CharacterInventory>();
            Expect("the player's starter items", "IT0,IT4,IT9,IT3,IT2,IT5,IT6,|3,2,2,1,40,1,5,|-1,-1,-1,-1,-1,-1,-1,|0,1,2,3,4,5,6,", starter.GetItemDataText());
            Expect("the player's attachment points and view in child order", "FPSItemView Weapon Head BackPack",
                   string.Join(" ", System.Array.ConvertAll(starter.itemStickers, p => p.equipType.ToString())));
            ExpectPresent("the player's first-person view", starter.FPSItemView, true);
            Object.Destroy(player);
        }
        // The scene catalogue of the game's own content steps aside for the fixture's.
        ItemManager game = Object.FindObjectOfType<ItemManager>();
        if (game)
            game.gameObject.SetActive(false);
        MakeCatalogue();
        ItemManager registered = GameRegistry.itemManager;
        GameRegistry.itemManager = s_Catalogue;

        Catalogue();
        Adding();
        Removing();
        Shortcuts();
        Texts();
        yield return driver.StartCoroutine(Equipment());
        yield return driver.StartCoroutine(WorldItems());
        yield return driver.StartCoroutine(Spawner());
        yield return driver.StartCoroutine(FootSteps());
        Hud();

        GameRegistry.itemManager = registered;
        if (game)
            game.gameObject.SetActive(true);
        foreach (GameObject made in s_Made)
            if (made)
                Object.Destroy(made);
        s_Made.Clear();
        yield return null;
    }

    static void Catalogue()
    {
        Expect("catalogue ids", "IT0 IT1 IT2 IT3 IT4 IT5",
               string.Join(" ", s_Catalogue.ItemsList.ConvertAll(i => i.ItemID).ToArray()));
        Expect("held view id written into the prefab", "IT2", s_Gun.ItemFPS.ItemID);
        FPSItemPlacing placing = (FPSItemPlacing)s_Box.ItemFPS;
        ObjectSpawn spawn = placing.Item.GetComponent<ObjectSpawn>();
        Expect("ids written into the placing view, its spawn marker and the placed marker", "IT5 IT5 IT5",
               placing.ItemID + " " + spawn.ItemID + " " + spawn.Item.GetComponent<ObjectPlacing>().ItemID);
        int spawns = Object.FindObjectsOfType(typeof(ObjectSpawn)).Length;
        s_Catalogue.DirectPlacingObject("IT2", "uid", Vector3.zero, Quaternion.identity);
        s_Catalogue.DirectPlacingObject("IT9", "uid", Vector3.zero, Quaternion.identity);
        Expect("no placed object for a weapon or an unknown id", spawns,
               Object.FindObjectsOfType(typeof(ObjectSpawn)).Length);
        s_Catalogue.DirectPlacingObject("IT5", "uid", new Vector3(3, 0, 7), Quaternion.Euler(0, 90, 0));
        ObjectSpawn placed = null;
        foreach (Object found in Object.FindObjectsOfType(typeof(ObjectSpawn)))
            if (((ObjectSpawn)found).transform.position == new Vector3(3, 0, 7))
                placed = (ObjectSpawn)found;
        ExpectPresent("a saved placed object comes back at its position", placed, true);
        if (placed)
        {
            Expect("and rotation", 90, Mathf.RoundToInt(placed.transform.rotation.eulerAngles.y));
            s_Made.Add(placed.gameObject);
        }
        s_Catalogue.placingObject("IT5", Vector3.zero, Vector3.right);
        Expect("a placing request offline places nothing", spawns + 1,
               Object.FindObjectsOfType(typeof(ObjectSpawn)).Length);
        object[][] lookups = {
            new object[] {"GetIndexByID IT2", 2, s_Catalogue.GetIndexByID("IT2")},
            new object[] {"GetIndexByID IT6", -1, s_Catalogue.GetIndexByID("IT6")},
            new object[] {"GetIndexByID is case-sensitive", -1, s_Catalogue.GetIndexByID("it2")},
            new object[] {"GetItem 6", null, s_Catalogue.GetItem(6)},
            new object[] {"GetItem -1", null, s_Catalogue.GetItem(-1)},
            new object[] {"GetItem 3", s_Helmet, s_Catalogue.GetItem(3)},
            new object[] {"GetItemDataByName of two equal names", s_Plank, s_Catalogue.GetItemDataByName("Plank")},
            new object[] {"GetIndexByName of two equal names", 1, s_Catalogue.GetIndexByName("Plank")},
            new object[] {"GetIndexByName unknown", -1, s_Catalogue.GetIndexByName("Stone")},
            new object[] {"GetItemIndexByItemData", 3, s_Catalogue.GetItemIndexByItemData(s_Helmet)},
            new object[] {"GetItemDataByID", s_Gun, s_Catalogue.GetItemDataByID("IT2")},
        };
        foreach (object[] lookup in lookups)
            Expect("catalogue " + lookup[0], lookup[1], lookup[2]);
        GameObject first = (GameObject)Object.Instantiate(s_Log.gameObject, Vector3.zero, Quaternion.identity);
        GameObject second = (GameObject)Object.Instantiate(s_Log.gameObject, Vector3.zero, Quaternion.identity);
        s_Made.Add(first);
        s_Made.Add(second);
        Expect("CloneItemData of a world copy is the prefab", s_Log,
               s_Catalogue.CloneItemData(first.GetComponent<ItemData>()));
        Expect("CloneItemData of another copy is the same prefab", s_Log,
               s_Catalogue.CloneItemData(second.GetComponent<ItemData>()));
        Expect("CloneItemDataByIndex unknown", null, s_Catalogue.CloneItemDataByIndex("IT9"));
    }

    static void Adding()
    {
        CharacterInventory box = MakeBox("Stacking");
        Expect("stack: first add", true, box.AddItemByItemData(s_Log, 3, 5, 1));
        Expect("stack: second add", true, box.AddItemByItemData(s_Log, 3, 9, 2));
        Expect("stack: 3 + 3 in one slot keeping the first tag and key", "IT0 6 5 1 0", Slots(box));
        box.Items.Clear();
        box.AddItemByItemData(s_Gun, 3, 7, 0);
        Expect("non-stacking: 3 slots of 1", "IT2 1 7 0 2; IT2 1 7 0 2; IT2 1 7 0 2", Slots(box));
        Expect("GetItemNum with several slots of one kind", 1, box.GetItemNum(s_Gun));
        Expect("CheckItem needs one slot holding enough", false, box.CheckItem(s_Gun, 2));
        Expect("AddItemByIndex stacks by index", true, box.AddItemByIndex(0, 4, -1));
        Expect("AddItemByIndex puts no key", -1, box.Items[3].Shortcut);
        Expect("GetItemNumByIndex", 4, box.GetItemNumByIndex(0));
        Expect("AddItemByIndex past the catalogue", false, box.AddItemByIndex(6, 1, -1));
        Expect("AddItemByCollector takes the slot's count", true, box.AddItemByCollector(box.Items[3]));
        Expect("GetItemNum after", 8, box.GetItemNum(s_Log));

        // Adds refuse without a catalogue, an item or a count, and still count as changes.
        int before = box.UpdateCount;
        GameRegistry.itemManager = null;
        Expect("no catalogue: add refused", false, box.AddItemByItemData(s_Log, 1, -1, -1));
        Expect("no catalogue: test refused", false, box.AddItemTest(s_Log, 1));
        Expect("no catalogue: count 0", 0, box.GetItemNum(s_Log));
        GameRegistry.itemManager = s_Catalogue;
        Expect("count 0 refused", false, box.AddItemByItemData(s_Log, 0, -1, -1));
        Expect("refusals still count as changes", before + 2, box.UpdateCount);

        // The slot limit, tested once before appending.
        CharacterInventory limited = MakeBox("Limited");
        limited.Limited = true;
        limited.AddItemByItemData(s_Gun, 29, -1, -1);
        limited.AddItemByItemData(s_Log, 1, -1, -1);
        object[][] full = {
            new object[] {"a new kind with 30 occupied", false, limited.AddItemTest(s_Helmet, 1),
                          limited.AddItemByItemData(s_Helmet, 1, -1, -1)},
            new object[] {"more of a stack present with 30 occupied", true, limited.AddItemTest(s_Log, 2),
                          limited.AddItemByItemData(s_Log, 2, -1, -1)},
        };
        foreach (object[] row in full)
        {
            Expect("limit test: " + row[0], row[1], row[2]);
            Expect("limit add: " + row[0], row[1], row[3]);
        }
        Expect("no-limit add passes the limit", true, limited.AddItemByItemDataNoLimit(s_Helmet, 1, -1, -1));
        limited.Items.RemoveAt(limited.Items.Count - 1);
        limited.Items.RemoveAt(0);
        Expect("29 occupied + 5 non-stacking pieces", true, limited.AddItemByItemData(s_Gun, 5, -1, -1));
        Expect("34 slots", 34, limited.Items.Count);
    }

    static void Removing()
    {
        // A first slot of 3 and a later one of 10 of the same kind.
        CharacterInventory box = MakeBox("Removing");
        box.AddItemByItemData(s_Log, 3, -1, -1);
        box.AddItemByItemData(s_Plank, 10, -1, -1);
        box.putCollector("IT0", 1, 10, -1);
        Expect("removing 5 from 3 reports the shortfall", false, box.RemoveItem(s_Log, 5));
        Expect("only the first slot is emptied and removed", "IT0 10 -1 -1 0", Slots(box));
        Expect("removing part of a slot", true, box.RemoveItem(s_Log, 4));
        Expect("what is left", 6, box.GetItemNum(s_Log));
        object[][] refused = {
            new object[] {"by a list position past the end", box.RemoveItemByCollectorIndex(1, 1)},
            new object[] {"by list position -1", box.RemoveItemByCollectorIndex(-1, 1)},
            new object[] {"a kind not held", box.RemoveItem(s_Helmet, 1)},
            new object[] {"a count of 0", box.RemoveItem(s_Log, 0)},
            new object[] {"a slot not in the list", box.RemoveItemByCollector(new ItemCollector(), 1)},
        };
        foreach (object[] row in refused)
            Expect("remove refused: " + row[0], false, row[1]);
        Expect("RemoveItemByCollector of all", true, box.RemoveItemByCollector(box.Items[0], 6));
        Expect("the list is empty", 0, box.Items.Count);
        box.AddItemByItemData(s_Gun, 2, -1, -1);
        GameRegistry.itemManager = null;
        box.RemoveAllItem();
        GameRegistry.itemManager = s_Catalogue;
        Expect("RemoveAllItem without a catalogue still clears", 0, box.Items.Count);

        // A peer's list position outside the list is refused.
        box.AddItemByItemData(s_Log, 2, -1, -1);
        Receive(box, "removeItemSync", 4, 1, new NetworkMessageInfo());
        Expect("removeItemSync outside the list", "IT0 2 -1 -1 0", Slots(box));
        Receive(box, "removeItemSync", 0, 1, new NetworkMessageInfo());
        Expect("removeItemSync inside the list", "IT0 1 -1 -1 0", Slots(box));
    }

    static void Shortcuts()
    {
        CharacterInventory box = MakeBox("Keys");
        box.AddItemByItemData(s_Log, 1, -1, 2);
        box.AddItemByItemData(s_Plank, 1, -1, 5);
        box.AddItemByItemData(s_Helmet, 1, -1, -1);
        int changes = box.UpdateCount;
        box.DeleteShortcut(box.Items[1], 2);
        Expect("DeleteShortcut binds the key to one slot", "2 -1 -1",
               box.Items[1].Shortcut + " " + box.Items[0].Shortcut + " " + box.Items[2].Shortcut);
        Expect("DeleteShortcut is no change", changes, box.UpdateCount);
        Expect("GetItemByShortCutIndex", box.Items[1], box.GetItemByShortCutIndex(2));
        Expect("GetItemByShortCutIndex -1 is the first without a key", box.Items[0], box.GetItemByShortCutIndex(-1));
        box.SwapShortcut(box.Items[1], null);
        Expect("SwapShortcut without a second slot keeps the key", 2, box.Items[1].Shortcut);
        box.SwapShortcut(null, box.Items[1]);
        Expect("SwapShortcut without a first slot clears the second's key", -1, box.Items[1].Shortcut);
        Expect("GetCollectorFPSindex with nothing held", 0, box.GetCollectorFPSindex());

        box.Items[2].Shortcut = 4;
        box.putCollector("IT2", 2, 1, 9);
        Expect("putCollector into a bound slot", "IT2 1 9 -1 2", Slots(box).Split(';')[2].Trim());
        box.putCollector("IT0", 3, 1, 9);
        Expect("putCollector outside the list is refused", 3, box.Items.Count);
        box.putCollector("IT9", 0, 1, 9);
        Expect("putCollector of an unknown id leaves a slot without item", "none 1 9 -1 -1",
               Slots(box).Split(';')[0]);
        Expect("such a slot is left out of the text", "IT1,IT2,|1,1,|-1,9,|-1,-1,", box.GetItemDataText());
        box.SwapCollector(box.Items[1], box.Items[2]);
        Expect("SwapCollector keeps positions, swaps contents", "IT2 IT1",
               box.Items[1].Item.ItemID + " " + box.Items[2].Item.ItemID);
    }

    static void Texts()
    {
        CharacterInventory box = MakeBox("Texts");
        Expect("empty inventory text", "|||", box.GetItemDataText());
        box.AddItemByItemData(s_Log, 5, -1, 0);
        box.AddItemByItemData(s_Gun, 1, 12, -1);
        Expect("inventory text", "IT0,IT2,|5,1,|-1,12,|0,-1,", box.GetItemDataText());
        box.SetItemsFromText("IT0,IT2,|5,1,|-1,12,|0,-1,");
        Expect("inventory text round trip", "IT0 5 -1 0 0; IT2 1 12 -1 2", Slots(box));

        foreach (int number in new[] {0, 7, 10, 99, 100, 1234567, -1, -120, int.MaxValue, int.MinValue})
        {
            var written = new System.Text.StringBuilder();
            CharacterInventory.AppendInt(written, number);
            Expect("number written " + number, number.ToString(System.Globalization.CultureInfo.InvariantCulture),
                   written.ToString());
        }

        const string held = "IT1 4 -1 -1 1";
        object[][] reads = {
            // text, the slots after reading
            new object[] {"a,IT2,|5,1,|-1,12,|0,-1,", "IT2 1 12 -1 2"},
            new object[] {"IT0,|5,", held},
            new object[] {"IT0,||-1,|0,", ""},
            new object[] {"|||", ""},
            new object[] {"IT0,IT1,|5|-1,-1,|0,0,", held},
            new object[] {"IT0,|x,|y,|z,|extra", ""},
            new object[] {"IT0,IT0,|2,3,|7,8,|1,2,|", "IT0 5 7 1 0"},
            new object[] {"IT2,|100000,|-1,|-1,", held},
            new object[] {"IT1,|3,|q,|r,", "IT1 3 0 0 1"},
            // Two stacks of the largest count: the second cannot join the first.
            new object[] {"IT0,IT0,|2147483647,2147483647,|7,8,|1,2,|", "IT0 2147483647 7 1 0"},
        };
        foreach (object[] read in reads)
        {
            box.Items.Clear();
            box.AddItemByItemData(s_Plank, 4, -1, -1);
            box.SetItemsFromText((string)read[0]);
            Expect("reading \"" + read[0] + "\"", read[1], Slots(box));
        }

        // A stack near the largest count takes what fits and refuses more,
        // through every add and the room test, instead of wrapping round.
        box.Items.Clear();
        box.SetItemsFromText("IT0,|2147483646,|-1,|-1,");
        string steps = box.AddItemTest(s_Log, 1) + " " + box.AddItemByItemData(s_Log, 1, -1, -1) + " " +
                       box.AddItemTest(s_Log, 1) + " " + box.AddItemByItemData(s_Log, 1, -1, -1) + " " +
                       box.AddItemByIndex(0, int.MaxValue, -1) + " " + box.AddItemByItemDataNoLimit(s_Log, 1, -1, -1);
        Expect("a stack stops at the largest count", "True True False False False False; IT0 2147483647 -1 -1 0",
               steps + "; " + Slots(box));
    }

    static IEnumerator Equipment()
    {
        object[] weapon = {EquipType.Weapon, false, 90f};
        CharacterInventory own = MakeCarrier("Own", weapon, new object[] {EquipType.Head, false, 0f},
                                             new object[] {EquipType.Head, true, 0f});
        own.itemStickers[0].RotationOffset = new Vector3(0, 0, 90);
        CharacterInventory plain = MakeCarrier("Plain", new object[] {EquipType.Head, false, 0f},
                                               new object[] {EquipType.Head, false, 0f});
        Expect("attachment points found in child order", "Weapon Head Head",
               own.itemStickers[0].equipType + " " + own.itemStickers[1].equipType + " " +
                   own.itemStickers[2].equipType);
        Expect("the points start empty", "-1,-1,-1,", own.GenStickerTextData());
        Expect("no points, empty equipment text", "", MakeBox("No Points").GenStickerTextData());

        own.AddItemByItemData(s_Log, 2, -1, -1);
        own.AddItemByItemData(s_Gun, 1, 4, -1);
        own.AddItemByItemData(s_Plank, 1, -1, -1);
        own.EquipItemByCollector(own.Items[1]);
        own.EquipItemByItemIndex(3);
        plain.EquipItemByItemIndex(3);
        Expect("the primary point takes the head item", "2,-1,3,", own.GenStickerTextData());
        Expect("without a primary the first point does", "3,-1,", plain.GenStickerTextData());
        ExpectPresent("the weapon is the third-person weapon", own.TDEquipment, true);
        Vector3 turned = own.itemStickers[0].transform.GetChild(0).rotation.eulerAngles;
        Expect("rotation offset added to the point's", "0 90 90",
               Mathf.RoundToInt(turned.x) + " " + Mathf.RoundToInt(turned.y) + " " + Mathf.RoundToInt(turned.z));
        FPSWeaponEquipment gun = own.FPSEquipment ? own.FPSEquipment.GetComponent<FPSWeaponEquipment>() : null;
        Expect("the held gun keeps its slot", own.Items[1], gun ? gun.CollectorSlot : null);
        Expect("GetCollectorFPSindex of the held slot", 1, own.GetCollectorFPSindex());

        // The written text, read by another peer's copy; the same text twice rebuilds nothing.
        string text = own.GenStickerTextData();
        CharacterInventory copy = MakeCarrier("Copy", weapon, new object[] {EquipType.Head, false, 0f},
                                              new object[] {EquipType.Head, true, 0f});
        copy.UpdateOtherInventory(text);
        Expect("the copy shows the same", text, copy.GenStickerTextData());
        int changes = copy.UpdateCount;
        copy.UpdateOtherInventory(text);
        Expect("the same text again rebuilds nothing", changes, copy.UpdateCount);
        Expect("the text is stored", text, copy.StickerTextData);

        // Other peers see the weapon fire; the attacker's own peer does not.
        copy.character.IsMine = false;
        copy.character.doDamage(Vector3.zero, new Vector3[0], 0, 0, 0, "", "");
        own.character.IsMine = true;
        own.character.doDamage(Vector3.zero, new Vector3[0], 0, 0, 0, "", "");
        yield return null;
        Expect("one flash under a remote copy's weapon", 1,
               copy.itemStickers[0].GetComponentsInChildren<FlashMarker>().Length);
        Expect("no flash for the attacker's own peer", 0,
               own.itemStickers[0].GetComponentsInChildren<FlashMarker>().Length);
        yield return new WaitForSeconds(2.2f);
        Expect("the flash is gone after 2 seconds", 0,
               copy.itemStickers[0].GetComponentsInChildren<FlashMarker>().Length);
        copy.UpdateOtherInventory("-1,x,,7,");
        Expect("-1 clears a point, others are skipped", "-1,-1,3,", copy.GenStickerTextData());

        // Unequipping: the last gun clears its point and the first-person view.
        own.RemoveItem(s_Gun, 1);
        yield return null;
        Expect("removing the shown item clears its point", "-1", own.GenStickerTextData().Split(',')[0]);
        Expect("and the first-person view", 0, own.FPSItemView.transform.childCount);
        // An item held only in first person stays in the hands.
        own.EquipItemByCollector(own.Items[1]);
        yield return null;
        own.RemoveItem(s_Plank, 1);
        yield return null;
        Expect("a first-person-only item stays held", 1, own.FPSItemView.transform.childCount);
        // A destroyed model is repaired in the next text.
        Object.Destroy(own.itemStickers[2].transform.GetChild(0).gameObject);
        yield return null;
        Expect("the writer repairs a point whose model is gone", "-1,-1,-1,", own.GenStickerTextData());
    }

    static void ExpectPresent(string name, Object value, bool present)
    {
        s_Driver.ExpectPresent(name, value, present);
    }

    static IEnumerator WorldItems()
    {
        CharacterInventory carrier = MakeCarrier("Picker");
        CharacterSystem picker = carrier.character;
        GameObject placed = (GameObject)Object.Instantiate(s_Log.gameObject, new Vector3(0, 1, 5), Quaternion.identity);
        s_Made.Add(placed);
        ItemData world = placed.GetComponent<ItemData>();
        world.Quantity = 3;
        Expect("a world item's prompt", "Press F to pick up\nLog x 3", world.PromptText());
        ItemData fresh = Make("Fresh Item").AddComponent<ItemData>();
        Expect("a new item's defaults", "True 1 -1", fresh.Stack + " " + fresh.Quantity + " " + fresh.NumTag);
        carrier.Limited = true;
        carrier.LimitedSlot = 0;
        world.Pickup(picker);
        yield return null;
        ExpectPresent("a pick-up that does not fit leaves the item", placed, true);
        Expect("and adds nothing", 0, carrier.Items.Count);
        carrier.Limited = false;
        world.Pickup(picker);
        yield return null;
        ExpectPresent("a pick-up that fits removes the item", placed, false);
        Expect("and adds its units", 3, carrier.GetItemNum(s_Log));

        // The backpack text and the bag that keeps what did not fit.
        GameObject bagObject = Make("Bag");
        ItemBackpack bag = bagObject.AddComponent<ItemBackpack>();
        bag.AddItem(new ItemCollector {Item = s_Helmet, Num = 1, Active = true});
        bag.AddItem(new ItemCollector {Item = s_Log, Num = 2, NumTag = 12, Active = true});
        bag.AddItem(new ItemCollector {Item = s_Log, Num = 2});
        Expect("a backpack takes only active slots", 2, bag.Items.Count);
        Expect("backpack text", "IT3,IT0,|1,2,|-1,12,", bag.GetText());
        ItemBackpack read = Make("Read Bag").AddComponent<ItemBackpack>();
        read.ReadText(bag.GetText());
        Expect("backpack text read back", "IT3,IT0,|1,2,|-1,12,", read.GetText());
        Expect("read slots are active", true, read.Items[0].Active && read.Items[1].Active);
        object[][] bagReads = {
            new object[] {"||", "||"},
            new object[] {"IT0,|x,|y,", "IT0,|0,|0,"},
            new object[] {"IT0,IT3,|4|1,1,", "IT0,|4,|1,"},
            new object[] {"IT9,|1,|1,", "||"},
            new object[] {"IT0,|1,", "||"},
        };
        foreach (object[] row in bagReads)
        {
            read.Items.Clear();
            read.ReadText((string)row[0]);
            Expect("backpack reading \"" + row[0] + "\"", row[1], read.GetText());
        }
        carrier.Limited = true;
        carrier.LimitedSlot = 1;
        bag.Pickup(picker);
        yield return null;
        ExpectPresent("a backpack with refused units stays", bagObject, true);
        Expect("it keeps what was refused", "IT3,|1,|-1,", bag.GetText());
        Expect("what fitted was added", 5, carrier.GetItemNum(s_Log));
        carrier.Limited = false;
        bag.Pickup(picker);
        yield return null;
        ExpectPresent("an emptied backpack goes", bagObject, false);

        // The death drop: a stack and two pieces make a backpack of 3 slots.
        CharacterInventory dying = MakeCarrier("Dying");
        dying.AddItemByItemData(s_Log, 5, -1, 3);
        dying.AddItemByItemData(s_Gun, 2, 8, 1);
        CharacterItemDroper droper = dying.gameObject.AddComponent<CharacterItemDroper>();
        droper.Backpack = Make("Backpack Prefab");
        droper.Backpack.AddComponent<ItemBackpack>();
        var earlier = new HashSet<Object>(Object.FindObjectsOfType(typeof(ItemBackpack)));
        droper.DropItem();
        ItemBackpack dropped = null;
        foreach (Object found in Object.FindObjectsOfType(typeof(ItemBackpack)))
            if (!earlier.Contains(found))
                dropped = (ItemBackpack)found;
        ExpectPresent("the drop leaves a backpack", dropped, true);
        if (dropped)
        {
            s_Made.Add(dropped.gameObject);
            var slots = new List<string>();
            foreach (ItemCollector slot in dropped.Items)
                slots.Add(slot.Item.ItemID + " " + slot.Num + " " + slot.NumTag + " " + slot.Active + " " +
                          slot.Shortcut);
            Expect("the backpack's slots", "IT0 5 -1 True -1; IT2 1 8 True -1; IT2 1 8 True -1",
                   string.Join("; ", slots.ToArray()));
            Expect("the character keeps its items", 3, dying.Items.Count);
        }

        // Dropping one kind into the world carries what was taken.
        dying.DropItem(s_Log, 7, 2);
        yield return null;
        Expect("dropping more than held takes the slot", 0, dying.GetItemNum(s_Log));
        ItemData thrown = null;
        foreach (Object found in Object.FindObjectsOfType(typeof(ItemData)))
            if (((ItemData)found).ItemID == "IT0" && found != s_Log && ((ItemData)found).Quantity == 5)
                thrown = (ItemData)found;
        ExpectPresent("the dropped world item carries the 5 units taken", thrown, true);
        if (thrown)
        {
            Expect("with the given tag", 2, thrown.NumTag);
            s_Made.Add(thrown.gameObject);
        }
    }

    static IEnumerator Spawner()
    {
        ItemSpawner spawner = MakeSpawner("Spawner", new Vector3(150, 5, 150), Vector3.one, 2);
        GameObject idle = Make("Fresh Spawner");
        idle.SetActive(false);
        ItemSpawner fresh = idle.AddComponent<ItemSpawner>();
        Expect("a new spawner's defaults", "True 120 3 0.1",
               fresh.SpawnOnStart + " " + fresh.timeSpawn + " " + fresh.ItemMax + " " + fresh.Offset.y);
        yield return null;
        spawner.Spawn();
        spawner.Spawn();
        Expect("the spawner holds at most ItemMax", 2, spawner.ObjectExistCheck());
        var placedAt = new List<string>();
        foreach (Object found in Object.FindObjectsOfType(typeof(ItemData)))
            if (((ItemData)found).transform.position.x > 120)
            {
                Vector3 p = ((ItemData)found).transform.position;
                placedAt.Add(p.x + " " + Mathf.Round(p.y * 10) / 10 + " " + p.z);
                s_Made.Add(((ItemData)found).gameObject);
            }
        Expect("scale 1 spawns at its own x and z, on the ground plus the offset", "150 0.1 150; 150 0.1 150",
               string.Join("; ", placedAt.ToArray()));
        float last = (float)typeof(ItemSpawner).GetField("timeTemp", BindingFlags.NonPublic | BindingFlags.Instance)
                         .GetValue(spawner);
        yield return null;
        spawner.Spawn();
        Expect("a full spawner does not restart its interval", last,
               (float)typeof(ItemSpawner).GetField("timeTemp", BindingFlags.NonPublic | BindingFlags.Instance)
                   .GetValue(spawner));
        ItemSpawner overVoid = MakeSpawner("Over Nothing", new Vector3(5000, -50, 5000), Vector3.one, 1);
        overVoid.Spawn();
        Vector3 candidate = new Vector3(5000, -50, 5000);
        Expect("nothing below: the candidate itself", candidate, overVoid.DetectGround(candidate));
        ItemSpawner wide = MakeSpawner("Wide", new Vector3(-150, 5, -150), new Vector3(5.9f, 1, 3), 40);
        for (int i = 0; i < 40; ++i)
            wide.Spawn();
        bool inside = true;
        foreach (Object found in Object.FindObjectsOfType(typeof(ItemData)))
        {
            Vector3 p = ((ItemData)found).transform.position;
            if (p.x > -160 && p.x < -140)
            {
                s_Made.Add(((ItemData)found).gameObject);
                // Half sizes truncate to 2 and 1, upper bounds excluded.
                inside &= p.x >= -152 && p.x <= -149 && p.z >= -151 && p.z <= -150;
            }
        }
        Expect("offsets within the truncated half sizes", true, inside);
    }

    static ItemSpawner MakeSpawner(string name, Vector3 position, Vector3 scale, int max)
    {
        GameObject place = Make(name);
        place.SetActive(false);
        place.transform.position = position;
        place.transform.localScale = scale;
        ItemSpawner spawner = place.AddComponent<ItemSpawner>();
        spawner.Item.Add(s_Log);
        spawner.ItemMax = max;
        spawner.SpawnOnStart = false;
        place.SetActive(true);
        return spawner;
    }

    static IEnumerator FootSteps()
    {
        GameObject walker = Make("Walker");
        walker.transform.position = new Vector3(0, -300, 0);
        walker.AddComponent<CharacterController>();
        CharacterMotor motor = walker.AddComponent<CharacterMotor>();
        CharacterFootStep steps = walker.AddComponent<CharacterFootStep>();
        yield return null;
        motor.enabled = false;
        FieldInfo delay = typeof(CharacterFootStep).GetField("delay", BindingFlags.NonPublic | BindingFlags.Instance);
        motor.movement.velocity = new Vector3(1.5f, 0, 0);
        motor.grounded = true;
        motor.IsActive = true;
        // A step comes on the first frame after 3 more units were walked, so
        // each step is late by at most the frame that carried it past: the
        // gap between two steps is 2 s to within the frames around them,
        // however long the frames are (a loaded machine's reach a third of a
        // second).
        var stepTimes = new List<float>();
        var stepFrames = new List<float>();
        float previous = 0;
        float longest = 0;
        float until = Time.time + 7;
        while (Time.time < until)
        {
            yield return null;
            longest = Mathf.Max(longest, Time.deltaTime);
            float now = (float)delay.GetValue(steps);
            if (now < previous)
            {
                stepTimes.Add(Time.time);
                stepFrames.Add(Time.deltaTime);
            }
            previous = now;
        }
        bool everyTwo = stepTimes.Count >= 2;
        for (int i = 1; i < stepTimes.Count; ++i)
        {
            float gap = stepTimes[i] - stepTimes[i - 1];
            everyTwo &= gap > 2 - stepFrames[i - 1] - 0.02f && gap < 2 + stepFrames[i] + longest + 0.02f;
        }
        Expect("a step every 2 s at 1.5 units per second", true, everyTwo);
        motor.grounded = false;
        delay.SetValue(steps, 2.9f);
        // Long enough in the air to walk past Delay at any frame time.
        float airborne = Time.time + 0.5f;
        for (int frames = 0; frames < 3 || Time.time < airborne; ++frames)
            yield return null;
        Expect("in the air the distance waits at Delay", true, (float)delay.GetValue(steps) >= 3);
        motor.grounded = true;
        yield return null;
        // The step's frame starts the next distance with its own walk.
        Expect("landing plays a step on the first grounded frame", true,
               (float)delay.GetValue(steps) <= 1.5f * Time.deltaTime + 0.01f);
        steps.PlaySound();
    }

    static void Hud()
    {
        object[][] rects = {
            new object[] {"health icon", new Rect(40, 703, 50, 50), CharacterHUD.IconRect(0, 768)},
            new object[] {"water bar background", new Rect(460, 713, 100, 30), CharacterHUD.BarRect(2, 768, 1)},
            new object[] {"health fill at 50 of 100", new Rect(100, 713, 50, 30),
                          CharacterHUD.BarRect(0, 768, CharacterHUD.Percent(50, 100))},
            new object[] {"food label", new Rect(290, 713, 200, 30), CharacterHUD.LabelRect(1, 768)},
            new object[] {"a maximum of 0 draws an empty bar", new Rect(100, 713, 0, 30),
                          CharacterHUD.BarRect(0, 768, CharacterHUD.Percent(50, 0))},
        };
        foreach (object[] rect in rects)
            Expect("HUD " + rect[0], rect[1], rect[2]);
        Expect("HUD label text", "50 %", CharacterHUD.LevelText(50));
        CharacterHUD hud = Make("HUD Owner").AddComponent<CharacterHUD>();
        Expect("offline the HUD draws", true, hud.Draws());
    }
}

// Marks a muzzle flash copy.
public class FlashMarker : ScriptBehaviour
{
}
