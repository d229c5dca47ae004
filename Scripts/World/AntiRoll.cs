using VantuEngine;

// Keeps one axle from rolling over: pushes the more compressed wheel's side
// down and the other up, in proportion to their travel difference.
public class AntiRoll : ScriptBehaviour
{
    public WheelCollider WheelL;
    public WheelCollider WheelR;
    public float antiRoll = 5000;
    Rigidbody body;

    void Start() { body = GetComponent<Rigidbody>(); }

    static float Travel(WheelCollider wheel, out bool grounded)
    {
        WheelHit hit;
        grounded = wheel.GetGroundHit(out hit);
        if (!grounded)
            return 1.0f;
        return (-wheel.transform.InverseTransformPoint(hit.point).y - wheel.radius) / wheel.suspensionDistance;
    }

    void FixedUpdate()
    {
        if (!WheelL || !WheelR || !body)
            return;
        bool groundedL, groundedR;
        float travelL = Travel(WheelL, out groundedL);
        float travelR = Travel(WheelR, out groundedR);
        float force = (travelL - travelR) * antiRoll;
        if (groundedL)
            body.AddForceAtPosition(WheelL.transform.up * -force, WheelL.transform.position);
        if (groundedR)
            body.AddForceAtPosition(WheelR.transform.up * force, WheelR.transform.position);
    }
}
