using VantuEngine;
using VantuEngine.EventSystems;

// On every slot view: the details while the pointer rests on the slot, the
// actions on a click.
public class TooltipTrigger : ScriptBehaviour,
                              IPointerEnterHandler,
                              IPointerExitHandler,
                              ISelectHandler,
                              IDeselectHandler,
                              IPointerClickHandler
{
    public ItemCollector Item;
    public string Type = "inventory";
    Vector3 pointerPosition;

    void Start() {}

    void RefreshItem()
    {
        GUIItemCollector view = GetComponent<GUIItemCollector>();
        if (view)
            Item = view.Item;
    }

    public void OnPointerEnter(PointerEventData eventData)
    {
        RefreshItem();
        TooltipDetails details = TooltipDetails.Instance;
        if (!details)
            return;
        details.hover = true;
        StartCoroutine(details.OnHover(eventData, Item));
    }

    public void OnPointerExit(PointerEventData eventData)
    {
        TooltipDetails details = TooltipDetails.Instance;
        if (details)
            details.hover = false;
    }

    public void OnSelect(BaseEventData eventData) {}

    public void OnDeselect(BaseEventData eventData) {}

    public void OnPointerClick(PointerEventData eventData)
    {
        pointerPosition = new Vector3(eventData.position.x, eventData.position.y - TooltipInstance.BelowPointer, 0);
        Select(pointerPosition);
    }

    public void Select(Vector3 position)
    {
        RefreshItem();
        TooltipUsing actions = TooltipUsing.Instance;
        if (Item != null && actions)
            actions.ShowTooltip(Item, position, Type);
        TooltipDetails details = TooltipDetails.Instance;
        if (details)
            details.HideTooltip();
    }
}
