using VantuEngine;

// The handle of a door: using it asks the door to toggle.
public class DoorOpener : ObjectTrigger
{
    public DoorFrame Door;

    protected override void Start() {}

    public override void Pickup(CharacterSystem character)
    {
        if (Door)
            Door.Access(character);
        characterTemp = character;
    }
}
