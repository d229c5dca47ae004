using System.Collections;
using System.Collections.Generic;
using VantuEngine;

// Counts the actions a held item runs, whatever its kind does besides.
public class CountingUse : FPSItemUsing
{
    public List<float> Actions = new List<float>();

    public override void OnAction()
    {
        Actions.Add(Time.time);
        base.OnAction();
    }
}

// What a placing item tells the object it built.
public class PlacedRecord : ScriptBehaviour
{
    public string ReceivedID;
    public int UIDRequests;

    void SetItemID(string id) { ReceivedID = id; }

    void GenItemUID() { UIDRequests++; }
}

// Held items and guns on a bare character rig: a character with its
// inventory and controller at the root, the held view below it.
public static class HeldItemTests
{
    static GameTestDriver s_Driver;
    static readonly List<GameObject> s_Made = new List<GameObject>();

    static void Expect(string name, object expected, object actual) { s_Driver.Expect(name, expected, actual); }

    static GameObject Make(string name)
    {
        var made = new GameObject(name);
        s_Made.Add(made);
        return made;
    }

    static ItemData s_Food, s_Box, s_Ammo;

    static ItemData Kind(string name)
    {
        ItemData item = Make(name).AddComponent<ItemData>();
        item.ItemName = name;
        item.Stack = true;
        return item;
    }

    // The inventory reads its items through the registry's catalogue.
    static ItemManager MakeCatalogue()
    {
        s_Food = Kind("Test Food");
        s_Box = Kind("Test Box");
        s_Ammo = Kind("Test Ammo");
        ItemManager catalogue = Make("Held Item Catalogue").AddComponent<ItemManager>();
        catalogue.ItemsList = new List<ItemData> { s_Food, s_Box, s_Ammo };
        catalogue.AssignIDs();
        return catalogue;
    }

    static T Hold<T>(string name, Vector3 position)
        where T : HeldItem
    {
        GameObject body = Make(name);
        body.transform.position = position;
        CharacterSystem character = body.AddComponent<CharacterSystem>();
        character.inventory = body.AddComponent<CharacterInventory>();
        body.AddComponent<FPSController>();
        var view = new GameObject(name + " view");
        view.transform.parent = body.transform;
        view.transform.localPosition = Vector3.zero;
        return view.AddComponent<T>();
    }

    static IEnumerator Frames(float seconds)
    {
        float until = Time.time + seconds;
        while (Time.time < until)
            yield return null;
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        ItemManager registered = GameRegistry.itemManager;
        GameRegistry.itemManager = MakeCatalogue();
        yield return driver.StartCoroutine(FireGate());
        yield return driver.StartCoroutine(Consumption());
        yield return driver.StartCoroutine(Throwing());
        yield return driver.StartCoroutine(Placing());
        yield return driver.StartCoroutine(Weapons());
        foreach (GameObject made in s_Made)
            if (made)
                Object.Destroy(made);
        s_Made.Clear();
        GameRegistry.itemManager = registered;
        yield return null;
    }

    // Without HoldFire a held button uses once per press; with it, at most
    // once per FireRate and only once more than FireRate has passed.
    static IEnumerator FireGate()
    {
        CountingUse single = Hold<CountingUse>("Single User", new Vector3(0, -300, 0));
        CountingUse held = Hold<CountingUse>("Held User", new Vector3(10, -300, 0));
        held.HoldFire = true;
        yield return null;
        float start = Time.time;
        yield return driver().StartCoroutine(Frames(0.15f));
        float holdUntil = Time.time + 1;
        while (Time.time < holdUntil)
        {
            single.Trigger();
            held.Trigger();
            yield return null;
        }
        Expect("a held press without HoldFire uses once", 1, single.Actions.Count);
        single.OnTriggerRelease();
        single.Trigger();
        Expect("a new press uses again once the rate passed", 2, single.Actions.Count);
        float last = start;
        bool spaced = true;
        foreach (float at in held.Actions)
        {
            spaced &= at - last > held.FireRate;
            last = at;
        }
        Expect("HoldFire uses only after more than FireRate", true, spaced);
        Expect("HoldFire keeps using while held", true, held.Actions.Count >= 7);
        Expect("HoldFire at most once per FireRate", true, held.Actions.Count <= 10);
    }

    static GameTestDriver driver() { return s_Driver; }

    // With OnAnimationEvent the use only tests the item; the animation's
    // "OnAction" runs the action and takes it.
    static IEnumerator Consumption()
    {
        ItemData food = s_Food;
        CountingUse eater = Hold<CountingUse>("Eater", new Vector3(20, -300, 0));
        CharacterInventory inventory = eater.transform.root.GetComponent<CharacterInventory>();
        inventory.AddItemByItemData(food, 2, -1, -1);
        eater.ItemUsed = food;
        eater.OnAnimationEvent = true;
        eater.FireRate = 0;
        yield return null;
        yield return null;
        eater.Trigger();
        eater.OnTriggerRelease();
        Expect("a use waiting for its event consumes nothing", 2, inventory.GetItemNum(food));
        Expect("a use waiting for its event runs nothing", 0, eater.Actions.Count);
        eater.SendMessage("OnAction");
        Expect("the event consumes one", 1, inventory.GetItemNum(food));
        eater.OnAnimationEvent = false;
        inventory.RemoveItem(food, 1);
        yield return null;
        eater.Trigger();
        Expect("without the item a use does nothing", 1, eater.Actions.Count);
        eater.InfinityAmmo = true;
        eater.OnTriggerRelease();
        yield return null;
        eater.Trigger();
        Expect("infinite uses need nothing", 2, eater.Actions.Count);
    }

