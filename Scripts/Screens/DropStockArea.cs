using VantuEngine;
using VantuEngine.EventSystems;

// The grid area of one side of the trade panel: a slot dropped here from the
// other side is stored, taken, sold or bought once the trade tooltip has the
// quantity.
public class DropStockArea : ScriptBehaviour, IDropHandler, IPointerEnterHandler, IPointerExitHandler
{
    public CharacterInventory inventory;
    public GUIItemLoader loader;
    public bool IsMine;
    public string Type = "";
    public ItemData Currency;
    GUIItemCollector itemDrop;

    void Start() {}

    public void OnPointerEnter(PointerEventData data) {}

    public void OnPointerExit(PointerEventData data) {}

    public static GUIItemCollector GetDropSprite(PointerEventData data) { return DropSwapItem.GetDropSprite(data); }

    public void OnDrop(PointerEventData data)
    {
        itemDrop = GetDropSprite(data);
        if (!loader || !itemDrop)
            return;
        inventory = loader.currentInventory;
        if (inventory == itemDrop.currentInventory)
            return;
        TooltipTrade trade = TooltipTrade.Instance;
        if (trade)
            trade.StartTrade(itemDrop.Item, this);
    }

    static bool Online
    {
        get {
            return Network.isServer || Network.isClient;
        }
    }

    // Prices are multiplied in 64 bits: a product beyond the 32-bit range
    // refuses the trade rather than wrapping to a negative price.
    static bool Amount(int count, int price, out int amount)
    {
        long product = (long)count * price;
        amount = 0;
        if (product > int.MaxValue || product < int.MinValue)
        {
            Debug.Log("Price out of range");
            return false;
        }
        amount = (int)product;
        return true;
    }

    public void Trade(int number)
    {
        if (!loader || !itemDrop || itemDrop.Item == null || !inventory || inventory == itemDrop.currentInventory)
            return;
        ItemCollector slot = itemDrop.Item;
        CharacterInventory from = itemDrop.currentInventory;
        if (number < 1)
            number = 1;
        int moved = Mathf.Min(slot.Num, number);
        bool giving = from && from.character && from.character.IsMine;
        string kind = giving ? Type : itemDrop.Type;
        if (giving && kind == "Shop")
            Sell(slot, from, moved);
        else if (giving && kind == "Stock")
            Store(slot, from, moved);
        else if (!giving && kind == "Shop")
            Buy(slot, number);
        else if (!giving && kind == "Stock")
            Take(slot, from, moved);
    }

    void Sell(ItemCollector slot, CharacterInventory from, int moved)
    {
        Debug.Log("Sell to shop");
        int earned = 0;
        if (Currency && !Amount(moved, slot.Item ? slot.Item.Price : 0, out earned))
            return;
        if (!Online)
        {
            if (from)
                from.RemoveItemByCollector(slot, moved);
            if (Currency)
                from.AddItemByItemData(Currency, earned, -1, -1);
            return;
        }
        if (Currency)
            from.AddItemByItemData(Currency, earned, -1, -1);
        inventory.AddItemByCollectorSync(slot, moved, -1);
        from.RemoveItemByCollectorSync(slot, moved);
    }

    void Store(ItemCollector slot, CharacterInventory from, int moved)
    {
        Debug.Log("Move to Stock");
        if (!Online)
        {
            if (!inventory.AddItemByCollector(slot, moved, -1))
            {
                Debug.Log("Stock is full");
                return;
            }
            if (from)
                from.RemoveItemByCollector(slot, moved);
            return;
        }
        if (!inventory.AddItemTest(slot, moved))
        {
            Debug.Log("Stock is full");
            return;
        }
        inventory.AddItemByCollectorSync(slot, moved, -1);
        if (from)
            from.RemoveItemByCollectorSync(slot, moved);
    }

    void Buy(ItemCollector slot, int number)
    {
        Debug.Log("Buy to my inventory");
        if (!inventory.AddItemTest(slot, number))
        {
            Debug.Log("Inventory is full");
            return;
        }
        int price = slot.Item ? slot.Item.Price : 0;
        int cost;
        if (!Amount(number, price, out cost))
            return;
        if (Currency && inventory.CheckItem(Currency, cost))
            inventory.RemoveItem(Currency, cost);
        else if (price > 0)
            return;
        if (!Online)
            inventory.AddItemByCollector(slot, number, -1);
        else
            inventory.AddItemByCollectorSync(slot, number, -1);
    }

    void Take(ItemCollector slot, CharacterInventory from, int moved)
    {
        Debug.Log("Move to my inventory.");
        if (!Online)
        {
            if (!inventory.AddItemByCollector(slot, moved, -1))
            {
                Debug.Log("Inventory Is full");
                return;
            }
            if (from)
                from.RemoveItemByCollector(slot, moved);
            return;
        }
        if (!inventory.AddItemTest(slot, moved))
        {
            Debug.Log("Inventory is full");
            return;
        }
        inventory.AddItemByCollectorSync(slot, moved, -1);
        if (from)
            from.RemoveItemByCollectorSync(slot, moved);
    }
}
