using VantuEngine;

// A drivable, damageable object with seats. The host simulates it and
// streams its identity and transform every frame; clients follow.
public class Vehicle : DamageManager
{
    public Seat[] Seats = new Seat[0];
    public string VehicleName = "";
    public string VehicleID = "";
    public bool incontrol;
    public bool ShowInfo;

    protected virtual void Awake()
    {
        networkViewer = GetComponent<NetworkView>();
        if (Network.isServer)
            VehicleID = "V_" + transform.GetInstanceID();
        DontDestroyOnLoad(gameObject);
        if (Seats == null || Seats.Length == 0)
            Seats = GetComponentsInChildren<Seat>();
    }

    protected override void Start() {}

    protected override void Update()
    {
        UpdateFunction();
        UpdateDriver();
    }

    void FixedUpdate() { ShowInfo = false; }

    public virtual void Drive(Vector2 input, bool brake) {}

    public void UpdateFunction()
    {
        UpdateTransform();
        DamageUpdate();
        if (Network.isServer && networkViewer)
            networkViewer.RPC("UpdateVehicle", RPCMode.Others, VehicleID);
    }

    public void UpdateDriver()
    {
        foreach (Seat seat in Seats)
            if (seat && seat.IsDriver && seat.passenger)
                return;
        incontrol = false;
    }

    public void UpdateTransform()
    {
        if (Network.isServer && networkViewer)
            networkViewer.RPC("UpdateTransform", RPCMode.Others, transform.position, transform.rotation);
    }

    [RPC]
    void UpdateVehicle(string id, NetworkMessageInfo info)
    {
        if (RemoteSender.FromServer(info, "UpdateVehicle"))
            VehicleID = id;
    }

    [RPC]
    void UpdateTransform(Vector3 position, Quaternion rotation, NetworkMessageInfo info)
    {
        if (!RemoteSender.FromServer(info, "UpdateTransform"))
            return;
        if (!RemoteSender.IsFinite(position) || !RemoteSender.IsFinite(rotation))
            return;
        transform.position = Vector3.Lerp(transform.position, position, 0.5f);
        transform.rotation = Quaternion.Lerp(transform.rotation, rotation, 0.5f);
    }

    public void GetInfo() { ShowInfo = true; }

    public string PromptText() { return "Enter\n" + VehicleName; }

    void OnGUI()
    {
        Camera camera = Camera.main;
        if (!ShowInfo || !camera)
            return;
        Vector3 screen = camera.WorldToScreenPoint(transform.position);
        GUI.skin.label.alignment = TextAnchor.MiddleCenter;
        GUI.Label(new Rect(screen.x, Screen.height - screen.y, 200, 60), PromptText());
    }

    // Only the peer that owns the character seats it.
    public void Pickup(CharacterSystem character)
    {
        if (!character)
            return;
        if (IsNetworked && !character.IsMine)
            return;
        CharacterDriver driver = character.GetComponent<CharacterDriver>();
        if (!driver)
            return;
        foreach (Seat seat in Seats)
        {
            if (seat && !seat.passenger)
            {
                Debug.Log("Pick up " + character.gameObject.name);
                seat.GetIn(driver);
                return;
            }
        }
    }

    public void UpdateSeat(CharacterDriver driver, Seat seat, bool sit)
    {
        if (driver && seat)
            driver.OnVehicle(VehicleID, seat.SeatID, sit);
    }

    public Seat FindOpenSeat()
    {
        foreach (Seat seat in Seats)
            if (seat && !seat.Active)
                return seat;
        return null;
    }

    public void Ejected() {}
}
