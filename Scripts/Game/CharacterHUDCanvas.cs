using VantuEngine;

// The in-game canvas HUD of the local character; so far the trade panel's
// state: the other side's inventory and kind, opened as a toggle.
public class CharacterHUDCanvas : ScriptBehaviour
{
    public CharacterInventory SecondInventory;
    public string SecondType = "";
    public bool TradeOpen;

    public void OpenSecondInventory(CharacterInventory inventory, string type)
    {
        if (TradeOpen)
        {
            CloseSecondInventory();
            return;
        }
        SecondType = type;
        SecondInventory = inventory;
        TradeOpen = true;
    }

    public void CloseSecondInventory() { TradeOpen = false; }
}
