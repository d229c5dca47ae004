using VantuEngine;

// A climbable volume: whoever stands in it with a first-person controller
// climbs at the speed of its forward input.
public class Ladder : ScriptBehaviour
{
    void OnTriggerStay(Collider other)
    {
        if (!other)
            return;
        FPSController controller = other.GetComponent<FPSController>();
        if (controller)
            controller.Climb(controller.inputDirection.z);
    }
}
