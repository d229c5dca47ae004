using System.Collections;
using VantuEngine;

// The immediate-mode inventory screen and the death-match panel.
public static class ScreenTests
{
    static GameTestDriver s_Driver;

    static void Expect(string name, object expected, object actual)
    {
        s_Driver.Expect("screens: " + name, expected, actual);
    }

    // The canvas list: three badges under a container, a badge's selection
    // and its delete.
    static IEnumerator RunBadges()
    {
        Game.GameManager manager = GameRegistry.gameManager;
        CharacterManager characters = GameRegistry.characterManager;
        PlayerSave save = GameRegistry.playerSave;
        var prefabObject = new GameObject("Badge");
        RectTransform prefab = prefabObject.AddComponent<RectTransform>();
        prefab.sizeDelta = new Vector2(200, 40);
        prefabObject.AddComponent<CharacterBadge>();
        var containerObject = new GameObject("Badges");
        RectTransform container = containerObject.AddComponent<RectTransform>();
        container.sizeDelta = new Vector2(300, 0);
        CharacterCreatorCanvas list = new GameObject("Character List").AddComponent<CharacterCreatorCanvas>();
        list.CharacterBadgePrefab = prefab;
        list.Canvas = container;
        yield return null;
        var names = new[] {"Ann", "Ben", "Cat"};
        foreach (string name in names)
        {
            characters.SelectCreateCharacter(7);
            characters.CreateCharacter(name);
        }
        list.Characters = save.LoadAllCharacters();
        list.DrawCharactersToCanvas();
        yield return null;
        Expect("the container holds three badges", 3, container.childCount);
        Expect("the container's height", new Vector2(300, 135), container.sizeDelta);
        CharacterBadge third = container.childCount == 3 ? container.GetChild(2).GetComponent<CharacterBadge>() : null;
        Expect("the third badge's place", new Vector2(5, -90), third ? third.GetComponent<RectTransform>().anchoredPosition : Vector2.zero);
        Expect("the third badge's entry", "Cat 2 Cat", third ? third.CharacterData.PlayerName + " " + third.Index + " " + third.name : "");
        if (third)
        {
            third.PlayThisCharacter();
            Expect("playing a badge selects its character", third.CharacterData.CharacterKey, manager.CharacterKey);
            Expect("the selected preset is limited to the presets", characters.CharacterPresets.Length - 1, characters.CharacterIndex);
            third.Delete();
            Expect("deleting a badge removes its character", 2, save.LoadAllCharacters().Length);
        }
        foreach (CharacterSaveData entry in save.LoadAllCharacters())
            save.RemoveCharacter(entry);
        Object.Destroy(list.gameObject);
        Object.Destroy(containerObject);
        Object.Destroy(prefabObject);
        yield return null;
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        // The inventory screen's rectangles on 1024 x 768, at the size every pass sets.
        var inner = new Vector2(450, 350);
        Expect("the box", new Rect(277, 199, 470, 370), UIInventory.Frame(1024, 768, inner));
        Expect("the Items tab", new Rect(277, 159, 100, 35), UIInventory.ItemsTab(1024, 768, inner));
        Expect("the Craft tab", new Rect(382, 159, 100, 35), UIInventory.CraftTab(1024, 768, inner));
        Expect("the group", new Rect(287, 209, 450, 350), UIInventory.Group(1024, 768, inner));
        Expect("the crafting status of 1.6 s", "Crafting.. 1 s.", UIInventory.CraftingText(1.6f));
        object[][] ready = {new object[] {3, 1, "<color=red>Need 2</color>"}, new object[] {3, 3, "<color=lime>Ready</color>"},
                            new object[] {3, 7, "<color=lime>Ready</color>"}, new object[] {1, 0, "<color=red>Need 1</color>"}};
        foreach (object[] row in ready)
            Expect("needing " + row[0] + " with " + row[1], (string)row[2], UIInventory.ReadyText((int)row[0], (int)row[1]));

        ItemManager catalogue = GameRegistry.itemManager;
        ItemCrafterManager crafter = GameRegistry.itemCraftManager;
        ItemData wood = catalogue ? catalogue.GetItem(0) : null;
        ItemData planks = catalogue ? catalogue.GetItem(1) : null;
        if (!wood || !planks || !crafter)
        {
            Expect("the catalogue and the crafting manager", true, false);
            yield break;
        }
        var holder = new GameObject("Inventory Screen");
        CharacterInventory inventory = holder.AddComponent<CharacterInventory>();
        UIInventory screen = holder.AddComponent<UIInventory>();
        yield return null;
        Expect("the screen takes the inventory beside it", inventory, screen.inventory);
        Expect("the screen finds the crafting manager", crafter, screen.crafterManager);
        Expect("the screen takes the style manager's skin", GameRegistry.styleManager.GetSkin(0), screen.Skin);
        inventory.RemoveAllItem();
        inventory.AddItemByIndex(0, 3, -1);
        Expect("a slot of 3 units", wood.ItemName + " <color=lime>x 3</color>", UIInventory.ItemText(inventory.Items[0]));
        Expect("an ingredient", wood.ItemName + "  <color=silver>X 3</color>",
               UIInventory.IngredientText(new ItemNeeded {Item = wood, Num = 3}));

        ItemCrafter recipe = new ItemCrafter {ItemResult = planks, CraftTime = 30};
        recipe.ItemNeeds.Add(new ItemNeeded {Item = wood, Num = 4});
        screen.PressCraftTab();
        Expect("the Craft tab opens the recipes", UIInventory.RecipesPage, screen.Page);
        screen.ChooseRecipe(recipe);
        Expect("a recipe's Craft opens its detail", UIInventory.RecipePage, screen.Page);
        Expect("the chosen recipe is the manager's", recipe, crafter.ItemSelected);
        screen.PressCraft();
        Expect("Craft does nothing while an ingredient is missing", false, crafter.crafting);
        inventory.AddItemByIndex(0, 1, -1);
        screen.PressCraft();
        Expect("Craft starts once every ingredient is there", true, crafter.crafting);
        screen.Page = UIInventory.ItemsPage;
        screen.PressCraftTab();
        Expect("the Craft tab opens the detail while crafting", UIInventory.RecipePage, screen.Page);
        screen.CancelCrafting();
        Expect("Cancel stops the craft", false, crafter.crafting);
        Expect("Cancel clears the chosen recipe", null, crafter.ItemSelected);
        screen.crafterManager = null;
        screen.Page = UIInventory.ItemsPage;
        screen.PressCraftTab();
        Expect("without a crafting manager the Craft tab does nothing", UIInventory.ItemsPage, screen.Page);
        Object.Destroy(holder);

        yield return s_Driver.StartCoroutine(RunBadges());

        // The death-match panel and the spawner's flags.
        Expect("the team group on 1024 x 768", new Rect(112, 184, 800, 400), DeathMatchMod.Panel(1024, 768));
        Expect("the second team's left edge", 562f, DeathMatchMod.Panel(1024, 768).x + DeathMatchMod.TeamButton(1).x);
        PlayerManager players = GameRegistry.playerManager;
        Game.GameManager manager = GameRegistry.gameManager;
        if (!players || !manager)
            yield break;
        players.playingCharacter = null;
        var match = new GameObject("Death Match").AddComponent<DeathMatchMod>();
        Expect("a death-match level spawns by hand, offers no respawn and saves nothing", "True True False",
               players.ManualSpawn + " " + players.DisabledSpawn + " " + players.SavePlayer);
        MouseLock.MouseLocked = true;
        yield return null;
        Expect("no character playing frees the pointer", false, MouseLock.MouseLocked);
        Object.Destroy(match.gameObject);
        string level = manager.PlayingLevel;
        manager.CreateGame(level, false);
        Expect("a new game turns spawning, the respawn button and saving back on", "False False True",
               players.ManualSpawn + " " + players.DisabledSpawn + " " + players.SavePlayer);
        yield return null;
    }
}
