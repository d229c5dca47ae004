using VantuEngine;

// A door: toggled by requests that present its key, at most once per
// Cooldown; the host's state reaches the clients every frame.
public class DoorFrame : ScriptBehaviour
{
    public Animator animator;
    public bool IsOpen;
    float timeTemp;
    public float Cooldown = 0.5f;
    public string DoorKey = "";
    NetworkView networkViewer;

    void Start()
    {
        networkViewer = GetComponent<NetworkView>();
        if (!animator)
            animator = GetComponent<Animator>();
    }

    // The character is not consulted: every request presents the door's own key.
    public void Access(CharacterSystem character)
    {
        if (Network.isClient)
        {
            if (networkViewer)
                networkViewer.RPC("accessDoor", RPCMode.Server, DoorKey);
            return;
        }
        AccessDoor(DoorKey);
    }

    public void AccessDoor(string key)
    {
        if (key == DoorKey && Time.time > timeTemp + Cooldown)
        {
            IsOpen = !IsOpen;
            timeTemp = Time.time;
        }
    }

    // A request to the host: a copy of it passed on to a client opens nothing.
    [RPC]
    void accessDoor(string key)
    {
        if (Network.isServer)
            AccessDoor(key);
    }

    void Update()
    {
        if (animator)
            animator.SetBool("IsOpen", IsOpen);
        if (Network.isServer && networkViewer)
            networkViewer.RPC("doorUpdate", RPCMode.Others, IsOpen ? 1 : 0);
    }

    [RPC]
    void doorUpdate(int doorstate, NetworkMessageInfo info)
    {
        if (RemoteSender.FromServer(info, "doorUpdate"))
            ReceiveState(doorstate);
    }

    public void ReceiveState(int doorstate)
    {
        if (doorstate == 1)
            IsOpen = true;
        else if (doorstate == 0)
            IsOpen = false;
    }
}
