using VantuEngine;
using VantuEngine.UI;

// The item's name and description, following the pointer while it rests on
// a slot.
public class TooltipDetails : TooltipInstance
{
    public Text Header;
    public Text Content;
    static TooltipDetails tooltip;

    public static TooltipDetails Instance
    {
        get {
            if (!tooltip)
                tooltip = (TooltipDetails)FindObjectOfType(typeof(TooltipDetails));
            return tooltip;
        }
    }

    protected override void Start()
    {
        base.Start();
        tooltip = this;
        HideTooltip();
    }

    public override void ShowTooltip(ItemCollector slot, Vector3 position)
    {
        if (slot == null || !slot.Item || MouseLock.MouseLocked)
            return;
        if (Header)
            Header.text = slot.Item.ItemName;
        if (Content)
            Content.text = slot.Item.Description;
        TooltipUsing actions = TooltipUsing.Instance;
        if (actions && actions.gameObject.activeSelf)
            hover = false;
        base.ShowTooltip(slot, position);
    }
}
