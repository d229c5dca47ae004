using VantuEngine;

// Marks a character's first-person camera rig: its camera and the object
// that carries the held item's view.
public class FPSCamera : ScriptBehaviour
{
    public Camera MainCamera;
    public GameObject FPSItemView;
}
