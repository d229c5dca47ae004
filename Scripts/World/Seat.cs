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
        SetControllerEnabled(driver, true);
        driver.DrivingSeat = null;
        passenger = null;
        if (VehicleRoot)
            VehicleRoot.UpdateSeat(driver, this, false);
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
        if (passenger && CharacterSystem.IsPlayedHere(passenger))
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
