using System.Globalization;
using System.Text;
using VantuEngine;

// Saves the objects players placed in a level and brings them back with it;
// only the machine that owns the world (offline or the host) touches them.
public class SceneSave : ScriptBehaviour
{
    public bool AutoSave = true;
    public float SaveInterval = 3;
    public bool ClearLastrun;
    // Placed objects a level keeps between runs. Every one is a networked
    // object on each peer, so the stored lists (which anyone with the
    // preference file can write) must not decide how many the level makes.
    public const int MaxPlacedObjects = 1000;
    ItemManager itemManager;
    float timeTemp;

    static bool OnClient
    {
        get {
            return Network.isClient && !Network.isServer;
        }
    }

    static string Level
    {
        get {
            return Application.loadedLevelName;
        }
    }

    // The level-loaded handler loads the level's objects before this
    // component's Start: found only there, the catalogue would be missing
    // and the objects never came back.
    void Awake() { itemManager = FindObjectOfType<ItemManager>(); }

    void Start()
    {
        itemManager = FindObjectOfType<ItemManager>();
        timeTemp = Time.time;
    }

    void Update()
    {
        if (OnClient)
            return;
        if (AutoSave && Time.time > timeTemp + SaveInterval)
        {
            SaveObjectPlacing();
            timeTemp = Time.time;
        }
    }

    public void LevelLoaded()
    {
        if (!ClearLastrun)
            LoadObjectPlacing();
    }

    static void AppendFloat(StringBuilder text, float value, char end)
    {
        text.Append(value.ToString(CultureInfo.InvariantCulture)).Append(end);
    }

    // The four texts of the given objects, in their order: ids, unique ids,
    // positions and rotations.
    public static string[] Texts(ObjectPlacing[] placed)
    {
        var ids = new StringBuilder();
        var uids = new StringBuilder();
        var positions = new StringBuilder();
        var rotations = new StringBuilder();
        foreach (ObjectPlacing item in placed)
        {
            ids.Append(item.ItemID).Append(',');
            uids.Append(item.ItemUID).Append(',');
            Vector3 p = item.transform.position;
            AppendFloat(positions, p.x, ',');
            AppendFloat(positions, p.y, ',');
            AppendFloat(positions, p.z, '|');
            Quaternion r = item.transform.rotation;
            AppendFloat(rotations, r.x, ',');
            AppendFloat(rotations, r.y, ',');
            AppendFloat(rotations, r.z, ',');
            AppendFloat(rotations, r.w, '|');
        }
        return new[] { ids.ToString(), uids.ToString(), positions.ToString(), rotations.ToString() };
    }

    public void SaveObjectPlacing()
    {
        if (OnClient)
            return;
        Object[] found = FindObjectsOfType(typeof(ObjectPlacing));
        // What a load would not bring back is not stored either.
        var placed = new ObjectPlacing[System.Math.Min(found.Length, MaxPlacedObjects)];
        for (int i = 0; i < placed.Length; i++)
            placed[i] = (ObjectPlacing)found[i];
        string[] texts = Texts(placed);
        string level = Level;
        PlayerPrefs.SetString(level + "OBJID", texts[0]);
        PlayerPrefs.SetString(level + "OBJUID", texts[1]);
        PlayerPrefs.SetString(level + "OBJPOS", texts[2]);
        PlayerPrefs.SetString(level + "OBJROT", texts[3]);
    }

    // A number that does not parse, or is not finite, reads as 0: a NaN
    // position would reach the physics world.
    static float ReadFloat(string text)
    {
        float value;
        if (!float.TryParse(text, NumberStyles.Float, CultureInfo.InvariantCulture, out value))
            return 0;
        return float.IsNaN(value) || float.IsInfinity(value) ? 0 : value;
    }

    public void LoadObjectPlacing()
    {
        if (OnClient || !itemManager)
            return;
        string level = Level;
        Place(itemManager, PlayerPrefs.GetString(level + "OBJID", ""), PlayerPrefs.GetString(level + "OBJUID", ""),
              PlayerPrefs.GetString(level + "OBJPOS", ""), PlayerPrefs.GetString(level + "OBJROT", ""));
    }

    // Re-creates the objects of the four texts through the catalogue, at
    // most MaxPlacedObjects of them; the texts are read only as far as those.
    // Returns how many were handed to the catalogue.
    public static int Place(ItemManager itemManager, string idText, string uidText, string positionText,
                            string rotationText)
    {
        var ids = new TextPieces(idText, ',');
        var uids = new TextPieces(uidText, ',');
        var positions = new TextPieces(positionText, '|');
        var rotations = new TextPieces(rotationText, '|');
        int placed = 0;
        for (string id = ids.Next(); id != null; id = ids.Next())
        {
            string uid = uids.Next();
            string position = positions.Next();
            string rotation = rotations.Next();
            if (id.Length == 0)
                continue;
            if (placed == MaxPlacedObjects)
            {
                Debug.LogWarning("Stored placed objects past the first " + MaxPlacedObjects + " of level " + Level +
                                 " are not restored");
                break;
            }
            var numbers = new TextPieces(position, ',');
            string x = numbers.Next(), y = numbers.Next(), z = numbers.Next();
            Vector3 at = z != null ? new Vector3(ReadFloat(x), ReadFloat(y), ReadFloat(z)) : Vector3.zero;
            numbers = new TextPieces(rotation, ',');
            x = numbers.Next();
            y = numbers.Next();
            z = numbers.Next();
            string w = numbers.Next();
            Quaternion turn =
                w != null ? new Quaternion(ReadFloat(x), ReadFloat(y), ReadFloat(z), ReadFloat(w)) : Quaternion.identity;
            itemManager.DirectPlacingObject(id, uid ?? "", at, turn);
            ++placed;
        }
        return placed;
    }

    public void ClearObjectPlacing()
    {
        string level = Level;
        PlayerPrefs.SetString(level + "OBJID", "");
        PlayerPrefs.SetString(level + "OBJPOS", "");
        PlayerPrefs.SetString(level + "OBJROT", "");
    }
}
