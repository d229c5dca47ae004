using VantuEngine;

// One ingredient row of a recipe: the count needed, in the ready colour
// when the inventory holds enough.
public class GUIItemDataNeed : GUIItemData
{
    public Color Ready = new Color(0, 1, 0, 1);
    public Color NotReady = new Color(1, 0, 0, 1);
    public CharacterInventory Inventory;
    public int Need;

    protected override void Update()
    {
        if (!Item)
            return;
        ShowItem();
        if (!Num)
            return;
        Num.enabled = true;
        if (!Inventory)
            return;
        if (Inventory.CheckItem(Item, Need))
        {
            Num.text = "X " + Need + " Ready";
            Num.color = Ready;
        }
        else
        {
            Num.text = "X " + Need;
            Num.color = NotReady;
        }
    }
}
