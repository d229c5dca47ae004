using System.Collections.Generic;
using System.Globalization;
using VantuEngine;

// The inventory's text forms and the remote copies' equipment text, over a
// catalogue of seven kinds, against the same columns joined and split with
// string.Join and Split in plain C#.
public static class InventoryLoops
{
    const int Slots = 30;
    const int Characters = 32;
    static CharacterInventory s_Inventory;
    static CharacterInventory[] s_Remote;
    static string s_Equipment;
    static PlainSlot[] s_Plain;

    // What the plain loop keeps of a slot: the same four values.
    struct PlainSlot
    {
        public string ID;
        public int Num, NumTag, Shortcut;
    }

    static ItemData Kind(string name, bool stack)
    {
        ItemData item = new GameObject(name).AddComponent<ItemData>();
        item.ItemName = name;
        item.Stack = stack;
        return item;
    }

    // Five stacking kinds, one slot each, and 25 pieces of two guns.
    public static int Setup(int unused)
    {
        var catalogue = new GameObject("Catalogue").AddComponent<ItemManager>();
        catalogue.ItemsList = new List<ItemData> {Kind("Log", true),   Kind("Plank", true), Kind("Ammo", true),
                                                  Kind("Food", true),  Kind("Stone", true), Kind("Gun", false),
                                                  Kind("Rifle", false)};
        catalogue.AssignIDs();
        GameRegistry.itemManager = catalogue;
        s_Inventory = new GameObject("Carrier").AddComponent<CharacterInventory>();
        for (int i = 0; i < 5; ++i)
            s_Inventory.AddItemByItemData(catalogue.ItemsList[i], 10 + i, -1, i);
        s_Inventory.AddItemByItemData(catalogue.ItemsList[5], 12, 30, -1);
        s_Inventory.AddItemByItemData(catalogue.ItemsList[6], 13, 8, 7);
        s_Plain = new PlainSlot[s_Inventory.Items.Count];
        for (int i = 0; i < s_Plain.Length; ++i)
        {
            ItemCollector slot = s_Inventory.Items[i];
            s_Plain[i] = new PlainSlot {ID = slot.Item.ItemID, Num = slot.Num, NumTag = slot.NumTag,
                                        Shortcut = slot.Shortcut};
        }

        // Remote copies with weapon, head and back points, two of them showing a model.
        s_Remote = new CharacterInventory[Characters];
        for (int c = 0; c < Characters; ++c)
        {
            var body = new GameObject("Remote");
            var points = new AttachPoint[3];
            for (int p = 0; p < points.Length; ++p)
            {
                var child = new GameObject("Point");
                child.transform.parent = body.transform;
                points[p] = child.AddComponent<AttachPoint>();
                points[p].ItemIndex = -1;
            }
            new GameObject("Model").transform.parent = points[0].transform;
            new GameObject("Model").transform.parent = points[2].transform;
            CharacterInventory inventory = body.AddComponent<CharacterInventory>();
            inventory.itemStickers = points;
            points[0].ItemIndex = 5;
            points[2].ItemIndex = 3;
            s_Remote[c] = inventory;
        }
        s_Equipment = s_Remote[0].GenStickerTextData();
        return s_Inventory.Items.Count == Slots && s_Equipment == "5,-1,3," ? Slots : 0;
    }

    public static int TextOurs(int repeats)
    {
        int slots = 0;
        for (int i = 0; i < repeats; ++i)
        {
            s_Inventory.SetItemsFromText(s_Inventory.GetItemDataText());
            slots += s_Inventory.Items.Count;
        }
        return slots;
    }

    static int Parse(string text)
    {
        int value;
        return int.TryParse(text, NumberStyles.Integer, CultureInfo.InvariantCulture, out value) ? value : 0;
    }

    public static int TextPeer(int repeats)
    {
        int slots = 0;
        for (int r = 0; r < repeats; ++r)
        {
            var ids = new string[s_Plain.Length];
            var nums = new string[s_Plain.Length];
            var tags = new string[s_Plain.Length];
            var keys = new string[s_Plain.Length];
            for (int i = 0; i < s_Plain.Length; ++i)
            {
                ids[i] = s_Plain[i].ID;
                nums[i] = s_Plain[i].Num.ToString(CultureInfo.InvariantCulture);
                tags[i] = s_Plain[i].NumTag.ToString(CultureInfo.InvariantCulture);
                keys[i] = s_Plain[i].Shortcut.ToString(CultureInfo.InvariantCulture);
            }
            string text = string.Join("|", new[] {string.Join(",", ids) + ",", string.Join(",", nums) + ",",
                                                  string.Join(",", tags) + ",", string.Join(",", keys) + ","});
            string[] columns = text.Split('|');
            string[] readIds = columns[0].Split(',');
            string[] readNums = columns[1].Split(',');
            string[] readTags = columns[2].Split(',');
            string[] readKeys = columns[3].Split(',');
            var read = new List<PlainSlot>(readIds.Length);
            for (int i = 0; i < readIds.Length; ++i)
                if (readIds[i].Length > 0)
                    read.Add(new PlainSlot {ID = readIds[i], Num = Parse(readNums[i]), NumTag = Parse(readTags[i]),
                                            Shortcut = Parse(readKeys[i])});
            s_Plain = read.ToArray();
            slots += s_Plain.Length;
        }
        return slots;
    }

    // One frame of every remote copy receiving the unchanged equipment text.
    public static int EquipmentFrame(int frames)
    {
        int unchanged = 0;
        for (int f = 0; f < frames; ++f)
            foreach (CharacterInventory remote in s_Remote)
            {
                int before = remote.UpdateCount;
                remote.UpdateOtherInventory(s_Equipment);
                if (remote.UpdateCount == before)
                    ++unchanged;
            }
        return unchanged;
    }
}
