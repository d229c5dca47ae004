using VantuEngine;

// One seat of a vehicle and the character sitting in it. The owning peer
// keeps the seat marked and announces it every frame; peers that only hear
// of it keep the passenger but not the mark.
public class Seat : ScriptBehaviour
{
    public Vehicle VehicleRoot;
    public string SeatID = "S1";
    public string CharacterID = "";
    public bool IsDriver;
    public bool Active;
    public CharacterDriver passenger;

    void Start()
    {
        if (!VehicleRoot && transform.root)
            VehicleRoot = transform.root.GetComponent<Vehicle>();
    }

    static void SetControllerEnabled(CharacterDriver driver, bool enabled)
    {
        CharacterController controller = driver.GetComponent<CharacterController>();
        if (controller)
            controller.enabled = enabled;
    }

    public void GetIn(CharacterDriver driver)
    {
        if (!driver)
            return;
        Active = true;
        driver.transform.position = transform.position;
        driver.transform.SetParent(transform, true);
        SetControllerEnabled(driver, false);
        driver.DrivingSeat = this;
        driver.LastSeat = SeatID;
        passenger = driver;
        if (VehicleRoot)
            VehicleRoot.UpdateSeat(driver, this, true);
    }

    public void GetOut(CharacterDriver driver)
    {
        if (!driver)
            return;
        Active = false;
        driver.transform.SetParent(null, true);
        // Inside the vehicle's body the freed character would be caught in
        // it and struck by it: it steps out beside the vehicle.
        if (VehicleRoot)
            driver.transform.position = ExitPosition(driver);
        SetControllerEnabled(driver, true);
        driver.DrivingSeat = null;
        passenger = null;
        if (VehicleRoot)
            VehicleRoot.UpdateSeat(driver, this, false);
    }

    // The first free spot on the seat's side of the vehicle, then on the
    // other side, then behind and in front of it: where a sphere of the
    // character's width at its middle touches nothing but the character.
    public Vector3 ExitPosition(CharacterDriver driver)
    {
        Transform vehicle = VehicleRoot ? VehicleRoot.transform : transform;
        Vector3 seat = transform.position;
        CharacterController controller = driver.GetComponent<CharacterController>();
        float radius = controller ? controller.radius : 0.5f;
        float side = vehicle.InverseTransformPoint(seat).x < 0 ? -1f : 1f;
        Vector3 right = vehicle.rotation * Vector3.right;
        Vector3[] directions = {right * side, right * -side, -vehicle.forward, vehicle.forward};
        float[] reaches = {1.6f, 2.4f, 3.2f};
        foreach (Vector3 direction in directions)
        {
            foreach (float reach in reaches)
            {
                Vector3 spot = seat + direction * reach + Vector3.up * 0.3f;
                if (IsFree(spot, radius, driver.transform))
                    return spot;
            }
        }
        return seat + Vector3.up * 2.5f;
    }

    static bool IsFree(Vector3 spot, float radius, Transform own)
    {
        foreach (Collider other in Physics.OverlapSphere(spot, radius))
        {
            bool mine = false;
            for (Transform at = other ? other.transform : null; at && !mine; at = at.parent)
                mine = at == own;
            if (other && !mine)
                return false;
        }
        return true;
    }

    // The remote form: no position change.
    public void OnSeat(CharacterDriver driver, bool sit)
    {
        if (!driver)
            return;
        if (sit)
        {
            Active = true;
            passenger = driver;
            SetControllerEnabled(driver, false);
            driver.DrivingSeat = this;
        }
        else
        {
            driver.transform.SetParent(null, true);
            SetControllerEnabled(driver, true);
            driver.DrivingSeat = null;
            passenger = null;
        }
    }

    void Update()
    {
        NetworkView view = passenger ? passenger.GetComponent<NetworkView>() : null;
        if (passenger && view && view.isMine)
        {
            if (passenger.character)
                CharacterID = passenger.character.ID;
            if (VehicleRoot)
                passenger.OnVehicle(VehicleRoot.VehicleID, SeatID, true);
        }
        else
        {
            Active = false;
        }
        CheckSeat();
    }

    public void CheckSeat()
    {
        if (transform.childCount == 0)
        {
            Active = false;
            passenger = null;
        }
    }

    void FixedUpdate()
    {
        if (!passenger)
            return;
        passenger.transform.position = transform.position;
        passenger.transform.SetParent(transform, true);
    }

    public void CleanSeat()
    {
        foreach (CharacterDriver driver in GetComponentsInChildren<CharacterDriver>())
            driver.transform.SetParent(null, true);
        Active = false;
        passenger = null;
        Debug.Log(" Clean Seat! " + SeatID);
    }
}
