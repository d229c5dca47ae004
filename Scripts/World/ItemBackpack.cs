using System.Collections.Generic;
using System.Globalization;
using System.Text;
using VantuEngine;

// A world item holding several slots: what a character leaves when it drops
// everything. Its contents reach the other peers once, as the backpack text.
public class ItemBackpack : ItemData
{
    public List<ItemCollector> Items = new List<ItemCollector>();

    void Start()
    {
        if (!OwnedOnline())
            return;
        string text = GetText();
        Debug.Log("Copy " + text);
        networkViewer.RPC("GetItem", RPCMode.Others, text);
    }

    public void AddItem(ItemCollector item)
    {
        if (item != null && item.Active)
            Items.Add(item);
    }

    public string GetText()
    {
        var ids = new StringBuilder();
        var counts = new StringBuilder();
        var tags = new StringBuilder();
        foreach (ItemCollector slot in Items)
        {
            if (!slot.Item)
                continue;
            ids.Append(slot.Item.ItemID).Append(',');
            counts.Append(slot.Num.ToString(CultureInfo.InvariantCulture)).Append(',');
            tags.Append(slot.NumTag.ToString(CultureInfo.InvariantCulture)).Append(',');
        }
        return ids.Append('|').Append(counts).Append('|').Append(tags).ToString();
    }

    public void ReadText(string itemdatatext)
    {
        ItemManager catalogue = ItemManager.FindInScene();
        if (!catalogue || itemdatatext == null)
            return;
        Debug.Log("Get itemlist : " + itemdatatext);
        string[] columns = itemdatatext.Split('|');
        if (columns.Length < 3)
            return;
        string[] ids = columns[0].Split(',');
        string[] counts = columns[1].Split(',');
        string[] tags = columns[2].Split(',');
        for (int i = 0; i < ids.Length; ++i)
        {
            if (ids[i].Length == 0)
                continue;
            if (i >= counts.Length || i >= tags.Length)
                return;
            var slot = new ItemCollector();
            slot.Item = catalogue.GetItemDataByID(ids[i]);
            slot.Num = CharacterInventory.ReadInt(counts[i]);
            slot.NumTag = CharacterInventory.ReadInt(tags[i]);
            slot.Active = true;
            AddItem(slot);
        }
    }

    [RPC]
    void GetItem(string itemdatatext, NetworkMessageInfo info)
    {
        if (RemoteSender.FromOwner(networkViewer, info, "GetItem"))
            ReadText(itemdatatext);
    }

    // Units the inventory refuses stay in the bag, which goes only once
    // nothing is left in it.
    public override void Pickup(CharacterSystem character)
    {
        if (!character || !character.inventory)
            return;
        CharacterInventory inventory = character.inventory;
        var kept = new List<ItemCollector>();
        foreach (ItemCollector slot in Items)
        {
            if (!slot.Item || slot.Num < 1)
                continue;
            Debug.Log("Pick up " + slot.Item + "Num tag " + slot.NumTag);
            if (!inventory.AddItemByItemData(slot.Item, slot.Num, slot.NumTag, -1))
                kept.Add(slot);
        }
        Items = kept;
        if (kept.Count == 0)
            RemoveItem();
    }
}
