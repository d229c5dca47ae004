using VantuEngine;

// A constant spin of Axis degrees per second about the object's own axes.
public class Rotation : ScriptBehaviour
{
    public Vector3 Axis = Vector3.up;

    void Update()
    {
        transform.Rotate(Axis * Time.deltaTime);
    }
}