    static IEnumerator Throwing()
    {
        GameObject stone = Make("Thrown Stone");
        stone.transform.position = new Vector3(0, -900, 0);
        stone.AddComponent<SphereCollider>();
        stone.AddComponent<Rigidbody>();
        stone.AddComponent<DamageBase>();
        var cases = new[] { new object[] { "fire button 1", 15f, false }, new object[] { "fire button 2", 5f, true } };
        float x = 40;
        foreach (object[] row in cases)
        {
            FPSItemThrow thrower = Hold<FPSItemThrow>("Thrower " + row[0], new Vector3(x, -300, 0));
            x += 10;
            thrower.Item = stone;
            thrower.transform.root.GetComponent<CharacterSystem>().ID = "7";
            yield return null;
            yield return driver().StartCoroutine(Frames(0.15f));
            if ((bool)row[2])
                thrower.Trigger2();
            else
                thrower.Trigger();
            Rigidbody thrown = null;
            foreach (Object found in Object.FindObjectsOfType(typeof(Rigidbody)))
                if (found.name.StartsWith("Thrown Stone") && ((Rigidbody)found).gameObject != stone &&
                    ((Rigidbody)found).transform.position.x == thrower.transform.position.x)
                    thrown = (Rigidbody)found;
            Expect("a throw with " + row[0] + " creates the object", true, thrown != null);
            if (!thrown)
                continue;
            s_Made.Add(thrown.gameObject);
            yield return new WaitForFixedUpdate();
            yield return null;
            Expect("a throw with " + row[0] + " pushes along the view", (float)row[1],
                   Mathf.Round(thrown.velocity.z * 10) / 10);
            Expect("the thrower owns the thrown object", "7", thrown.GetComponent<DamageBase>().OwnerID);
        }
    }

    // A placing ray across a row of areas: (item keys, area keys, snap, placed, name).
    static IEnumerator Placing()
    {
        GameObject crate = Make("Placed Crate Prefab");
        crate.transform.position = new Vector3(0, -900, 0);
        crate.AddComponent<PlacedRecord>();
        ItemData box = s_Box;
        var cases = new[] {
            new object[] { new[] { "" }, new[] { "" }, false, true, "matching empty keys" },
            new object[] { new[] { "b" }, new[] { "a", "b" }, false, true, "a key equal to the second area key" },
            new object[] { new[] { "a" }, new[] { "" }, false, false, "a key the area lacks" },
            new object[] { new[] { "" }, new[] { "" }, true, true, "a snapping area" },
        };
        float x = 100;
        foreach (object[] row in cases)
        {
            string name = (string)row[4];
            GameObject floor = Make("Area " + name);
            floor.transform.position = new Vector3(x, -300, 2);
            floor.transform.rotation = Quaternion.Euler(0, 30, 0);
            floor.AddComponent<BoxCollider>();
            PlacingArea area = floor.AddComponent<PlacingArea>();
            area.KeyPair = (string[])row[1];
            area.Snap = (bool)row[2];
            FPSItemPlacing placer = Hold<FPSItemPlacing>("Placer " + name, new Vector3(x, -300, 0));
            placer.Item = crate;
            placer.ItemID = "IT5";
            placer.ItemUsed = box;
            placer.KeyPair = new List<string>((string[])row[0]);
            CharacterInventory inventory = placer.transform.root.GetComponent<CharacterInventory>();
            inventory.AddItemByItemData(box, 1, -1, -1);
            x += 10;
            yield return null;
            yield return driver().StartCoroutine(Frames(0.15f));
            placer.Trigger();
            PlacedRecord placed = null;
            foreach (Object found in Object.FindObjectsOfType(typeof(PlacedRecord)))
                if (((PlacedRecord)found).gameObject != crate &&
                    Mathf.Abs(((PlacedRecord)found).transform.position.x - placer.transform.position.x) < 1)
                    placed = (PlacedRecord)found;
            Expect("placing on " + name, (bool)row[3], placed != null);
            Expect("consumed placing on " + name, (bool)row[3] ? 0 : 1, inventory.GetItemNum(box));
            if (!placed)
                continue;
            s_Made.Add(placed.gameObject);
            Expect("the placed object gets the item id on " + name, "IT5", placed.ReceivedID);
            Expect("the placed object makes its unique id on " + name, 1, placed.UIDRequests);
            if (area.Snap)
                Expect("a snapped object takes the area's pose",
                       floor.transform.position + " " + floor.transform.rotation,
                       placed.transform.position + " " + placed.transform.rotation);
            else
                Expect("a placed object sits on the hit on " + name, 1f,
                       Mathf.Round(placed.transform.position.z * 10) / 10 < 2 ? 1f : 0f);
        }
        Expect("the crosshair centre on 1024 x 768", new Rect(496, 368, 32, 32), Crosshair.Place(1024, 768, 32, 32));
        Expect("the crosshair drops the halves' remainders", new Rect(496, 368, 33, 33),
               Crosshair.Place(1025, 769, 33, 33));
    }

