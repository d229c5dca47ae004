using VantuEngine;

// Drops a dying character's items; so far only the call its death makes.
public class CharacterItemDroper : ScriptBehaviour
{
    public int Drops;

    public void DropItem()
    {
        ++Drops;
    }
}
