using VantuEngine;

// The grid of the played character's own inventory.
public class GUIPlayerItemLoader : GUIItemLoader
{
    public DropStockArea dropArea;

    void Start() { dropArea = GetComponent<DropStockArea>(); }

    protected override void Update()
    {
        PlayerManager players = GameRegistry.playerManager;
        CharacterSystem character = players ? players.playingCharacter : null;
        if (character)
            currentInventory = character.inventory;
        UpdateFunction();
    }
}
