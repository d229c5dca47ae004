using System.Globalization;
using VantuEngine;
using VantuEngine.UI;

// The expanded recipe row: the crafting progress while this recipe is being
// crafted and the button that starts it while the ingredients are held.
public class GUICrafting : GUICraft
{
    public ValueBar Process;
    public Button CraftButton;

    protected override void Start()
    {
        base.Start();
        if (Process)
            Process.gameObject.SetActive(false);
        if (CraftButton)
            CraftButton.gameObject.SetActive(false);
    }

    // The seconds left, counted up to the next whole one: the text reaches
    // "0 SEC." as the bar fills, not a second before it (a two-second craft
    // would read "0 SEC." over a bar half full).
    public static string SecondsText(float duration)
    {
        return System.Math.Max(0, Mathf.CeilToInt(duration)).ToString(CultureInfo.InvariantCulture) + " SEC.";
    }

    protected override void Update()
    {
        ItemCrafterManager manager = GameRegistry.itemCraftManager;
        if (!manager)
            return;
        if (Process)
        {
            if (manager.crafting && manager.ItemSelected == Crafter)
            {
                Process.gameObject.SetActive(true);
                Process.ValueMax = 1;
                Process.Value = 1 - manager.CraftingDurationNormalize;
                Process.CustomText = SecondsText(manager.CraftingDuration);
            }
            else
            {
                Process.gameObject.SetActive(false);
            }
        }
        if (CraftButton)
        {
            if (manager.crafting)
            {
                CraftButton.gameObject.SetActive(false);
            }
            else
            {
                CharacterSystem character = PlayedCharacter();
                if (character)
                    CraftButton.gameObject.SetActive(manager.CheckNeeds(Crafter, character.inventory));
            }
        }
        ShowRecipe();
    }

    static CharacterSystem PlayedCharacter()
    {
        PlayerManager players = GameRegistry.playerManager;
        return players ? players.playingCharacter : null;
    }

    public void ConfirmCraft()
    {
        ItemCrafterManager manager = GameRegistry.itemCraftManager;
        CharacterSystem character = PlayedCharacter();
        if (!manager || !character)
            return;
        manager.CraftSelected(Crafter);
        manager.Craft(character.inventory);
    }

    public void CancelCraft()
    {
        ItemCrafterManager manager = GameRegistry.itemCraftManager;
        if (manager && manager.ItemSelected == Crafter)
            manager.CancelCraft();
        if (CrafterLoader)
            CrafterLoader.SelectCraft(Index, Crafter);
    }
}
