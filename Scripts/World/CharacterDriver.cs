using VantuEngine;

// A character's side of a vehicle: the seat it occupies, the drive input
// handed on to that seat's vehicle, and the seat announcements between peers.
public class CharacterDriver : ScriptBehaviour
{
    public Seat DrivingSeat;
    public string LastSeat = "";
    public NetworkView networkViewer;
    public CharacterSystem character;

    void Start()
    {
        networkViewer = GetComponent<NetworkView>();
        character = GetComponent<CharacterSystem>();
    }

    public void Drive(Vector2 input, bool brake)
    {
        if (DrivingSeat && DrivingSeat.IsDriver && DrivingSeat.VehicleRoot)
            DrivingSeat.VehicleRoot.Drive(input, brake);
    }

    public void OutVehicle()
    {
        if (DrivingSeat)
            DrivingSeat.GetOut(this);
        DrivingSeat = null;
    }

    public void OnVehicle(string vehicleID, string seatID, bool isSit)
    {
        if (networkViewer && DamageManager.IsNetworked)
            networkViewer.RPC("onVehicle", RPCMode.Others, vehicleID, seatID, isSit);
    }

    [RPC]
    void onVehicle(string vehicleID, string seatID, bool isSit, NetworkMessageInfo info)
    {
        if (RemoteSender.FromOwner(networkViewer, info, "onVehicle"))
            ReceiveSeat(vehicleID, seatID, isSit);
    }

    // The first vehicle of the id is searched for the seat; an unknown
    // vehicle or seat takes no effect.
    public void ReceiveSeat(string vehicleID, string seatID, bool isSit)
    {
        if (!character)
            return;
        foreach (Object found in FindObjectsOfType(typeof(Vehicle)))
        {
            Vehicle vehicle = (Vehicle)found;
            if (vehicle.VehicleID != vehicleID)
                continue;
            foreach (Seat seat in vehicle.Seats)
            {
                if (seat && seat.SeatID == seatID)
                {
                    seat.OnSeat(this, isSit);
                    break;
                }
            }
            return;
        }
    }
}
