using VantuEngine;

// Reads the player's input once per frame and hands it to the first-person
// controller, the vehicle driver, the held item and the interaction rays.
// Walking and interacting go on while the pointer lock is off (menus open);
// looking and firing do not.
public class FPSInputController : ScriptBehaviour
{
    public FPSController FPSmotor;
    public CharacterDriver Driver;
    int m_LastTouchCount;
    bool m_HoldsPointer;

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
        bool looking = MouseLock.MouseLocked && !GameMenu.AnyOpen;
        // On a desktop the game holds the pointer while the player looks
        // around, and lets it go for menus and panels.
        Cursor.lockState = looking ? CursorLockMode.Locked : CursorLockMode.None;
        m_HoldsPointer = looking;
        bool touchesChanged = TouchesChanged();
        if (looking)
        {
            // A mouse made from touches jumps to the touches' new average
            // whenever a finger comes or goes: that frame is no movement.
            if (!touchesChanged || TXInput.ControllerActive())
                FPSmotor.Aim(new Vector2(TXInput.GetAxis("Mouse X"), TXInput.GetAxis("Mouse Y")));
            else
                FPSmotor.Aim(Vector2.zero);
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

    bool TouchesChanged()
    {
        int count = Input.touchCount;
        bool changed = count != m_LastTouchCount;
        m_LastTouchCount = count;
        for (int i = 0; i < count && !changed; ++i)
            changed = Input.GetTouch(i).phase == TouchPhase.Began;
        return changed;
    }

    void OnDisable()
    {
        if (m_HoldsPointer)
            Cursor.lockState = CursorLockMode.None;
        m_HoldsPointer = false;
    }
}
