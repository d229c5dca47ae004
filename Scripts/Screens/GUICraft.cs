using VantuEngine;
using VantuEngine.UI;

// One recipe row: the result's picture and name; its button expands or
// collapses the row.
public class GUICraft : ScriptBehaviour
{
    public Text Name;
    public Image Icon;
    public ItemCrafter Crafter;
    public int Index;
    public GUICraftListLoader CrafterLoader;

    protected virtual void Start()
    {
        if (Icon)
            Icon.enabled = false;
        if (Name)
            Name.enabled = false;
    }

    protected virtual void Update() { ShowRecipe(); }

    protected void ShowRecipe()
    {
        if (Crafter == null || !Crafter.ItemResult)
            return;
        if (Icon && Crafter.ItemResult.ImageSprite)
        {
            Icon.sprite = Crafter.ItemResult.ImageSprite;
            Icon.enabled = true;
        }
        if (Name)
        {
            Name.text = Crafter.ItemResult.ItemName;
            Name.enabled = true;
        }
    }

    public void Craft()
    {
        if (CrafterLoader)
            CrafterLoader.SelectCraft(Index, Crafter);
    }
}
