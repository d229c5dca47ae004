using VantuEngine;

// Turns the local player's move input into a yaw-relative wanted movement,
// and look input into the character's yaw and its first-person view's pitch,
// with smoothing, zoom, recoil kick and a sprint boost that wears off. The
// easing steps are per frame, not scaled by time, so they assume a steady
// frame rate.
public class FPSController : ScriptBehaviour
{
    public CharacterSystem character;
    public CharacterMotor motor;
    public Vector3 inputDirection = Vector3.zero;
    Vector2 mouseDirection = Vector2.zero;
    public Transform FPSViewPart;
    public Camera FPSCamera;
    public float sensitivityXMult = 1;
    public float sensitivityYMult = 1;
    public float sensitivityX = 15;
    public float sensitivityY = 15;
    public float minimumX = -360;
    public float maximumX = 360;
    public float minimumY = -60;
    public float maximumY = 60;
    public float delayMouse = 0.5f;
    float rotationX;
    float rotationY;
    float rotationXtemp;
    float rotationYtemp;
    Quaternion originalRotation = Quaternion.identity;
    Vector2 kickPower = Vector2.zero;
    float fovTemp = 40;
    float fovTarget;
    public bool zooming;

    public float RotationX
    {
        get { return rotationX; }
    }

    public float RotationY
    {
        get { return rotationY; }
    }

    public float RotationYTarget
    {
        get { return rotationYtemp; }
    }

    public Vector2 KickPower
    {
        get { return kickPower; }
    }

    void Start()
    {
        character = GetComponent<CharacterSystem>();
        PlayerView view = GetComponent<PlayerView>();
        if (view && view.FPScamera && !FPSCamera)
        {
            FPSCamera = view.FPScamera.MainCamera;
            FPSViewPart = view.FPScamera.transform;
        }
        motor = GetComponent<CharacterMotor>();
        Rigidbody body = GetComponent<Rigidbody>();
        if (body)
            body.freezeRotation = true;
        originalRotation = transform.localRotation;
        if (FPSCamera)
        {
            fovTemp = FPSCamera.fieldOfView;
            fovTarget = fovTemp;
        }
    }

    public void Move(Vector3 directionVector)
    {
        if (!character)
            return;
        inputDirection = directionVector;
        if (directionVector != Vector3.zero)
        {
            float length = directionVector.magnitude;
            float strength = Mathf.Min(1, length);
            directionVector = directionVector / length * (strength * strength);
        }
        Transform frame = FPSViewPart ? FPSViewPart : transform;
        Quaternion yaw = Quaternion.Euler(0, frame.rotation.eulerAngles.y, 0);
        character.MoveTo(yaw * directionVector);
    }

    public void Aim(Vector2 direction)
    {
        mouseDirection = direction;
    }

    public void Jump(bool jump)
    {
        if (motor)
            motor.inputJump = jump;
    }

    public void Boost(float mult)
    {
        if (motor)
            motor.boostMults = mult;
    }

    public void Climb(float speed)
    {
        if (motor)
            motor.Climb(speed);
    }

    public void Zoom(float zoom)
    {
        fovTarget = zoom;
        zooming = !zooming;
    }

    public void Kick(Vector2 power)
    {
        kickPower = power;
    }

    public void Stun(float val)
    {
        kickPower.y = val;
    }

    public void HideGun(bool visible)
    {
        if (FPSCamera)
            FPSCamera.enabled = visible;
    }

    public static float ClampAngle(float angle, float min, float max)
    {
        if (angle < -360)
            angle += 360;
        if (angle > 360)
            angle -= 360;
        return Mathf.Clamp(angle, min, max);
    }

    void Update()
    {
        if (!MouseLock.MouseLocked || !character || !character.IsMine)
            return;
        if (zooming)
        {
            // A zero normal view would make the factor infinite.
            float factor = fovTemp != 0 ? fovTarget / fovTemp : 1;
            sensitivityXMult = factor;
            sensitivityYMult = factor;
        }
        else
        {
            sensitivityXMult = 1;
            sensitivityYMult = 1;
            fovTarget = fovTemp;
        }
        if (FPSCamera)
            FPSCamera.fieldOfView = Mathf.Lerp(FPSCamera.fieldOfView, fovTarget, 0.5f);
        if (!motor)
            return;
        motor.boostMults += (1 - motor.boostMults) * Time.deltaTime;
        kickPower.x += (0 - kickPower.x) / 20;
        kickPower.y += (0 - kickPower.y) / 20;
        rotationXtemp += mouseDirection.x * sensitivityX * sensitivityXMult;
        rotationYtemp += mouseDirection.y * sensitivityY * sensitivityYMult;
        // A step at or below 0 would never close the gap (or widen it without
        // bound): such a setting follows the input at once.
        float step = delayMouse > 0 ? delayMouse : 1;
        rotationX = Mathf.Lerp(rotationX, rotationXtemp, step);
        rotationY = Mathf.Lerp(rotationY, rotationYtemp, step);
        // A whole turn shows the same view: take the whole turns off the shown
        // and the wanted yaw alike, so that a turn past the mark goes on from
        // where it is. Restarting both at 0 would throw away how far this frame
        // went past the mark and the rest of the wanted turn: a quick mouse
        // sweep of a little more than a turn would end where it began.
        if (rotationX >= 360 || rotationX <= -360)
        {
            float turns = (float)System.Math.Truncate(rotationX / 360) * 360;
            rotationX -= turns;
            rotationXtemp -= turns;
        }
        rotationX = ClampAngle(rotationX, minimumX, maximumX);
        rotationY = ClampAngle(rotationY, minimumY, maximumY);
        rotationYtemp = ClampAngle(rotationYtemp, minimumY, maximumY);
        Quaternion yaw = Quaternion.AngleAxis(rotationX + kickPower.x, Vector3.up);
        Quaternion pitch = Quaternion.AngleAxis(rotationY + kickPower.y, new Vector3(-1, 0, 0));
        if (FPSViewPart)
        {
            FPSViewPart.localRotation = originalRotation * pitch;
            transform.localRotation = originalRotation * yaw;
        }
        else
        {
            transform.localRotation = originalRotation * yaw * pitch;
        }
    }
}
