using System.Collections.Generic;
using VantuEngine;

// A short-lived marker that creates a placed object and hands it the item
// id and the unique id: the loader's saved one, or one the host makes.
public class ObjectSpawn : ScriptBehaviour
{
    public string ItemID = "";
    public string ItemUID = "";
    public GameObject Item;
    public int Group = 2;

    void SetItemID(string id) { ItemID = id; }

    void SetItemUID(string uid) { ItemUID = uid; }

    void GenItemUID() { ItemUID = GetUniqueID(); }

    public static string GetUniqueID() { return UniqueID.New(); }

    void Start()
    {
        if (!Item)
        {
            Destroy(gameObject);
            return;
        }
        // The host's copy of the marker creates the object for everybody.
        if (Network.isClient)
        {
            Destroy(gameObject);
            return;
        }
        GameObject created;
        if (Network.isServer)
        {
            if (string.IsNullOrEmpty(ItemUID))
                ItemUID = GetUniqueID();
            created = Network.Instantiate(Item, transform.position, transform.rotation, Group) as GameObject;
        }
        else
        {
            created = Instantiate(Item, transform.position, transform.rotation) as GameObject;
        }
        if (created)
        {
            created.SendMessage("SetItemID", ItemID, SendMessageOptions.DontRequireReceiver);
            created.SendMessage("SetItemUID", ItemUID, SendMessageOptions.DontRequireReceiver);
        }
        Destroy(gameObject);
    }

    void Update() {}
}

// Marks an object a player placed, with its item id and unique id; placed
// objects outlive scene loads so that the level's save can find them.
public class ObjectPlacing : ScriptBehaviour
{
    public string ItemID = "";
    public string ItemData = "";
    public string ItemUID = "";

    void Awake() { DontDestroyOnLoad(gameObject); }

    void Start() {}

    void SetItemID(string id) { ItemID = id; }

    void SetItemUID(string uid) { ItemUID = uid; }

    public void SetItemData(string data) { ItemData = data; }
}

// Keeps a region, the size of its local scale, populated with up to ObjMax
// objects chosen at random.
public class ObjectsSpawner : ScriptBehaviour
{
    public bool SpawnOnStart = true;
    public float timeSpawn = 120;
    public GameObject[] Obj = new GameObject[0];
    public int ObjMax = 3;
    public Vector3 Offset = new Vector3(0, 0.1f, 0);
    public bool PlaceOnGround = true;
    float timeTemp;
    readonly List<GameObject> itemList = new List<GameObject>();
    int ObjectsNumber;

    public int LiveObjects
    {
        get {
            return ObjectsNumber;
        }
    }

    void Start()
    {
        if (SpawnOnStart)
            Spawn();
    }

    void Update()
    {
        if (Time.time > timeTemp + timeSpawn)
            Spawn();
    }

    public void Spawn()
    {
        ObjectsNumber = 0;
        foreach (GameObject item in itemList)
            if (item)
                ObjectsNumber++;
        if (ObjectsNumber >= ObjMax)
            return;
        if (Obj != null && Obj.Length > 0)
        {
            GameObject chosen = Obj[Random.Range(0, Obj.Length)];
            int halfX = (int)(transform.localScale.x * 0.5f);
            int halfZ = (int)(transform.localScale.z * 0.5f);
            Vector3 position =
                transform.position + new Vector3(Random.Range(-halfX, halfX), 0, Random.Range(-halfZ, halfZ));
            position = DetectGround(position);
            GameObject created = null;
            if (Network.isServer)
                created = Network.Instantiate(chosen, position, Quaternion.identity, 2) as GameObject;
            else if (!Network.isClient)
                created = Instantiate(chosen, position, Quaternion.identity) as GameObject;
            if (created)
                itemList.Add(created);
        }
        timeTemp = Time.time;
    }

    public Vector3 DetectGround(Vector3 position)
    {
        RaycastHit hit;
        if (PlaceOnGround && Physics.Raycast(position, -Vector3.up, out hit, 1000))
            return hit.point + Offset;
        return position;
    }
}

public class StickerEffect : ScriptBehaviour
{
    void Start() {}

    void Update() {}
}

public class WeaponEffect : ScriptBehaviour
{
    void Start() {}

    void Update() {}
}

// A surface placing items may be set down on, when their keys match.
public class PlacingArea : ScriptBehaviour
{
    public bool Snap;
    public string[] KeyPair = { "" };

    void Start()
    {
        if (KeyPair == null || KeyPair.Length == 0)
            KeyPair = new[] { "" };
    }

    void Update() {}

    public bool KeyPairChecker(string[] keys)
    {
        string[] own = KeyPair ?? new string[0];
        keys = keys ?? new string[0];
        if (keys.Length == 0 && own.Length == 0)
            return true;
        foreach (string key in keys)
            foreach (string accepted in own)
                // Not CompareOrdinal: under the runtime's Boehm collector an empty
                // string made by managed code can lack its terminator, and that
                // comparison reads the first character even of an empty string.
                if (string.Equals(key, accepted))
                    return true;
        return false;
    }
}
