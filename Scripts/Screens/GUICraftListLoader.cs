using VantuEngine;

// The recipe list: one row per recipe of the crafting manager, the selected
// one expanded with its ingredient rows below it.
public class GUICraftListLoader : ScriptBehaviour
{
    public RectTransform Canvas;
    public RectTransform GUICraftPrefab;
    public RectTransform GUICraftingPrefab;
    public RectTransform GUICraftNeed;
    int indexSelected = -1;

    public int IndexSelected
    {
        get {
            return indexSelected;
        }
    }

    void Start() { SetupCrafterList(); }

    void OnEnable() { SetupCrafterList(); }

    void Update() {}

    public void SetupCrafterList()
    {
        ItemCrafterManager manager = GameRegistry.itemCraftManager;
        if (!manager || !Canvas || !GUICraftPrefab)
            return;
        Clear();
        float y = 0;
        for (int i = 0; i < manager.ItemCraftList.Count; ++i)
        {
            ItemCrafter recipe = manager.ItemCraftList[i];
            RectTransform prefab = i == indexSelected ? GUICraftingPrefab : GUICraftPrefab;
            if (!prefab)
                continue;
            var made = (GameObject)Instantiate(prefab.gameObject, Vector3.zero, Quaternion.identity);
            GUICraft row = made.GetComponent<GUICraft>();
            if (row)
            {
                row.Crafter = recipe;
                row.CrafterLoader = this;
                row.Index = i;
            }
            RectTransform place = made.GetComponent<RectTransform>();
            float height = place ? place.sizeDelta.y : 0;
            float needs = 0;
            if (i == indexSelected)
                needs = DrawNeeds(recipe, y + height);
            made.transform.SetParent(Canvas, true);
            if (place)
            {
                place.anchoredPosition = new Vector2(5, -y);
                place.localScale = prefab.localScale;
            }
            y += needs + height;
        }
        Canvas.sizeDelta = new Vector2(Canvas.sizeDelta.x, y);
    }

    public void SelectCraft(int index, ItemCrafter crafter)
    {
        indexSelected = indexSelected == index ? -1 : index;
        SetupCrafterList();
    }

    public float DrawNeeds(ItemCrafter crafter, float offset)
    {
        float total = 0;
        if (crafter == null || crafter.ItemNeeds == null || !GUICraftNeed)
            return total;
        PlayerManager players = GameRegistry.playerManager;
        CharacterSystem character = players ? players.playingCharacter : null;
        for (int i = 0; i < crafter.ItemNeeds.Count; ++i)
        {
            ItemNeeded need = crafter.ItemNeeds[i];
            var made = (GameObject)Instantiate(GUICraftNeed.gameObject, Vector3.zero, Quaternion.identity);
            made.transform.SetParent(Canvas, true);
            GUIItemDataNeed row = made.GetComponent<GUIItemDataNeed>();
            if (row && need != null)
            {
                row.Item = need.Item;
                row.Need = need.Num;
                if (character)
                    row.Inventory = character.inventory;
            }
            RectTransform place = made.GetComponent<RectTransform>();
            if (!place)
                continue;
            float height = place.sizeDelta.y;
            place.anchoredPosition = new Vector2(5, -(i * height + offset));
            place.localScale = GUICraftNeed.localScale;
            total += height;
        }
        return total;
    }

    public void Clear()
    {
        if (!Canvas)
            return;
        for (int i = Canvas.childCount - 1; i >= 0; --i)
            Destroy(Canvas.GetChild(i).gameObject);
    }
}
