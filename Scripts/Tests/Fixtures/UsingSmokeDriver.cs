using System.Collections;
using VantuEngine;

// The using smoke run, twice with one home folder. The first run starts a
// single-player game in the meadow, crafts a plank from the character's wood
// logs and places a box on the build site with the held box, then waits for
// the level's periodic save and quits. The second run enters the meadow
// again: the box comes back with its item id, unique id and place, and the
// character's restored inventory holds the plank. Logs its checks as the
// behaviour run does; VANTU_USING_SMOKE_RUN names the run.
public class UsingSmokeDriver : SmokeRunDriver
{
    const string BoxKey = "UsingSmokeBox";

    static ItemCollector SlotOf(CharacterInventory inventory, ItemData item)
    {
        foreach (ItemCollector slot in inventory.Items)
            if (slot.Item && slot.Item.ItemID == item.ItemID && slot.Num > 0)
                return slot;
        return null;
    }

    static string Describe(ObjectPlacing placed)
    {
        Vector3 p = placed.transform.position;
        return placed.ItemID + " " + placed.ItemUID + " " + p.x.ToString("F2") + " " + p.y.ToString("F2") + " " +
               p.z.ToString("F2");
    }

    protected override IEnumerator Run()
    {
        yield return null;
        bool first = System.Environment.GetEnvironmentVariable("VANTU_USING_SMOKE_RUN") != "second";
        yield return StartCoroutine(EnterSinglePlayer("meadow", "builder"));
        CharacterSystem character = Character;
        ItemManager catalogue = GameRegistry.itemManager;
        Expect("the meadow spawns the player's character", true, (bool)character && (bool)catalogue);
        if (character && catalogue)
            yield return StartCoroutine(first ? FirstRun(character, catalogue) : SecondRun(character, catalogue));
        Finish();
    }

    IEnumerator FirstRun(CharacterSystem character, ItemManager catalogue)
    {
        CharacterInventory inventory = character.inventory;
        ItemData log = catalogue.GetItemDataByName("Wood Log");
        ItemData plank = catalogue.GetItemDataByName("Planks");
        ItemData box = catalogue.GetItemDataByName("Box");
        if (inventory.GetItemNum(log) < 2)
            inventory.AddItemByItemData(log, 2, -1, -1);
        ItemCrafterManager crafter = GameRegistry.itemCraftManager;
        crafter.CraftSelected(crafter.ItemCraftList[0]);
        Expect("the plank's craft starts", true, crafter.Craft(inventory));
        yield return StartCoroutine(Seconds(2.5f));
        Expect("a plank is crafted", 1, inventory.GetItemNum(plank));

        PlacingArea site = null;
        foreach (Object found in FindObjectsOfType(typeof(PlacingArea)))
            if (found.name == "Build Site")
                site = (PlacingArea)found;
        Expect("the meadow has its build site", true, (bool)site);
        if (!site)
            yield break;
        character.transform.position = site.transform.position + new Vector3(0, 1.2f, 0);
        inventory.AddItemByItemData(box, 1, -1, -1);
        inventory.EquipItemByCollector(SlotOf(inventory, box));
        yield return null;
        FPSItemPlacing placer = inventory.FPSEquipment as FPSItemPlacing;
        Expect("the box is held", true, (bool)placer);
        if (!placer)
            yield break;
        placer.transform.rotation = Quaternion.Euler(90, 0, 0);
        yield return StartCoroutine(Seconds(placer.FireRate + 0.1f));
        placer.Trigger();
        placer.OnTriggerRelease();
        yield return null;
        yield return null;
        ObjectPlacing placed = null;
        foreach (Object found in FindObjectsOfType(typeof(ObjectPlacing)))
            if (((ObjectPlacing)found).ItemID == box.ItemID)
                placed = (ObjectPlacing)found;
        // The site is 6 by 4 units, its top 0.05 above its centre.
        Vector3 offset = placed ? placed.transform.position - site.transform.position : Vector3.zero;
        Expect("the box is placed on the site's top", true,
               placed && Mathf.Abs(offset.x) < 3 && Mathf.Abs(offset.z) < 2 && Mathf.Abs(offset.y - 0.05f) < 0.01f);
        if (!placed)
            yield break;
        PlayerPrefs.SetString(BoxKey, Describe(placed));
        // The level's save every 3 seconds, the player's every 5.
        yield return StartCoroutine(Seconds(6));
        Expect("the level's save lists the box", true,
               PlayerPrefs.GetString("meadowOBJUID", "").Contains(placed.ItemUID + ","));
    }

    IEnumerator SecondRun(CharacterSystem character, ItemManager catalogue)
    {
        string stored = PlayerPrefs.GetString(BoxKey, "");
        Expect("the first run placed a box", true, stored.Length > 0);
        yield return null;
        yield return null;
        string back = "";
        foreach (Object found in FindObjectsOfType(typeof(ObjectPlacing)))
            back += Describe((ObjectPlacing)found);
        Expect("the box comes back with its ids and place", stored, back);
        Expect("the restored inventory holds the plank", 1,
               character.inventory.GetItemNum(catalogue.GetItemDataByName("Planks")));
    }
}
