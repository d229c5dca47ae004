using System.Collections.Generic;
using System.Globalization;
using System.Text;
using VantuEngine;

// What one peer of the network smoke run holds, for the run's checker to
// compare between the peers' logs (the peers share the machine's clock):
// every fifth of a second each player's character (its id, whether it is
// this peer's own, its position), and whenever they change the level, the
// connections and characters, and each networked item the first time it is
// seen, and when it goes. Kept across level loads from the first level
// that has one. The first client (player 1) also takes the first of the
// host's items it sees, once its own character is there, through the
// character's pick-up ray (what F does) cast down onto the item: the item
// must reach its inventory and go on every peer.
public class NetworkWatch : ScriptBehaviour
{
    static NetworkWatch s_Watching;
    float m_Next;
    string m_Level = "";
    string m_Census = "";
    readonly HashSet<string> m_Items = new HashSet<string>();
    readonly Dictionary<string, ItemData> m_Live = new Dictionary<string, ItemData>();
    bool m_Taken;

    void Awake()
    {
        if (s_Watching)
        {
            Destroy(gameObject);
            return;
        }
        s_Watching = this;
        DontDestroyOnLoad(gameObject);
    }

    static string Now()
    {
        long ms = (System.DateTime.UtcNow.Ticks - 621355968000000000L) / 10000;
        return ms.ToString(CultureInfo.InvariantCulture);
    }

    static void Line(string text)
    {
        Debug.Log("NetworkWatch: " + Now() + " " + text);
    }

    static string Number(float value)
    {
        return value.ToString("0.###", CultureInfo.InvariantCulture);
    }

    void Update()
    {
        if (Application.loadedLevelName != m_Level)
        {
            m_Level = Application.loadedLevelName;
            Line("level " + m_Level);
        }
        if (Time.realtimeSinceStartup < m_Next)
            return;
        m_Next = Time.realtimeSinceStartup + 0.2f;
        var ids = new List<string>();
        foreach (Object found in FindObjectsOfType(typeof(CharacterSystem)))
        {
            var character = (CharacterSystem)found;
            if (string.IsNullOrEmpty(character.ID))
                continue;
            ids.Add(character.ID);
            Vector3 at = character.transform.position;
            Line("character " + character.ID + " " + (character.IsMine ? "own" : "other") + " " + Number(at.x) +
                 " " + Number(at.y) + " " + Number(at.z));
        }
        ids.Sort(System.StringComparer.Ordinal);
        var census = new StringBuilder();
        census.Append("connections ").Append(Network.isServer || Network.isClient ? Network.connections.Length : 0);
        census.Append(" characters ").Append(ids.Count == 0 ? "none" : string.Join(",", ids.ToArray()));
        if (census.ToString() != m_Census)
        {
            m_Census = census.ToString();
            Line(m_Census);
        }
        foreach (Object found in FindObjectsOfType(typeof(ItemData)))
        {
            NetworkView view = ((ItemData)found).GetComponent<NetworkView>();
            if (!view)
                continue;
            // Items made over the network; the level's own carry scene ids.
            string id = view.viewID.ToString();
            if (!id.StartsWith("AllocatedID"))
                continue;
            if (m_Items.Add(id))
            {
                Line("item " + id.Replace(' ', '_') + " " + found.name.Replace(' ', '_'));
                m_Live[id] = (ItemData)found;
            }
        }
        var gone = new List<string>();
        foreach (KeyValuePair<string, ItemData> seen in m_Live)
            if (!seen.Value)
                gone.Add(seen.Key);
        foreach (string id in gone)
        {
            m_Live.Remove(id);
            Line("gone " + id.Replace(' ', '_'));
        }
        TakeHostItem();
    }

    void TakeHostItem()
    {
        Game.GameManager manager = GameRegistry.gameManager;
        if (m_Taken || !Network.isClient || !manager || manager.PlayerID != "1")
            return;
        CharacterSystem own = null;
        foreach (Object found in FindObjectsOfType(typeof(CharacterSystem)))
            if (((CharacterSystem)found).IsMine)
                own = (CharacterSystem)found;
        if (!own || !own.inventory)
            return;
        foreach (KeyValuePair<string, ItemData> seen in m_Live)
        {
            NetworkView view = seen.Value.GetComponent<NetworkView>();
            if (!view || view.owner.ToString() != "0")
                continue;
            int before = Carried(own.inventory);
            own.Interactive(seen.Value.transform.position + Vector3.up, Vector3.down);
            Line("take " + seen.Key.Replace(' ', '_') + " " + seen.Value.name.Replace(' ', '_') + " " + before + " " +
                 Carried(own.inventory));
            m_Taken = true;
            return;
        }
    }

    static int Carried(CharacterInventory inventory)
    {
        int count = 0;
        foreach (ItemCollector slot in inventory.Items)
            count += slot.Num;
        return count;
    }
}
