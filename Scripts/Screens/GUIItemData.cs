using VantuEngine;
using VantuEngine.UI;

// The view of one item definition: its picture, name and count.
public class GUIItemData : ScriptBehaviour
{
    public Image Icon;
    public Text Name;
    public Text Num;
    public ItemData Item;

    void Start()
    {
        if (Icon)
            Icon.enabled = false;
        if (Name)
            Name.enabled = false;
        if (Num)
            Num.enabled = false;
    }

    protected void ShowItem()
    {
        if (Icon)
        {
            Icon.enabled = true;
            Icon.sprite = Item.ImageSprite;
        }
        if (Name)
        {
            Name.enabled = true;
            Name.text = Item.ItemName;
        }
    }

    protected virtual void Update()
    {
        if (!Item)
            return;
        ShowItem();
        if (Num)
            Num.enabled = true;
    }
}
