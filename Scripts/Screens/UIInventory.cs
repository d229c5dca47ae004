using System.Text;
using VantuEngine;

// The immediate-mode inventory and crafting screen on a player character,
// drawn while the inventory's Toggle is set: the item list with equip and
// drop buttons, the recipes, and the chosen recipe with its ingredients, the
// craft button and the crafting progress, in one centred box.
public class UIInventory : ScriptBehaviour
{
    public const int ItemsPage = 0, RecipesPage = 1, RecipePage = 2;

    public CharacterInventory inventory;
    public ItemCrafterManager crafterManager;
    public GUISkin Skin;
    int page;
    Vector2 scrollPosition;
    public Vector2 size = new Vector2(450, 300);

    public int Page { get { return page; } set { page = value; } }

    void Start()
    {
        page = ItemsPage;
        inventory = GetComponent<CharacterInventory>();
        crafterManager = (ItemCrafterManager)FindObjectOfType(typeof(ItemCrafterManager));
        StyleManager styles = (StyleManager)FindObjectOfType(typeof(StyleManager));
        if (!Skin && styles)
            Skin = styles.GetSkin(0);
    }

    void Update()
    {
    }

    // ---- Layout (W, H: the screen in pixels; sx, sy: the inner size) ----

    public static Rect ItemsTab(int W, int H, Vector2 size)
    {
        return new Rect(W / 2 - size.x * 0.5f - 10, H / 2 - size.y * 0.5f - 50, 100, 35);
    }

    public static Rect CraftTab(int W, int H, Vector2 size)
    {
        return new Rect(W / 2 - size.x * 0.5f + 95, H / 2 - size.y * 0.5f - 50, 100, 35);
    }

    public static Rect Frame(int W, int H, Vector2 size)
    {
        return new Rect(W / 2 - size.x * 0.5f - 10, H / 2 - size.y * 0.5f - 10, size.x + 20, size.y + 20);
    }

    public static Rect Group(int W, int H, Vector2 size)
    {
        return new Rect(W / 2 - size.x * 0.5f, H / 2 - size.y * 0.5f, size.x, size.y);
    }

    // ---- Texts ----

    public static string ItemText(ItemCollector slot)
    {
        return slot.Item.ItemName + " <color=lime>x " + Decimal(slot.Num) + "</color>";
    }

    public static string IngredientText(ItemNeeded need)
    {
        return need.Item.ItemName + "  <color=silver>X " + Decimal(need.Num) + "</color>";
    }

    public static string ReadyText(int num, int have)
    {
        return have < num ? "<color=red>Need " + Decimal(num - have) + "</color>" : "<color=lime>Ready</color>";
    }

    public static string CraftingText(float duration)
    {
        return "Crafting.. " + Decimal((int)Mathf.Floor(duration)) + " s.";
    }

    static string Decimal(int value)
    {
        var text = new StringBuilder();
        CharacterInventory.AppendInt(text, value);
        return text.ToString();
    }

    // ---- Actions ----

    public void PressCraftTab()
    {
        if (crafterManager)
            page = crafterManager.crafting ? RecipePage : RecipesPage;
    }

    public void ChooseRecipe(ItemCrafter recipe)
    {
        crafterManager.ItemSelected = recipe;
        page = RecipePage;
    }

    // Whether every ingredient of the chosen recipe is in the inventory.
    public bool IngredientsReady()
    {
        if (!crafterManager || crafterManager.ItemSelected == null || !inventory)
            return false;
        foreach (ItemNeeded need in crafterManager.ItemSelected.ItemNeeds)
            if (need != null && need.Item && inventory.GetItemNum(need.Item) < need.Num)
                return false;
        return true;
    }

    public void PressCraft()
    {
        if (IngredientsReady())
            crafterManager.Craft(inventory);
    }

    public void CancelCrafting()
    {
        crafterManager.CraftingDurationNormalize = 0;
        crafterManager.crafting = false;
        crafterManager.ItemSelected = null;
    }

    public void Drop(ItemCollector slot)
    {
        Debug.Log(slot + "  " + slot.Item);
        inventory.DropItemByCollector(slot, slot.Item.Quantity);
    }

    // ---- Drawing ----

