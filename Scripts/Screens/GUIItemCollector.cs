using VantuEngine;
using VantuEngine.UI;

// The view of one inventory slot in a grid of kind "Inventory", "Stock" or
// "Shop", or on the shortcut bar: the item's picture, its count, and where
// the view has them its name and, in a shop, its price.
public class GUIItemCollector : ScriptBehaviour
{
    public ItemCollector Item;
    public Image Icon;
    public Text Num;
    public Text Name;
    public Text Price;
    public bool UpdateEnabled;
    public CharacterInventory currentInventory;
    public string Type = "";

    void Start() {}

    // Where the slot shown changes under the view (the shortcut bar), the
    // picture and count follow it; a view with a count text refreshes while
    // UpdateEnabled is false, one without it only while it is true.
    void FixedUpdate()
    {
        if (UpdateEnabled == (bool)Num)
            return;
        if (Item != null && Num && Icon)
        {
            Icon.enabled = true;
            Num.enabled = true;
            Num.text = Item.Num.ToString();
            Icon.sprite = Item.Item ? Item.Item.ImageSprite : null;
            ShowItem();
        }
        // A slot without an item (a shortcut no slot carries yet) shows no
        // picture rather than a blank one.
        if (Item == null || Item.Num <= 0 || !Item.Item)
        {
            if (Icon)
                Icon.enabled = false;
            if (Num)
                Num.enabled = false;
        }
    }

    public void SetItemCollector(ItemCollector item) { Item = item; }

    // The name and price texts of the item shown.
    public void ShowItem()
    {
        ItemData data = Item != null ? Item.Item : null;
        if (Name)
            Name.text = data ? data.ItemName : "";
        if (Price)
            Price.text = data && Type == "Shop" ? data.Price + (data.Price == 1 ? " coin" : " coins") : "";
    }
}
