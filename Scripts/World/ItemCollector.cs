// One inventory slot, shared by reference between the slot list, the item
// panels and the held weapon.
public class ItemCollector
{
    public ItemData Item;
    public int Index;
    public int Num;
    public int NumTag = -1;
    public bool Active;
    public int Shortcut = -1;
    public int InventoryIndex;
}

// One item a character starts with.
[System.Serializable]
public class ItemDataPackage
{
    public ItemData item;
    public int Num = 1;
}
