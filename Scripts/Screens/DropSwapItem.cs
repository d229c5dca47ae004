using VantuEngine;
using VantuEngine.EventSystems;

// A slot of an item grid that takes a dropped slot: the two exchange their
// contents, within one inventory or across two.
public class DropSwapItem : ScriptBehaviour, IDropHandler, IPointerEnterHandler, IPointerExitHandler
{
    public GUIItemCollector GUIItem;

    void Start()
    {
        if (!GUIItem)
            GUIItem = GetComponent<GUIItemCollector>();
    }

    public static GUIItemCollector GetDropSprite(PointerEventData data)
    {
        GameObject dragged = data != null ? data.pointerDrag : null;
        return dragged ? dragged.GetComponent<GUIItemCollector>() : null;
    }

    static bool Mine(CharacterInventory inventory) { return inventory.character && inventory.character.IsMine; }

    public void OnDrop(PointerEventData data)
    {
        GUIItemCollector target = GUIItem;
        if (!target || target.Item == null || !target.currentInventory)
            return;
        GUIItemCollector source = GetDropSprite(data);
        if (!source || source.Item == null)
            return;
        CharacterInventory into = target.currentInventory;
        var spare = new ItemCollector();
        into.CopyCollector(spare, target.Item);
        if (target.Type != "Stock" && target.Type != "Inventory")
            return;
        if (source.Type == "Shop")
            return;
        if (!Network.isServer && !Network.isClient)
        {
            into.SwapCollector(target.Item, source.Item);
            return;
        }
        CharacterInventory from = source.currentInventory;
        if (!from)
            return;
        if (from != into)
        {
            if (Mine(into))
            {
                into.PutCollector(source.Item, target.Item.InventoryIndex);
                from.PutCollectorSync(spare, source.Item.InventoryIndex);
            }
            else
            {
                into.PutCollectorSync(source.Item, target.Item.InventoryIndex);
                from.PutCollector(spare, source.Item.InventoryIndex);
            }
            return;
        }
        if (Mine(into))
        {
            into.SwapCollector(target.Item, source.Item);
        }
        else
        {
            into.PutCollectorSync(source.Item, target.Item.InventoryIndex);
            into.PutCollectorSync(spare, source.Item.InventoryIndex);
        }
    }

    public void OnPointerEnter(PointerEventData data) {}

    public void OnPointerExit(PointerEventData data) {}
}
