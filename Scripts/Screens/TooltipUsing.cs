using VantuEngine;

// The actions on a clicked slot: use, unequip and drop. A press and release
// anywhere that uses none of its buttons closes it.
public class TooltipUsing : TooltipInstance
{
    static TooltipUsing tooltip;
    bool interactive;
    bool onpress;

    public static TooltipUsing Instance
    {
        get {
            if (!tooltip)
                tooltip = (TooltipUsing)FindObjectOfType(typeof(TooltipUsing));
            return tooltip;
        }
    }

    protected override void Start()
    {
        base.Start();
        tooltip = this;
        interactive = false;
        HideTooltip();
    }

    public override void ShowTooltip(ItemCollector slot, Vector3 position)
    {
        onpress = false;
        base.ShowTooltip(slot, position);
    }

    public override void ShowTooltip(ItemCollector slot, Vector3 position, string kind)
    {
        onpress = false;
        base.ShowTooltip(slot, position, kind);
    }

    void LateUpdate()
    {
        if (Input.GetMouseButton(0) || Input.GetMouseButton(1))
        {
            onpress = true;
            return;
        }
        if (onpress || MouseLock.MouseLocked)
        {
            if (!interactive)
                HideTooltip();
            interactive = false;
            onpress = false;
        }
    }

    static CharacterInventory PlayedInventory()
    {
        PlayerManager players = GameRegistry.playerManager;
        CharacterSystem character = players ? players.playingCharacter : null;
        return character ? character.inventory : null;
    }

    public void Use()
    {
        interactive = true;
        CharacterInventory inventory = PlayedInventory();
        if (inventory && Item != null)
        {
            inventory.EquipItemByCollector(Item);
            HideTooltip();
        }
    }

    public void Unequip()
    {
        interactive = true;
        CharacterInventory inventory = PlayedInventory();
        if (inventory && Item != null)
            inventory.RemoveEquipItemByCollector(Item);
        HideTooltip();
    }

    public void Delete()
    {
        interactive = true;
        CharacterInventory inventory = PlayedInventory();
        if (inventory && Item != null)
            inventory.DropItemByCollector(Item, Item.Num);
        HideTooltip();
    }
}
