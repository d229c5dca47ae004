using System.Collections;
using VantuEngine;
using VantuEngine.EventSystems;

// A floating panel about one inventory slot, placed at a point and shown;
// its inner page is switched by a kind name through its own panel manager.
public class TooltipInstance : ScriptBehaviour
{
    protected PanelsManager panelsManager;
    protected ItemCollector Item;
    public bool hover;

    // The distance below the pointer at which the tooltips sit.
    public const float BelowPointer = 18;

    public ItemCollector Slot
    {
        get {
            return Item;
        }
    }

    protected virtual void Awake() { panelsManager = GetComponent<PanelsManager>(); }

    protected virtual void Start() { panelsManager = GetComponent<PanelsManager>(); }

    protected virtual void Update()
    {
        if (MouseLock.MouseLocked)
            HideTooltip();
    }

    public void HideTooltip() { gameObject.SetActive(false); }

    protected void Place(ItemCollector slot, Vector3 position)
    {
        Item = slot;
        transform.position = position;
        gameObject.SetActive(true);
    }

    public virtual IEnumerator OnHover(PointerEventData eventData, ItemCollector slot)
    {
        while (true)
        {
            if (!hover || MouseLock.MouseLocked)
            {
                HideTooltip();
                yield break;
            }
            Vector2 pointer = eventData.position;
            ShowTooltip(slot, new Vector3(pointer.x, pointer.y - BelowPointer, 0));
            yield return new WaitForEndOfFrame();
        }
    }

    public virtual void ShowTooltip(ItemCollector slot, Vector3 position)
    {
        if (slot == null || MouseLock.MouseLocked)
            return;
        Place(slot, position);
    }

    public virtual void ShowTooltip(ItemCollector slot, Vector3 position, string kind)
    {
        if (slot == null)
            return;
        if (panelsManager)
        {
            panelsManager.DisableAllPanels();
            panelsManager.OpenPanelByName(kind);
        }
        Place(slot, position);
    }
}
