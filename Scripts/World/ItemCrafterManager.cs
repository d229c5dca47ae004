using System.Collections.Generic;
using VantuEngine;

// One ingredient of a recipe and how many units it takes.
[System.Serializable]
public class ItemNeeded
{
    public ItemData Item;
    public int Num;
}

// One crafting recipe.
[System.Serializable]
public class ItemCrafter
{
    public ItemData ItemResult;
    public int NumResult = 1;
    public List<ItemNeeded> ItemNeeds = new List<ItemNeeded>();
    public float CraftTime = 2;
}

// The crafting recipes and the one craft in progress: ingredients are tested
// at the start and every frame, and only taken when the time is up.
public class ItemCrafterManager : ScriptBehaviour
{
    public List<ItemCrafter> ItemCraftList = new List<ItemCrafter>();
    public ItemCrafter ItemSelected;
    CharacterInventory characterInventory;
    public bool crafting;
    float timeTemp;
    public float CraftingDuration;
    public float CraftingDurationNormalize;
    // Heard where the crafting character stands, as the craft starts.
    public AudioClip SoundCrafting;

    void Start()
    {
        crafting = false;
        CraftingDurationNormalize = 0;
    }

    public void CraftSelected(ItemCrafter item) { ItemSelected = item; }

    public bool Craft(CharacterInventory inventory)
    {
        if (ItemSelected == null || !inventory)
            return false;
        characterInventory = inventory;
        if (!CheckNeeds(ItemSelected, inventory))
            return false;
        crafting = true;
        timeTemp = Time.time;
        if (SoundCrafting)
            AudioSource.PlayClipAtPoint(SoundCrafting, inventory.transform.position, 1);
        return true;
    }

    // Each ingredient counts the first slot holding it, as removal takes from it.
    public bool CheckNeeds(ItemCrafter Crafter, CharacterInventory inventory)
    {
        if (Crafter == null || !inventory)
            return false;
        if (Crafter.ItemNeeds == null)
            return true;
        foreach (ItemNeeded need in Crafter.ItemNeeds)
            if (need != null && need.Item && inventory.GetItemNum(need.Item) < need.Num)
                return false;
        return true;
    }

    public void CancelCraft()
    {
        CraftingDurationNormalize = 0;
        crafting = false;
        ItemSelected = null;
    }

    void Stop(string message)
    {
        Debug.Log(message);
        CancelCraft();
    }

    void Update()
    {
        if (!crafting)
            return;
        if (ItemSelected != null && characterInventory)
        {
            CraftingDuration = timeTemp + ItemSelected.CraftTime - Time.time;
            CraftingDurationNormalize = CraftingDuration * (1 / ItemSelected.CraftTime);
            if (!CheckNeeds(ItemSelected, characterInventory))
                Stop("stop crafting");
            else if (Time.time >= timeTemp + ItemSelected.CraftTime)
                CraftComplete();
        }
        if (crafting && ItemSelected == null)
        {
            CraftingDurationNormalize = 0;
            crafting = false;
        }
    }

    // A result the inventory has no room for ends the craft as a stopped one:
    // taking the ingredients first would lose them.
    public void CraftComplete()
    {
        if (characterInventory && ItemSelected != null)
        {
            if (ItemSelected.ItemResult &&
                !characterInventory.AddItemTest(ItemSelected.ItemResult, ItemSelected.NumResult))
            {
                Stop("stop crafting");
                return;
            }
            if (ItemSelected.ItemNeeds != null)
                foreach (ItemNeeded need in ItemSelected.ItemNeeds)
                    if (need != null && need.Item)
                        characterInventory.RemoveItem(need.Item, need.Num);
            characterInventory.AddItemByItemData(ItemSelected.ItemResult, ItemSelected.NumResult, -1, -1);
        }
        Debug.Log("craft complete");
        CancelCraft();
    }
}
