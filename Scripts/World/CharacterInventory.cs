using VantuEngine;

// A character's inventory; so far only what a character's attacks call.
public class CharacterInventory : ScriptBehaviour
{
    // Times a remote copy was asked to show its equipped item's action.
    public int EquipmentActions;
    // The first-person item the character holds, none when empty-handed.
    public FPSItemEquipment FPSEquipment;

    public void EquipmentOnAction()
    {
        ++EquipmentActions;
    }
}
