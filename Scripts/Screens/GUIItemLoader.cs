using VantuEngine;
using VantuEngine.UI;

// Builds one inventory grid: a slot view per shown slot under the grid's
// content, rows of Size from the top left. Rebuilt on enable, when the
// inventory's change counter moves, and when an inventory is handed over.
public class GUIItemLoader : ScriptBehaviour
{
    public RectTransform Canvas;
    public RectTransform Item;
    public int Size = 5;
    public float Spacing = 3.0f;
    public string Type = "";
    public CharacterInventory currentInventory;
    int updateTmp;
    int numRaw;
    int numItem;

    void Awake() {}

    void Start() {}

    protected virtual void OnEnable() { UpdateGUIInventory(); }

    protected virtual void Update() { UpdateFunction(); }

    public void UpdateFunction()
    {
        if (currentInventory && currentInventory.UpdateCount != updateTmp)
        {
            updateTmp = currentInventory.UpdateCount;
            UpdateGUIInventory();
        }
    }

    // The grid's height is written once after the slots are placed, to the
    // value the last placed slot gives it.
    public void UpdateGUIInventory()
    {
        if (!currentInventory)
            return;
        Clear();
        bool placed = false;
        foreach (ItemCollector slot in currentInventory.Items)
        {
            if (slot.Num <= 0 || !slot.Item || slot.Index < 0)
                continue;
            placed |= PlaceSlot(slot);
        }
        if (placed)
            SetHeight();
    }

    public void Clear()
    {
        if (!Canvas)
            return;
        numRaw = 0;
        numItem = 0;
        for (int i = Canvas.childCount - 1; i >= 0; --i)
            Destroy(Canvas.GetChild(i).gameObject);
    }

    public void AddItemToRaw(ItemCollector slot)
    {
        if (PlaceSlot(slot))
            SetHeight();
    }

    void SetHeight()
    {
        Canvas.sizeDelta = new Vector2(Canvas.sizeDelta.x, (Item.sizeDelta.y + Spacing) * (numRaw + 1));
    }

    bool PlaceSlot(ItemCollector slot)
    {
        if (!Item || !Canvas)
            return false;
        var made = (GameObject)Instantiate(Item.gameObject, Vector3.zero, Quaternion.identity);
        GUIItemCollector view = made.GetComponent<GUIItemCollector>();
        if (view)
        {
            view.Item = slot;
            view.currentInventory = currentInventory;
            view.Type = Type;
            if (view.Icon && slot.Item && slot.Item.ImageSprite)
                view.Icon.sprite = slot.Item.ImageSprite;
            if (view.Num)
                view.Num.text = slot.Num.ToString();
            view.ShowItem();
        }
        Transform placed = made.transform;
        placed.SetParent(Canvas, true);
        RectTransform place = placed as RectTransform;
        if (place)
        {
            Vector2 size = place.sizeDelta;
            place.anchoredPosition =
                new Vector2(Spacing + (size.x + Spacing) * numItem, -(Spacing + (size.y + Spacing) * numRaw));
            place.localScale = Item.localScale;
        }
        numItem += 1;
        if (numItem >= Size)
        {
            numItem = 0;
            numRaw += 1;
        }
        return true;
    }
}
