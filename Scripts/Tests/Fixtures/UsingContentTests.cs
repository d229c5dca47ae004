using System.Collections;
using System.Collections.Generic;
using VantuEngine;

// Counts the copies of a follow-up that wake.
public class FollowUpCounter : ScriptBehaviour
{
    public static int Woken;

    void Awake() { Woken++; }
}

// The game's own items in use, from the written content: each catalogue
// item that has a held view is equipped on a bare rig (a character with its
// inventory and controller at the root and a view point below) and used as
// the player would; the gun reloads through its animator's clip, the box is
// set down on the meadow's build site, the stone flies and leaves its blast,
// the ration is eaten. Then the crafter's recipe, the crosshair and the
// animal's hit zones.
public static class UsingContentTests
{
    static GameTestDriver s_Driver;
    static readonly List<GameObject> s_Made = new List<GameObject>();

    static void Expect(string name, object expected, object actual)
    {
        s_Driver.Expect("content: " + name, expected, actual);
    }

    static CharacterInventory Rig(string name, Vector3 position, Quaternion look)
    {
        var body = new GameObject(name);
        s_Made.Add(body);
        body.transform.position = position;
        CharacterSystem character = body.AddComponent<CharacterSystem>();
        character.ID = name;
        CharacterInventory inventory = body.AddComponent<CharacterInventory>();
        character.inventory = inventory;
        body.AddComponent<FPSController>();
        var point = new GameObject(name + " view point");
        point.transform.parent = body.transform;
        point.transform.localPosition = Vector3.zero;
        point.transform.rotation = look;
        inventory.FPSItemView = point.AddComponent<AttachPoint>();
        inventory.FPSItemView.equipType = EquipType.FPSItemView;
        return inventory;
    }

    static IEnumerator Seconds(float seconds)
    {
        float until = Time.time + seconds;
        while (Time.time < until)
            yield return null;
    }

    // The item added, then the first slot equipped; its view once it has started.
    static IEnumerator Equip(CharacterInventory inventory, ItemData item, int count, int tag)
    {
        inventory.AddItemByItemData(item, count, tag, -1);
        inventory.EquipItemByCollector(inventory.Items[0]);
        yield return null;
        yield return null;
    }

    static T Held<T>(CharacterInventory inventory)
        where T : HeldItem { return inventory.FPSEquipment ? inventory.FPSEquipment.GetComponent<T>() : null; }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        if (Application.loadedLevelName != "meadow")
        {
            Application.LoadLevel("meadow");
            yield return null;
            yield return null;
        }
        ItemManager catalogue = GameRegistry.itemManager;
        Expect("the catalogue is there", true, (bool)catalogue);
        if (!catalogue)
            yield break;
        ItemData ration = catalogue.GetItemDataByName("Ration");
        Expect("the ration has its catalogue entry", "IT7", ration ? ration.ItemID : null);
        // (item, kind of its held view, what one use consumes)
        var views = new[] {
            new object[] { "Gun", typeof(FPSWeaponEquipment), "Ammunition" },
            new object[] { "Box", typeof(FPSItemPlacing), "Box" },
            new object[] { "Stone", typeof(FPSItemThrow), "Stone" },
            new object[] { "Food", typeof(FPSItemUsing), "Food" },
            new object[] { "Ration", typeof(FPSItemUsing), "Ration" },
            new object[] { "Water", typeof(FPSItemUsing), "Water" },
        };
        foreach (object[] row in views)
        {
            ItemData item = catalogue.GetItemDataByName((string)row[0]);
            HeldItem view = item ? item.ItemFPS : null;
            ItemData used = null;
            if (view is FPSWeaponEquipment)
                used = ((FPSWeaponEquipment)view).ItemUsed;
            else if (view is HeldItemUse)
                used = ((HeldItemUse)view).ItemUsed;
            Expect("the held view of " + row[0], row[1] + " " + row[2],
                   (view ? view.GetType().ToString() : "none") + " " + (used ? used.ItemName : "none"));
        }

