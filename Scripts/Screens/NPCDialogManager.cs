using VantuEngine;

// The trader dialog: the trader's stock shown on the HUD's stock panel.
public class NPCDialogManager : ScriptBehaviour
{
    public GUIPlayerItemLoader PlayerItemLoader;
    public GUIStockItemLoader SecondItemLoader;
    public CharacterHUDCanvas HUD;

    void Start()
    {
        HUD = (CharacterHUDCanvas)FindObjectOfType(typeof(CharacterHUDCanvas));
        if (HUD)
            HUD.OpenPanelByName("InventoryStock");
    }

    public void OpenStock(ItemStocker stock)
    {
        if (SecondItemLoader && stock)
        {
            SecondItemLoader.currentInventory = stock.inventory;
            SecondItemLoader.Type = "Stock";
            SecondItemLoader.UpdateGUIInventory();
        }
        if (HUD)
            HUD.OpenPanelByName("InventoryStock");
    }

    public void CloseStock()
    {
        if (HUD)
            HUD.ClosePanelByName("InventoryStock");
    }
}
