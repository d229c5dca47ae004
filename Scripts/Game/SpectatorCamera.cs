using VantuEngine;

// The camera that follows a dead character's replacement.
public class SpectreCamera : ScriptBehaviour
{
    public GameObject LookAtObject;
}
