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
        var placed = new ObjectPlacing[found.Length];
        for (int i = 0; i < found.Length; i++)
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

    static string Piece(string[] pieces, int index) { return index < pieces.Length ? pieces[index] : null; }

    public void LoadObjectPlacing()
    {
        if (OnClient || !itemManager)
            return;
        string level = Level;
        Place(itemManager, PlayerPrefs.GetString(level + "OBJID", ""), PlayerPrefs.GetString(level + "OBJUID", ""),
              PlayerPrefs.GetString(level + "OBJPOS", ""), PlayerPrefs.GetString(level + "OBJROT", ""));
    }

    // Re-creates the objects of the four texts through the catalogue.
    public static void Place(ItemManager itemManager, string idText, string uidText, string positionText,
                             string rotationText)
    {
        string[] ids = idText.Split(',');
        string[] uids = uidText.Split(',');
        string[] positions = positionText.Split('|');
        string[] rotations = rotationText.Split('|');
        for (int i = 0; i < ids.Length; i++)
        {
            if (ids[i].Length == 0)
                continue;
            Vector3 position = Vector3.zero;
            string piece = Piece(positions, i);
            string[] numbers = piece != null ? piece.Split(',') : new string[0];
            if (numbers.Length >= 3)
                position = new Vector3(ReadFloat(numbers[0]), ReadFloat(numbers[1]), ReadFloat(numbers[2]));
            Quaternion rotation = Quaternion.identity;
            piece = Piece(rotations, i);
            numbers = piece != null ? piece.Split(',') : new string[0];
            if (numbers.Length >= 4)
                rotation = new Quaternion(ReadFloat(numbers[0]), ReadFloat(numbers[1]), ReadFloat(numbers[2]),
                                          ReadFloat(numbers[3]));
            itemManager.DirectPlacingObject(ids[i], Piece(uids, i) ?? "", position, rotation);
        }
    }

    public void ClearObjectPlacing()
    {
        string level = Level;
        PlayerPrefs.SetString(level + "OBJID", "");
        PlayerPrefs.SetString(level + "OBJPOS", "");
        PlayerPrefs.SetString(level + "OBJROT", "");
    }
}