    static IEnumerator Weapons()
    {
        FPSWeaponEquipment fresh = Make("Fresh Gun").AddComponent<FPSWeaponEquipment>();
        Expect("gun defaults", "30 30 30 0.09 True 1 10 100 1 10 20",
               fresh.Ammo + " " + fresh.AmmoMax + " " + fresh.ClipSize + " " + fresh.FireRate + " " + fresh.HoldFire +
                   " " + fresh.BulletNum + " " + fresh.Damage + " " + fresh.Distance + " " + fresh.MaxPenetrate + " " +
                   fresh.Force + " " + fresh.Spread);
        var slot = new ItemCollector();
        slot.NumTag = 12;
        fresh.SetCollectorSlot(slot);
        Expect("a slot tag of 12 loads 12", 12, fresh.Ammo);
        var untagged = new ItemCollector();
        untagged.NumTag = -1;
        FPSWeaponEquipment other = Make("Other Gun").AddComponent<FPSWeaponEquipment>();
        other.SetCollectorSlot(untagged);
        Expect("a slot tag of -1 keeps the prefab's ammunition", 30, other.Ammo);
        Expect("the gun keeps its slot", untagged, other.CollectorSlot);
        yield return null;
        Expect("every frame writes the loaded count into the slot", 30, untagged.NumTag);

        ItemData ammo = s_Ammo;
        FPSWeaponEquipment gun = Hold<FPSWeaponEquipment>("Gunner", new Vector3(200, -300, 0));
        gun.ItemUsed = ammo;
        CharacterInventory inventory = gun.transform.root.GetComponent<CharacterInventory>();
        yield return null;
        // (ammo, max, clip, reserve, steps, loaded after, reserve after, still reloading)
        var reloads = new[] {
            new object[] { 5, 30, 30, 10, 1, 15, 0, true },
            new object[] { 28, 30, 8, 100, 1, 30, 98, false },
            new object[] { 0, 30, 1, 3, 3, 3, 0, true },
            new object[] { 0, 30, 1, 3, 4, 3, 0, false },
        };
        foreach (object[] row in reloads)
        {
            inventory.RemoveAllItem();
            inventory.AddItemByItemData(ammo, (int)row[3], -1, -1);
            gun.Ammo = (int)row[0];
            gun.AmmoMax = (int)row[1];
            gun.ClipSize = (int)row[2];
            gun.AmmoHave = (int)row[3];
            gun.Reload();
            for (int step = 0; step < (int)row[4]; step++)
                gun.ReloadComplete();
            string name = "reload from " + row[0] + " of " + row[1] + " clip " + row[2] + " reserve " + row[3] +
                          " in " + row[4] + " steps";
            Expect(name, row[5] + " " + row[6] + " " + row[7],
                   gun.Ammo + " " + inventory.GetItemNum(ammo) + " " + gun.Reloading);
        }
        gun.Ammo = 30;
        gun.InfinityAmmo = true;
        gun.Shoot();
        gun.Shoot();
        Expect("infinite ammunition never lowers Ammo", 30, gun.Ammo);
        gun.InfinityAmmo = false;
        gun.Shoot();
        Expect("a shot takes one cartridge", 29, gun.Ammo);
        gun.Ammo = 0;
        gun.AmmoHave = 0;
        gun.Shoot();
        Expect("an empty clip does not shoot", 0, gun.Ammo);

        gun.BulletNum = 8;
        Vector3[] pellets = gun.BulletDirections();
        bool lengths = pellets.Length == 8;
        foreach (Vector3 pellet in pellets)
            lengths &= Mathf.Abs(pellet.magnitude - gun.Force) < gun.Force * 0.05f;
        Expect("8 bullets of length Force", true, lengths);
        gun.BulletNum = 1;
        Vector3 forward = gun.transform.root.forward;
        float low = 1, high = -1;
        for (int shot = 0; shot < 300; shot++)
            foreach (Vector3 bullet in gun.BulletDirections())
            {
                Vector3 offset = bullet / gun.Force - forward;
                low = Mathf.Min(low, Mathf.Min(offset.x, Mathf.Min(offset.y, offset.z)));
                high = Mathf.Max(high, Mathf.Max(offset.x, Mathf.Max(offset.y, offset.z)));
            }
        Expect("a single bullet's spread stays in its band", true, low >= -0.0191f && high <= 0.0211f);
        Expect("a single bullet's spread is shifted up", true, high > 0.0195f);
        Expect("the ammunition label on 1024 x 768", new Rect(794, 678, 200, 60),
               FPSWeaponEquipment.AmmoLabelRect(1024, 768));
        gun.Ammo = 12;
        gun.AmmoHave = 60;
        Expect("the ammunition text", "12/60", gun.AmmoText());
    }
}