        ItemCrafterManager crafter = GameRegistry.itemCraftManager;
        ItemCrafter recipe = crafter && crafter.ItemCraftList.Count > 0 ? crafter.ItemCraftList[0] : null;
        Expect("the recipe", "Planks 1 Wood Log 2 2",
               recipe != null && recipe.ItemResult && recipe.ItemNeeds.Count == 1 && recipe.ItemNeeds[0].Item
                   ? recipe.ItemResult.ItemName + " " + recipe.NumResult + " " + recipe.ItemNeeds[0].Item.ItemName +
                         " " + recipe.ItemNeeds[0].Num + " " + recipe.CraftTime
                   : null);

        CharacterPreset[] presets =
            GameRegistry.characterManager ? GameRegistry.characterManager.CharacterPresets : null;
        Crosshair crosshair = presets != null && presets.Length > 0 && presets[0].CharacterPrefab
                                  ? presets[0].CharacterPrefab.GetComponent<Crosshair>()
                                  : null;
        Texture2D mark = crosshair ? crosshair.CrosshairImg : null;
        Expect("the player's crosshair on 1024 x 768", new Rect(496, 368, 32, 32),
               mark ? Crosshair.Place(1024, 768, mark.width, mark.height) : new Rect());
        Expect("the player's zoomed crosshair", true, crosshair && crosshair.CrosshairZoomImg);

        yield return driver.StartCoroutine(Gun(catalogue));
        yield return driver.StartCoroutine(Box(catalogue));
        yield return driver.StartCoroutine(Stone(catalogue));
        yield return driver.StartCoroutine(Eating(ration));
        yield return driver.StartCoroutine(Drinking(catalogue.GetItemDataByName("Water")));
        yield return driver.StartCoroutine(AnimalZones());

