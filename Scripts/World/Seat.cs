using VantuEngine;

// One seat of a vehicle and the character sitting in it.
public class Seat : ScriptBehaviour
{
    public CharacterDriver passenger;
}
