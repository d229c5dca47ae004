using System.Collections.Generic;
using System.Globalization;
using VantuEngine;

// The item catalogue: every item kind in a fixed order, its position the
// index, Suffix and the index its id. Every stored text names items by these
// ids, so the order and the prefix are part of every save.
public class ItemManager : ScriptBehaviour
{
    public List<ItemData> ItemsList = new List<ItemData>();
    public string Suffix = "IT";
    public NetworkView networkViewer;

    static ItemManager s_InScene;

    // The catalogue of the scene, for the readers that look it up there
    // rather than in the registry. The search walks every script object, so
    // the one found stays in use while it is alive and active, the
    // conditions under which the search would find it again.
    public static ItemManager FindInScene()
    {
        if (!s_InScene || !s_InScene.gameObject.activeInHierarchy)
            s_InScene = FindObjectOfType<ItemManager>();
        return s_InScene;
    }

    void Awake() { AssignIDs(); }

    void Start() { networkViewer = GetComponent<NetworkView>(); }

    void Update() {}

    // The ids go into the prefabs themselves, so every copy made afterwards
    // carries its id.
    public void AssignIDs()
    {
        for (int i = 0; i < ItemsList.Count; ++i)
        {
            ItemData item = ItemsList[i];
            if (!item)
                continue;
            string id = Suffix + i.ToString(CultureInfo.InvariantCulture);
            item.ItemID = id;
            if (!item.ItemFPS)
                continue;
            HeldItem held = item.ItemFPS.GetComponent<HeldItem>();
            if (held)
                held.ItemID = id;
            FPSItemPlacing placing = item.ItemFPS.GetComponent<FPSItemPlacing>();
            if (!placing || !placing.Item)
                continue;
            ObjectSpawn spawn = placing.Item.GetComponent<ObjectSpawn>();
            if (!spawn)
                continue;
            spawn.ItemID = id;
            if (!spawn.Item)
                continue;
            ObjectPlacing placed = spawn.Item.GetComponent<ObjectPlacing>();
            if (placed)
                placed.ItemID = id;
        }
    }

    public ItemData GetItem(int index) { return index >= 0 && index < ItemsList.Count ? ItemsList[index] : null; }

    public int GetIndexByID(string itemid)
    {
        for (int i = 0; i < ItemsList.Count; ++i)
            if (ItemsList[i] && ItemsList[i].ItemID == itemid)
                return i;
        return -1;
    }

    public int GetIndexByName(string itemname)
    {
        for (int i = 0; i < ItemsList.Count; ++i)
            if (ItemsList[i] && ItemsList[i].ItemName == itemname)
                return i;
        return -1;
    }

    public int GetItemIndexByItemData(ItemData item) { return item ? GetIndexByID(item.ItemID) : -1; }

    public ItemData GetItemDataByID(string itemid) { return GetItem(GetIndexByID(itemid)); }

    public ItemData GetItemDataByName(string itemname) { return GetItem(GetIndexByName(itemname)); }

    public ItemData CloneItemData(ItemData item) { return item ? GetItemDataByID(item.ItemID) : null; }

    public ItemData CloneItemDataByIndex(string itemID) { return GetItemDataByID(itemID); }

    // The placed object of a placing item, none for any other item.
    GameObject PlacedPrefab(string itemid)
    {
        ItemData item = GetItemDataByID(itemid);
        if (!item || !item.ItemFPS)
            return null;
        FPSItemPlacing placing = item.ItemFPS.GetComponent<FPSItemPlacing>();
        return placing && placing.Item ? placing.Item : null;
    }

    // The host places itself: a call it sends goes to the clients only.
    public void PlacingObject(string itemid, Vector3 position, Vector3 normal)
    {
        if (!Network.isClient)
        {
            placingObject(itemid, position, normal);
            return;
        }
        if (networkViewer)
            networkViewer.RPC("placingObject", RPCMode.Server, itemid, position, normal);
    }

    // Always a network creation: offline the engine refuses it and nothing is placed.
    [RPC]
    public void placingObject(string itemid, Vector3 position, Vector3 normal)
    {
        // A request to the host: a copy of it passed on to a client places nothing.
        if (Network.isClient)
            return;
        GameObject prefab = PlacedPrefab(itemid);
        if (!prefab || !RemoteSender.IsFinite(position) || !RemoteSender.IsFinite(normal))
            return;
        GameObject created = (GameObject)Network.Instantiate(prefab, position, prefab.transform.rotation, 2);
        if (created)
            created.transform.forward = normal;
    }

    public void DirectPlacingObject(string itemid, string itemuid, Vector3 position, Quaternion rotation)
    {
        GameObject prefab = PlacedPrefab(itemid);
        if (!prefab)
            return;
        GameObject created;
        if (Network.isServer || Network.isClient)
            created = (GameObject)Network.Instantiate(prefab, position, rotation, 2);
        else
            created = (GameObject)Instantiate(prefab, position, rotation);
        if (!created)
            return;
        created.SendMessage("SetItemID", itemid, SendMessageOptions.DontRequireReceiver);
        created.SendMessage("SetItemUID", itemuid, SendMessageOptions.DontRequireReceiver);
    }
}
