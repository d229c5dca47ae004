using VantuEngine;

// A slow back-and-forth swing about the object's own axes.
public class CameraSwing : ScriptBehaviour
{
    public Vector3 Speed = new Vector3(0, 0.01f, 0);

    void Update()
    {
        transform.Rotate(Speed * Mathf.Sin(Time.time));
    }
}
