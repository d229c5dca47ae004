using VantuEngine;

// The camera that watches the player's death and follows the body it leaves
// until the next spawn; enabled exactly while no character plays.
public class SpectatorCamera : ScriptBehaviour
{
    public Vector3 LookAtPosition;
    public Vector3 PositionOffset = new Vector3(0, 2, 3);
    public GameObject LookAtObject;

    bool useragdoll;
    bool lookAtSomething;

    void Start()
    {
        LookAtPosition = transform.forward * 10;
    }

    public void Active(bool active)
    {
        Camera view = GetComponent<Camera>();
        if (view)
            view.enabled = active;
    }

    public void LookingAt(Vector3 position)
    {
        LookAtPosition = position;
    }

    public void LookingAtObject(GameObject target)
    {
        LookAtObject = target;
    }

    void Update()
    {
        lookAtSomething = false;
        if (LookAtObject)
        {
            lookAtSomething = true;
            if (!useragdoll)
                LookAtPosition = LookAtObject.transform.position;
            RagdollReplace ragdoll = LookAtObject.GetComponent<RagdollReplace>();
            if (ragdoll && ragdoll.RootRagdoll)
            {
                useragdoll = true;
                LookAtPosition = ragdoll.RootRagdoll.transform.position;
            }
        }
        if (!lookAtSomething)
            return;
        Vector3 gap = LookAtPosition - transform.position;
        if (gap != Vector3.zero)
            transform.rotation =
                Quaternion.Lerp(transform.rotation, Quaternion.LookRotation(gap), Time.deltaTime * 10);
        transform.position = LookAtPosition + PositionOffset;
    }
}
