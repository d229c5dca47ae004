using VantuEngine;

// Turns its object with the look input, smoothed and clamped, with an
// optional breathing sway and a decaying pitch kick. The easing steps are
// per frame, not scaled by time.
public class MouseLooking : ScriptBehaviour
{
    public float sensitivityX = 15;
    public float sensitivityY = 15;
    public float minimumX = -360;
    public float maximumX = 360;
    public float minimumY = -60;
    public float maximumY = 60;
    public float delayMouse = 3;
    public float noiseX = 0.1f;
    public float noiseY = 0.1f;
    public bool Noise;
    float rotationX;
    float rotationY;
    float rotationXtemp;
    float rotationYtemp;
    Quaternion originalRotation = Quaternion.identity;
    float noisedeltaX;
    float noisedeltaY;
    float stunY;
    float breathHolderValtarget = 1;
    float breathHolderVal = 1;

    public float RotationX
    {
        get { return rotationX; }
    }

    public float RotationXTarget
    {
        get { return rotationXtemp; }
    }

    public float StunY
    {
        get { return stunY; }
    }

    void Start()
    {
        Rigidbody body = GetComponent<Rigidbody>();
        if (body)
            body.freezeRotation = true;
        originalRotation = transform.localRotation;
    }

    public void Holdbreath(float val)
    {
        breathHolderValtarget = val;
    }

    public void Stun(float val)
    {
        stunY = val;
    }

    void Update()
    {
        sensitivityY = sensitivityX;
        stunY += (0 - stunY) / 20;
        if (Noise)
        {
            float t = Time.time;
            noisedeltaX += (noiseX * (Mathf.Cos(t) * Random.Range(-10, 10) / 5) - noisedeltaX) / 100;
            noisedeltaY += (noiseY * (Mathf.Sin(t) * Random.Range(-10, 10) / 5) - noisedeltaY) / 100;
        }
        else
        {
            noisedeltaX = 0;
            noisedeltaY = 0;
        }
        rotationXtemp += TXInput.GetAxis("Mouse X") * sensitivityX + noisedeltaX * breathHolderVal;
        rotationYtemp += TXInput.GetAxis("Mouse Y") * sensitivityY + noisedeltaY * breathHolderVal;
        // A divisor at or below 0 would never close the gap (or widen it
        // without bound): such a setting follows the input at once.
        float divisor = delayMouse > 0 ? delayMouse : 1;
        rotationX += (rotationXtemp - rotationX) / divisor;
        rotationY += (rotationYtemp - rotationY) / divisor;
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
        transform.localRotation = originalRotation * Quaternion.AngleAxis(rotationX, Vector3.up) *
                                  Quaternion.AngleAxis(rotationY + stunY, new Vector3(-1, 0, 0));
        breathHolderVal += (breathHolderValtarget - breathHolderVal) / 10;
    }

    public float ClampAngle(float angle, float min, float max)
    {
        return FPSController.ClampAngle(angle, min, max);
    }
}
