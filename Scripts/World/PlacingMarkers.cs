using VantuEngine;

// A spawn marker that creates Item; the catalogue writes its item id.
public class ObjectSpawn : ScriptBehaviour
{
    public string ItemID = "";
    public GameObject Item;
}

// Marks an object a player placed, with its item id and unique id.
public class ObjectPlacing : ScriptBehaviour
{
    public string ItemID = "";
    public string ItemUID = "";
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
                if (string.CompareOrdinal(key, accepted) == 0)
                    return true;
        return false;
    }
}
