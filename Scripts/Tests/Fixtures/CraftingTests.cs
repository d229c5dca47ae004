using System.Collections;
using System.Collections.Generic;
using VantuEngine;

// Crafting 2 logs into a plank in 2 s over a fixture catalogue.
public static class CraftingTests
{
    static GameTestDriver s_Driver;
    static readonly List<GameObject> s_Made = new List<GameObject>();
    static ItemData s_Log, s_Plank;

    static void Expect(string name, object expected, object actual) { s_Driver.Expect(name, expected, actual); }

    static GameObject Make(string name)
    {
        var made = new GameObject(name);
        s_Made.Add(made);
        return made;
    }

    static ItemData Kind(string name)
    {
        ItemData item = Make(name).AddComponent<ItemData>();
        item.ItemName = name;
        item.Stack = true;
        return item;
    }

    static ItemCrafter Recipe()
    {
        var recipe = new ItemCrafter();
        recipe.ItemResult = s_Plank;
        recipe.ItemNeeds =
            new List<ItemNeeded> { new ItemNeeded { Item = s_Log, Num = 2 }, new ItemNeeded { Num = 5 } };
        return recipe;
    }

    static CharacterInventory Holding(string name, int logs)
    {
        CharacterInventory inventory = Make(name).AddComponent<CharacterInventory>();
        inventory.Items.Clear();
        if (logs > 0)
            inventory.AddItemByItemData(s_Log, logs, -1, -1);
        return inventory;
    }

    static string State(ItemCrafterManager crafter, CharacterInventory inventory)
    {
        return "logs " + inventory.GetItemNum(s_Log) + " planks " + inventory.GetItemNum(s_Plank) + " crafting " +
               crafter.crafting + " selected " + (crafter.ItemSelected != null);
    }

    static IEnumerator Wait(float seconds)
    {
        float until = Time.time + seconds;
        while (Time.time < until)
            yield return null;
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        ItemCrafterManager game = GameRegistry.itemCraftManager;
        ItemCrafter plank = game && game.ItemCraftList.Count == 1 ? game.ItemCraftList[0] : null;
        Expect("the game's recipe: 2 wood logs into 1 plank in 2 s", "Planks 1 2 Wood Log 2",
               plank == null
                   ? "none"
                   : (plank.ItemResult ? plank.ItemResult.ItemName : "none") + " " + plank.NumResult + " " +
                         plank.CraftTime + " " +
                         (plank.ItemNeeds.Count == 1 && plank.ItemNeeds[0].Item ? plank.ItemNeeds[0].Item.ItemName
                                                                                : "none") +
                         " " + (plank.ItemNeeds.Count == 1 ? plank.ItemNeeds[0].Num : 0));
        ItemManager registered = GameRegistry.itemManager;
        s_Log = Kind("Craft Log");
        s_Plank = Kind("Craft Plank");
        ItemManager catalogue = Make("Crafting Catalogue").AddComponent<ItemManager>();
        catalogue.ItemsList = new List<ItemData> { s_Log, s_Plank };
        catalogue.AssignIDs();
        GameRegistry.itemManager = catalogue;
        ItemCrafterManager crafter = Make("Crafter").AddComponent<ItemCrafterManager>();
        yield return null;

        CharacterInventory shortOne = Holding("One Log", 1);
        crafter.CraftSelected(Recipe());
        Expect("one log short: Craft refuses", false, crafter.Craft(shortOne));
        Expect("one log short: CheckNeeds refuses", false, crafter.CheckNeeds(crafter.ItemSelected, shortOne));
        Expect("CheckNeeds without a recipe", false, crafter.CheckNeeds(null, shortOne));
        crafter.CraftSelected(null);
        Expect("Craft without a recipe", false, crafter.Craft(shortOne));

        // The waiting time, then the logs taken and the plank given; the
        // entry without an item is ignored by the test and the removal.
        CharacterInventory worker = Holding("Worker", 2);
        crafter.CraftSelected(Recipe());
        float start = Time.time;
        Expect("two logs: Craft starts", true, crafter.Craft(worker));
        yield return s_Driver.StartCoroutine(Wait(1));
        float left = start + 2 - Time.time;
        Expect("time left follows the clock", true, Mathf.Abs(crafter.CraftingDuration - left) < 0.05f);
        Expect("the normalised time is the part left", crafter.CraftingDuration / 2, crafter.CraftingDurationNormalize);
        Expect("nothing is taken during the wait", "logs 2 planks 0 crafting True selected True",
               State(crafter, worker));
        while (Time.time < start + 2)
            yield return null;
        yield return null;
        Expect("at the end the logs become a plank", "logs 0 planks 1 crafting False selected False",
               State(crafter, worker));
        Expect("no progress once done", 0f, crafter.CraftingDurationNormalize);

        // (name, logs held, what happens during the wait, state after)
        var stops = new[] {
            new object[] { "a log dropped during the wait", 2, "drop",
                           "logs 1 planks 0 crafting False selected False" },
            new object[] { "a cancel during the wait", 2, "cancel", "logs 2 planks 0 crafting False selected False" },
            new object[] { "a result that does not fit", 3, "full", "logs 3 planks 0 crafting False selected False" },
        };
        foreach (object[] row in stops)
        {
            CharacterInventory inventory = Holding("Crafting " + row[0], (int)row[1]);
            if ((string)row[2] == "full")
            {
                inventory.Limited = true;
                inventory.LimitedSlot = 1;
            }
            // A short recipe keeps the run within its frames.
            ItemCrafter quick = Recipe();
            quick.CraftTime = 0.3f;
            crafter.CraftSelected(quick);
            Expect("started: " + row[0], true, crafter.Craft(inventory));
            yield return null;
            if ((string)row[2] == "drop")
                inventory.RemoveItem(s_Log, 1);
            if ((string)row[2] == "cancel")
                crafter.CancelCraft();
            yield return s_Driver.StartCoroutine(Wait(0.5f));
            Expect((string)row[0], (string)row[3], State(crafter, inventory));
        }

        foreach (GameObject made in s_Made)
            if (made)
                Object.Destroy(made);
        s_Made.Clear();
        GameRegistry.itemManager = registered;
        yield return null;
    }
}
