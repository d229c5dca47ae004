using VantuEngine;

// Moves a visible wheel model after its collider: on the ground where the
// suspension ray meets it, turned by steering and spun by the wheel's speed.
public class WheelAlignment : ScriptBehaviour
{
    public WheelCollider CorrespondingCollider;
    public GameObject SlipPrefab;
    float RotationValue;

    void Update()
    {
        WheelCollider wheel = CorrespondingCollider;
        if (!wheel)
            return;
        Transform frame = wheel.transform;
        Vector3 centre = frame.TransformPoint(wheel.center);
        float radius = wheel.radius, travel = wheel.suspensionDistance;
        RaycastHit hit;
        if (Physics.Raycast(centre, -frame.up, out hit, travel + radius))
            transform.position = hit.point + frame.up * radius;
        else
            transform.position = centre - frame.up * travel;
        transform.rotation = frame.rotation * Quaternion.Euler(RotationValue, wheel.steerAngle, 0);
        RotationValue += wheel.rpm * 6 * Time.deltaTime;
        WheelHit ground;
        wheel.GetGroundHit(out ground);
        if (Mathf.Abs(ground.sidewaysSlip) > 10 && SlipPrefab)
            Instantiate(SlipPrefab, ground.point, Quaternion.identity);
    }
}
