using VantuEngine;

// Removes its networked object from every peer after a delay, across
// scene loads.
public class DestroyTest : ScriptBehaviour
{
    public float duration = 5;
    float temp;
    bool removed;

    void Start()
    {
        temp = Time.time;
        DontDestroyOnLoad(gameObject);
    }

    void Update()
    {
        if (!removed && Time.time > temp + duration)
            Remove();
    }

    public void Remove()
    {
        removed = true;
        // Off the network there is no view id to destroy by.
        NetworkView view = GetComponent<NetworkView>();
        if (!view || !DamageManager.IsNetworked)
        {
            Destroy(gameObject);
            return;
        }
        Network.RemoveRPCs(view.viewID);
        Network.Destroy(view.viewID);
    }
}
