using VantuEngine;
using VantuEngine.EventSystems;

// A slot of the shortcut bar: shows the inventory slot carrying its number,
// takes a dropped slot onto its number and uses the slot on its key.
public class DropShortcut : ScriptBehaviour, IDropHandler, IPointerEnterHandler, IPointerExitHandler
{
    public int ShortcutIndex;
    public KeyCode Key = KeyCode.None;
    GUIItemCollector guiItem;

    void Start() { guiItem = GetComponent<GUIItemCollector>(); }

    static CharacterSystem PlayedCharacter()
    {
        PlayerManager players = GameRegistry.playerManager;
        return players ? players.playingCharacter : null;
    }

    void LateUpdate()
    {
        CharacterSystem character = PlayedCharacter();
        if (guiItem && character && character.inventory)
            guiItem.Item = character.inventory.GetItemByShortCutIndex(ShortcutIndex);
    }

    // The engine's keyboard, not the touch controls.
    void Update()
    {
        if (Input.GetKeyDown(Key))
            UseItem();
    }

    public void UseItem()
    {
        CharacterSystem character = PlayedCharacter();
        if (guiItem && guiItem.Item != null && character && character.inventory)
            character.inventory.EquipItemByCollector(guiItem.Item);
    }

    public static ItemCollector GetItemDrop(PointerEventData data)
    {
        GameObject dragged = data != null ? data.pointerDrag : null;
        if (!dragged)
            return null;
        DragItem drag = dragged.GetComponent<DragItem>();
        if (drag)
            return drag.GUIItem ? drag.GUIItem.Item : null;
        GUIItemCollector view = dragged.GetComponent<GUIItemCollector>();
        return view ? view.Item : null;
    }

    public void OnDrop(PointerEventData data)
    {
        CharacterSystem character = PlayedCharacter();
        if (!character || !character.inventory || !guiItem)
            return;
        ItemCollector dropped = GetItemDrop(data);
        if (dropped == null)
            return;
        character.inventory.SwapShortcut(dropped, guiItem.Item);
        dropped.Shortcut = ShortcutIndex;
        guiItem.Item = dropped;
    }

    public void OnPointerEnter(PointerEventData data) {}

    public void OnPointerExit(PointerEventData data) {}
}
