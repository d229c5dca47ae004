using VantuEngine;

// A character's place at a vehicle's steering wheel; so far only what the
// first-person input hands it: the drive input, kept for the seat's
// vehicle, and leaving the seat.
public class CharacterDriver : ScriptBehaviour
{
    public Seat DrivingSeat;
    public Vector2 DriveInput;
    public bool DriveBrake;

    public void Drive(Vector2 input, bool brake)
    {
        DriveInput = input;
        DriveBrake = brake;
    }

    public void OutVehicle()
    {
        if (DrivingSeat && DrivingSeat.passenger == this)
            DrivingSeat.passenger = null;
        DrivingSeat = null;
    }
}
