using VantuEngine;
using VantuEngine.EventSystems;

// A shortcut bar slot that exchanges its number with a dropped slot's.
public class DropSwapShortcut : ScriptBehaviour, IDropHandler, IPointerEnterHandler, IPointerExitHandler
{
    GUIItemCollector guiItem;

    void Start() { guiItem = GetComponent<GUIItemCollector>(); }

    public void OnDrop(PointerEventData data)
    {
        PlayerManager players = GameRegistry.playerManager;
        CharacterSystem character = players ? players.playingCharacter : null;
        if (!character || !character.inventory)
            return;
        GUIItemCollector dragged = DropSwapItem.GetDropSprite(data);
        if (!dragged || !guiItem)
            return;
        character.inventory.SwapShortcut(guiItem.Item, dragged.Item);
    }

    public void OnPointerEnter(PointerEventData data) {}

    public void OnPointerExit(PointerEventData data) {}
}