        foreach (GameObject made in s_Made)
            if (made)
                Object.Destroy(made);
        s_Made.Clear();
        yield return null;
        // The last check of the run: it leaves the meadow.
        yield return driver.StartCoroutine(NoFollowUpWhileLoading());
    }

    // A projectile destroyed outright leaves its follow-up; one that goes
    // with its level while the next one loads leaves none.
    static IEnumerator NoFollowUpWhileLoading()
    {
        var template = new GameObject("Load Follow-up");
        Object.DontDestroyOnLoad(template);
        template.transform.position = new Vector3(0, -990, 0);
        template.AddComponent<FollowUpCounter>();
        foreach (bool byLoad in new[] { false, true })
        {
            Projectile shot = new GameObject("Level Shot").AddComponent<Projectile>();
            shot.Spawn = template;
            shot.Duration = 100;
            yield return null;
            FollowUpCounter.Woken = 0;
            if (byLoad)
                Application.LoadLevel("keyed");
            else
                Object.Destroy(shot.gameObject);
            yield return null;
            yield return null;
            Expect(byLoad ? "a projectile gone with its level leaves no follow-up"
                          : "a projectile destroyed outright leaves its follow-up",
                   byLoad ? 0 : 1, FollowUpCounter.Woken);
        }
        foreach (Object found in Object.FindObjectsOfType(typeof(FollowUpCounter)))
            Object.Destroy(((FollowUpCounter)found).gameObject);
    }

    // An empty clip starts a reload by itself; only the reload clip's event
    // loads the reserve.
    static IEnumerator Gun(ItemManager catalogue)
    {
        CharacterInventory inventory = Rig("content-gunner", new Vector3(-60, 1, -60), Quaternion.identity);
        ItemData ammunition = catalogue.GetItemDataByName("Ammunition");
        inventory.AddItemByItemData(catalogue.GetItemDataByName("Gun"), 1, 0, -1);
        yield return s_Driver.StartCoroutine(Equip(inventory, ammunition, 10, -1));
        FPSWeaponEquipment gun = Held<FPSWeaponEquipment>(inventory);
        Expect("the gun is held", true, (bool)gun);
        if (!gun)
            yield break;
        Expect("a slot tag of 0 loads an empty clip", 0, gun.Ammo);
        // The reserve is counted a frame after the empty clip is seen.
        yield return null;
        yield return null;
        Expect("the empty clip starts a reload", true, gun.Reloading);
        Expect("nothing loads before the clip's event", 0, gun.Ammo);
        float until = Time.time + 3;
        while (Time.time < until && gun.Ammo == 0)
            yield return null;
        Expect("the reload clip's event loads the reserve", "10 0", gun.Ammo + " " + inventory.GetItemNum(ammunition));
        Expect("the slot keeps the loaded count", 10, inventory.Items[0].NumTag);
    }

    static string Quoted(IEnumerable<string> keys)
    {
        var parts = new List<string>();
        foreach (string key in keys)
            parts.Add(key == null ? "null" : "\"" + key + "\"");
        return "[" + string.Join(",", parts.ToArray()) + "]";
    }

    // What the placing view's own ray meets and what its area test makes of
    // each hit: a hidden preview says which half failed.
    static string RayReport(FPSItemPlacing placer)
    {
        var parts = new List<string> { "keys " + (placer.KeyPair != null ? Quoted(placer.KeyPair) : "none") };
        Transform view = placer.transform;
        foreach (RaycastHit hit in Physics.RaycastAll(view.position, view.forward, placer.Ranged))
        {
            PlacingArea area = hit.collider ? hit.collider.GetComponent<PlacingArea>() : null;
            parts.Add((hit.collider ? hit.collider.name : "gone") + " at " + hit.distance +
                      (area ? " area " + (area.KeyPair != null ? Quoted(area.KeyPair) : "none") + " accepts " +
                                  area.KeyPairChecker(placer.KeyPair != null ? placer.KeyPair.ToArray() : null)
                            : " no area"));
        }
        return string.Join("; ", parts.ToArray()) + "; from " + view.position + " along " + view.forward;
    }

    static IEnumerator Box(ItemManager catalogue)
    {
        GameObject site = null;
        foreach (Object found in Object.FindObjectsOfType(typeof(PlacingArea)))
            if (found.name == "Build Site")
                site = ((PlacingArea)found).gameObject;
        Expect("the meadow's build site accepts placing", true, site && site.GetComponent<PlacingArea>());
        if (!site)
            yield break;
        ItemData box = catalogue.GetItemDataByName("Box");
        CharacterInventory inventory =
            Rig("content-builder", site.transform.position + new Vector3(1, 2, 0), Quaternion.Euler(90, 0, 0));
        yield return s_Driver.StartCoroutine(Equip(inventory, box, 1, -1));
        FPSItemPlacing placer = Held<FPSItemPlacing>(inventory);
        Expect("the box is held", true, (bool)placer);
        if (!placer)
            yield break;
        yield return null;
        GameObject preview = placer.Preview;
        Expect("the preview shows on the site", "shown",
               preview && preview.activeSelf ? "shown" : "hidden; the view's ray: " + RayReport(placer));
        if (!preview)
            yield break;
        Expect("the preview sits on the site's top", 0.1f, Mathf.Round(preview.transform.position.y * 100) / 100);
        yield return s_Driver.StartCoroutine(Seconds(placer.FireRate + 0.05f));
        Vector3 shown = preview.transform.position;
        placer.Trigger();
        placer.OnTriggerRelease();
        yield return null;
        yield return null;
        ObjectPlacing placed = null;
        foreach (Object found in Object.FindObjectsOfType(typeof(ObjectPlacing)))
            if (Vector3.Distance(((ObjectPlacing)found).transform.position, shown) < 0.01f)
                placed = (ObjectPlacing)found;
        Expect("the box is placed where the preview was", true, (bool)placed);
        Expect("the box is used up", 0, inventory.GetItemNum(box));
        Expect("the last box leaves the hands", false, (bool)placer);
        yield return null;
        Expect("and its preview with it", false, (bool)preview);
        if (!placed)
            yield break;
        s_Made.Add(placed.gameObject);
        Expect("the placed box is a storage box", true, (bool)placed.GetComponent<ItemStocker>());
        Expect("the placed box carries the item id", "IT5", placed.ItemID);
        Expect("the placed box has a unique id of its own", 3, placed.ItemUID.Split('-').Length);
    }

    static IEnumerator Stone(ItemManager catalogue)
    {
        ItemData stone = catalogue.GetItemDataByName("Stone");
        CharacterInventory inventory = Rig("content-thrower", new Vector3(60, 1, -60), Quaternion.identity);
        inventory.GetComponent<CharacterSystem>().Team = "green";
        yield return s_Driver.StartCoroutine(Equip(inventory, stone, 2, -1));
        FPSItemThrow thrower = Held<FPSItemThrow>(inventory);
        Expect("the stone is held", true, (bool)thrower);
        if (!thrower)
            yield break;
        yield return s_Driver.StartCoroutine(Seconds(thrower.FireRate + 0.05f));
        thrower.Trigger();
        thrower.OnTriggerRelease();
        Expect("a throw uses one stone", 1, inventory.GetItemNum(stone));
        Projectile flying = null;
        foreach (Object found in Object.FindObjectsOfType(typeof(Projectile)))
            if (((Projectile)found).OwnerID == "content-thrower")
                flying = (Projectile)found;
        Expect("the thrown stone belongs to its thrower", "content-thrower green",
               flying ? flying.OwnerID + " " + flying.OwnerTeam : null);
        Explosion blast = null;
        float until = Time.time + 3;
        while (Time.time < until && !blast)
        {
            yield return null;
            foreach (Object found in Object.FindObjectsOfType(typeof(Explosion)))
                if (((Explosion)found).OwnerID == "content-thrower")
                    blast = (Explosion)found;
        }
        Expect("the stone ends in a blast of its thrower", "content-thrower green",
               blast ? blast.OwnerID + " " + blast.OwnerTeam : null);
        Expect("the stone is gone once it blew", true, !flying);
    }

    static IEnumerator Eating(ItemData ration)
    {
        if (!ration)
            yield break;
        CharacterInventory inventory = Rig("content-eater", new Vector3(-60, 1, 60), Quaternion.identity);
        yield return s_Driver.StartCoroutine(Equip(inventory, ration, 2, -1));
        FPSItemUsing eater = Held<FPSItemUsing>(inventory);
        if (!eater)
            yield break;
        yield return s_Driver.StartCoroutine(Seconds(eater.FireRate + 0.05f));
        eater.Trigger();
        Expect("eating a ration takes one", 1, inventory.GetItemNum(ration));
    }

    // A bottle drunk: one fewer, and the water level rises by the bottle's
    // gain (clamped at the top) with food and health left as they were.
    static IEnumerator Drinking(ItemData water)
    {
        Expect("the water has its catalogue entry", "IT9", water ? water.ItemID : null);
        if (!water)
            yield break;
        CharacterInventory inventory = Rig("content-drinker", new Vector3(-70, 1, 60), Quaternion.identity);
        CharacterLiving living = inventory.gameObject.AddComponent<CharacterLiving>();
        yield return s_Driver.StartCoroutine(Equip(inventory, water, 2, -1));
        FPSItemUsing drinker = Held<FPSItemUsing>(inventory);
        if (!drinker)
            yield break;
        living.Water = 50;
        living.Hungry = 50;
        yield return s_Driver.StartCoroutine(Seconds(drinker.FireRate + 0.05f));
        drinker.Trigger();
        yield return null;
        yield return null;
        Expect("drinking a bottle takes one", 1, inventory.GetItemNum(water));
        // The levels' own clock may take a point off meanwhile.
        Expect("drinking raises the water level by the bottle's 30", true, living.Water >= 79 && living.Water <= 80);
        Expect("drinking leaves food as it was", true, living.Hungry >= 49 && living.Hungry <= 50);
    }

    // The animal's head takes double damage; its body as it comes.
    static IEnumerator AnimalZones()
    {
        WorldShelf shelf = Object.FindObjectOfType<WorldShelf>();
        GameObject prefab = shelf ? shelf.Animal : null;
        if (!prefab)
        {
            Expect("the animal prefab is there", true, false);
            yield break;
        }
        var animal = (GameObject)Object.Instantiate(prefab, new Vector3(60, 1, 60), Quaternion.identity);
        s_Made.Add(animal);
        animal.GetComponent<AICharacterController>().enabled = false;
        yield return null;
        DamageManager damage = animal.GetComponent<DamageManager>();
        foreach (object[] row in new[] { new object[] { "Hit Head", 20 }, new object[] { "Hit Body", 10 } })
        {
            Transform zone = animal.transform.Find((string)row[0]);
            int before = damage.HP;
            if (zone)
                zone.gameObject.SendMessage("OnHit",
                                            new DamagePackage { Damage = 10, Direction = Vector3.forward, ID = "x" },
                                            SendMessageOptions.DontRequireReceiver);
            Expect("a hit of 10 on the animal's " + row[0], row[1], before - damage.HP);
        }
    }
}
