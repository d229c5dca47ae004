using VantuEngine;

// Reads the player's input once per frame and hands it to the first-person
// controller, the vehicle driver, the held item and the interaction rays.
// Walking and interacting go on while the pointer lock is off (menus open);
// looking and firing do not.
public class FPSInputController : ScriptBehaviour
{
    public FPSController FPSmotor;
    public CharacterDriver Driver;

    void Awake()
    {
        MouseLock.MouseLocked = true;
    }

    void Start()
    {
        FPSmotor = GetComponent<FPSController>();
        Driver = GetComponent<CharacterDriver>();
        Application.targetFrameRate = 60;
    }

    void Update()
    {
        if (!FPSmotor)
            return;
        CharacterSystem character = FPSmotor.character;
        if (!character || !character.IsMine)
            return;
        bool interact = TXInput.GetKeyDown(KeyCode.F);
        if (!Driver || !Driver.DrivingSeat)
        {
            FPSmotor.Move(new Vector3(TXInput.GetAxis("Horizontal"), 0, TXInput.GetAxis("Vertical")));
            FPSmotor.Jump(TXInput.GetButton("Jump"));
        }
        else
        {
            if (interact)
                Driver.OutVehicle();
            Driver.Drive(new Vector2(TXInput.GetAxis("Horizontal"), TXInput.GetAxis("Vertical")),
                         TXInput.GetButton("Jump"));
        }
        if (TXInput.GetKey(KeyCode.LeftShift))
            FPSmotor.Boost(1.4f);

        CharacterInventory inventory = character.inventory;
        HeldItem equipment = inventory ? inventory.FPSEquipment : null;
        if (MouseLock.MouseLocked)
        {
            FPSmotor.Aim(new Vector2(TXInput.GetAxis("Mouse X"), TXInput.GetAxis("Mouse Y")));
            if (equipment)
            {
                if (TXInput.GetButton("Fire1"))
                    equipment.Trigger();
                else
                    equipment.OnTriggerRelease();
                if (TXInput.GetButtonDown("Fire2"))
                    equipment.Trigger2();
                else
                    equipment.OnTrigger2Release();
            }
        }
        Camera view = FPSmotor.FPSCamera;
        if (interact && inventory && view)
            character.Interactive(view.transform.position, view.transform.forward);
        if (TXInput.GetKeyDown(KeyCode.R) && equipment)
            equipment.Reload();
        if (view)
            character.Checking(view.transform.position, view.transform.forward);
    }
}
