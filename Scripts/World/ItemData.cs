using VantuEngine;

// The definition of one kind of item; on an instance in the world, a pick-up.
public class ItemData : ScriptBehaviour
{
    public Sprite ImageSprite;
    public string ItemName = "";
    public string Description = "";
    public int Price;
    public bool Stack = true;
    public HeldItem ItemFPS;
    public ItemEquipment ItemEquip;
    public int Quantity = 1;
    public int NumTag = -1;
    public AudioClip SoundPickup;
    public string ItemID = "";
    public NetworkView networkViewer;
    public bool ShowInfo;

    protected virtual void Awake()
    {
        DontDestroyOnLoad(gameObject);
        networkViewer = GetComponent<NetworkView>();
    }

    void Start()
    {
        if (OwnedOnline())
            networkViewer.RPC("GetData", RPCMode.Others, NumTag, Quantity);
    }

    protected bool OwnedOnline()
    {
        return networkViewer && networkViewer.isMine && (Network.isServer || Network.isClient);
    }

    void FixedUpdate() { ShowInfo = false; }

    public void GetInfo() { ShowInfo = true; }

    public string PromptText() { return "Press F to pick up\n" + ItemName + " x " + Quantity; }

    // Left edge at the projected point, the screen's y running downwards.
    public Rect PromptRect(Camera camera)
    {
        Vector3 screen = camera.WorldToScreenPoint(transform.position);
        return new Rect(screen.x, Screen.height - screen.y, 200, 60);
    }

    void OnGUI()
    {
        Camera camera = Camera.main;
        if (!ShowInfo || !camera)
            return;
        GUI.skin.label.alignment = TextAnchor.MiddleCenter;
        GUI.Label(PromptRect(camera), PromptText());
    }

    public virtual void Pickup(CharacterSystem character)
    {
        if (!character || !character.inventory)
            return;
        CharacterInventory inventory = character.inventory;
        if (!inventory.AddItemTest(this, Quantity))
            return;
        inventory.AddItemByItemData(this, Quantity, NumTag, -1);
        if (SoundPickup)
            AudioSource.PlayClipAtPoint(SoundPickup, transform.position, 1);
        RemoveItem();
    }

    // Two clients can both take one item: each adds it before the host's
    // destruction reaches the other.
    public void RemoveItem()
    {
        if (Network.isClient)
        {
            if (networkViewer)
                networkViewer.RPC("removeItem", RPCMode.Server);
            return;
        }
        if (Network.isServer)
        {
            DestroyForEveryone();
            return;
        }
        Destroy(gameObject);
    }

    void DestroyForEveryone()
    {
        bool buffered = networkViewer;
        NetworkViewID id = buffered ? networkViewer.viewID : default(NetworkViewID);
        Network.Destroy(gameObject);
        if (buffered)
            Network.RemoveRPCs(id);
    }

    [RPC]
    void removeItem()
    {
        if (Network.isServer)
            DestroyForEveryone();
    }

    [RPC]
    void GetData(int numtag, int quantity, NetworkMessageInfo info)
    {
        if (!RemoteSender.FromOwner(networkViewer, info, "GetData"))
            return;
        NumTag = numtag;
        Quantity = quantity;
    }
}

// Kept for prefabs that carry it.
public class ItemPickup : ScriptBehaviour
{
    void Start() {}

    void Update() {}

    public virtual void Pickup(CharacterInventory inventory) {}
}
