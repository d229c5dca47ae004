using VantuEngine;

// A trader: used by the local player's character, it shows its goods on the
// HUD's trade panel as a shop, whose area then sells what is dropped on it;
// walking away closes the panel and gives the area back to storage boxes.
public class TraderShop : ObjectTrigger
{
    public CharacterInventory inventory;

    protected override void Start()
    {
        if (!inventory)
            inventory = GetComponent<CharacterInventory>();
    }

    static DropStockArea TradeArea(CharacterHUDCanvas hud)
    {
        return hud.SecondItemLoader ? hud.SecondItemLoader.GetComponent<DropStockArea>() : null;
    }

    public override void Pickup(CharacterSystem character)
    {
        CharacterHUDCanvas hud = GameRegistry.Hud;
        if (character && character.IsMine && hud && inventory)
        {
            DropStockArea area = TradeArea(hud);
            if (area)
                area.Type = "Shop";
            hud.OpenSecondInventory(inventory, "Shop");
        }
        characterTemp = character;
    }

    public override void OnExit()
    {
        CharacterHUDCanvas hud = GameRegistry.Hud;
        if (hud)
        {
            DropStockArea area = TradeArea(hud);
            if (area)
                area.Type = "Stock";
            hud.CloseSecondInventory();
        }
        base.OnExit();
    }
}
