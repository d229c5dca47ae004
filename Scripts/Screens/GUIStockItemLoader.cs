using VantuEngine;

// The grid of the other side of a trade: a storage box or a trader, as
// handed to it.
public class GUIStockItemLoader : GUIItemLoader
{
    public DropStockArea dropArea;

    void Start() { dropArea = GetComponent<DropStockArea>(); }

    protected override void Update()
    {
        if (currentInventory)
            UpdateFunction();
    }

    public void OpenInventory(CharacterInventory inventory, string type)
    {
        currentInventory = inventory;
        Type = type;
        UpdateGUIInventory();
    }
}