    void OnGUI()
    {
        size = new Vector2(450, 350);
        if (Skin)
            GUI.skin = Skin;
        if (Network.isServer || Network.isClient)
        {
            if (!CharacterSystem.IsPlayedHere(this))
                return;
        }
        if (!inventory || !inventory.Toggle)
            return;
        int W = Screen.width, H = Screen.height;
        GUIStyle label = GUI.skin.label;
        label.alignment = TextAnchor.MiddleLeft;
        label.fontSize = 35;
        if (GUI.Button(ItemsTab(W, H, size), "Items"))
            page = ItemsPage;
        if (GUI.Button(CraftTab(W, H, size), "Craft"))
            PressCraftTab();
        GUI.Box(Frame(W, H, size), "");
        GUI.BeginGroup(Group(W, H, size));
        label.fontSize = 19;
        switch (page)
        {
            case ItemsPage: DrawItems(); break;
            case RecipesPage: DrawRecipes(); break;
            case RecipePage: DrawRecipe(); break;
        }
        GUI.EndGroup();
    }

    void DrawItems()
    {
        int rows = 0;
        foreach (ItemCollector slot in inventory.Items)
            if (slot.Index != -1 && slot.Num >= 1)
                ++rows;
        scrollPosition = GUI.BeginScrollView(new Rect(0, 0, size.x, size.y), scrollPosition,
                                             new Rect(0, 0, size.x - 20, 35 * rows));
        // Rows keep the slot's list position, shown or not.
        for (int k = 0; k < inventory.Items.Count; ++k)
        {
            ItemCollector slot = inventory.Items[k];
            if (slot.Index == -1 || slot.Num < 1 || !slot.Item)
                continue;
            float top = 35 * k;
            GUI.Label(new Rect(20, top, 200, 30), ItemText(slot));
            if (GUI.Button(new Rect(340, top, 50, 30), "Use"))
                inventory.EquipItemByCollector(slot);
            if (GUI.Button(new Rect(400, top, 30, 30), "X"))
            {
                Drop(slot);
                break;
            }
        }
        GUI.EndScrollView();
    }

    void DrawRecipes()
    {
        if (!crafterManager)
            return;
        scrollPosition = GUI.BeginScrollView(new Rect(0, 0, size.x, size.y), scrollPosition,
                                             new Rect(0, 0, size.x - 20, 35 * crafterManager.ItemCraftList.Count));
        for (int k = 0; k < crafterManager.ItemCraftList.Count; ++k)
        {
            ItemCrafter recipe = crafterManager.ItemCraftList[k];
            if (recipe == null || !recipe.ItemResult)
                continue;
            float top = 35 * k;
            GUI.Label(new Rect(20, top, 200, 30), recipe.ItemResult.ItemName);
            if (GUI.Button(new Rect(340, top, 100, 30), "Craft"))
                ChooseRecipe(recipe);
        }
        GUI.EndScrollView();
    }

    void DrawRecipe()
    {
        if (!crafterManager || crafterManager.ItemSelected == null)
            return;
        ItemCrafter recipe = crafterManager.ItemSelected;
        GUIStyle label = GUI.skin.label;
        scrollPosition = GUI.BeginScrollView(new Rect(0, 0, size.x, size.y - 60), scrollPosition,
                                             new Rect(0, 0, size.x - 20, 35 * recipe.ItemNeeds.Count));
        for (int k = 0; k < recipe.ItemNeeds.Count; ++k)
        {
            ItemNeeded need = recipe.ItemNeeds[k];
            if (need == null || !need.Item)
                continue;
            float top = 35 * k;
            int have = inventory.GetItemNum(need.Item);
            label.alignment = TextAnchor.MiddleLeft;
            GUI.Label(new Rect(20, top, 200, 30), IngredientText(need));
            label.alignment = TextAnchor.MiddleRight;
            GUI.Label(new Rect(340, top, 100, 30), ReadyText(need.Num, have));
        }
        GUI.EndScrollView();
        if (crafterManager.crafting)
        {
            label.alignment = TextAnchor.MiddleLeft;
            GUI.Label(new Rect(10, size.y - 50, size.x - 110, 40), CraftingText(crafterManager.CraftingDuration));
            if (GUI.Button(new Rect(size.x - 110, size.y - 50, 100, 40), "Cancel"))
                CancelCrafting();
        }
        else if (GUI.Button(new Rect(10, size.y - 50, size.x - 20, 40), "Craft"))
        {
            PressCraft();
        }
    }
}
