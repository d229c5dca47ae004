using System.Collections.Generic;
using System.Globalization;
using System.Text;
using VantuEngine;

// What a character (or a storage box) carries: an ordered list of slots, each
// naming a catalogue entry, and what it shows: third-person models on the
// attachment points and one first-person model in front of the camera.
// UpdateCount grows with every call that can change slots or equipment, so
// screens rebuild only when it moved.
public class CharacterInventory : ScriptBehaviour
{
    // The most pieces of a non-stacking item one add from outside data (a
    // peer's call, a stored text) may make: each piece is a slot of its own.
    public const int MaxPieces = 1000;

    public CharacterSystem character;
    public HeldItem DefaultHand;
    public AttachPoint[] itemStickers = new AttachPoint[0];
    public List<ItemCollector> Items = new List<ItemCollector>();
    public AttachPoint FPSItemView;
    public HeldItem FPSEquipment;
    public ItemEquipment TDEquipment;
    public string StickerTextData;
    public bool Toggle;
    public ItemDataPackage[] StarterItems = new ItemDataPackage[0];
    public int UpdateCount;
    NetworkView networkViewer;
    public bool Limited;
    public int LimitedSlot = 30;
    public ItemCollector collectorAttachedTemp;

    static ItemManager Catalogue
    {
        get {
            ItemManager catalogue = GameRegistry.itemManager;
            return catalogue ? catalogue : null;
        }
    }

    void Awake()
    {
        networkViewer = GetComponent<NetworkView>();
        character = GetComponent<CharacterSystem>();
        AttachPoint[] points = GetComponentsInChildren<AttachPoint>();
        if (points.Length > 0)
        {
            itemStickers = points;
            foreach (AttachPoint point in points)
                point.ItemIndex = -1;
        }
        if (!FPSItemView && GetComponent<PlayerView>())
            FPSItemView = FindFPSItemView();
        if (StarterItems == null)
            return;
        int key = 0;
        foreach (ItemDataPackage starter in StarterItems)
        {
            if (starter == null || !starter.item)
                continue;
            AddItemByItemData(starter.item, starter.Num, -1, key);
            ++key;
        }
    }

    // The view's own wake-up may come later than this one.
    AttachPoint FindFPSItemView()
    {
        PlayerView view = GetComponent<PlayerView>();
        FPSCamera rig = view.FPScamera;
        if (!rig)
        {
            Transform found = transform.Find("FPScamera");
            rig = found ? found.GetComponent<FPSCamera>() : null;
        }
        return rig && rig.FPSItemView ? rig.FPSItemView.GetComponent<AttachPoint>() : null;
    }

    void Start() {}

    void Update()
    {
        for (int i = 0; i < Items.Count; ++i)
            Items[i].InventoryIndex = i;
        if (character && (Network.isServer || Network.isClient) && character.IsMine && networkViewer)
            networkViewer.RPC("UpdateOtherInventory", RPCMode.Others, GenStickerTextData());
        FreeHandsChecker();
    }

    // ---- Slots ----

    static bool SameItem(ItemData a, ItemData b) { return a && b && a.ItemID == b.ItemID; }

    public int OccupiedSlots()
    {
        int occupied = 0;
        foreach (ItemCollector slot in Items)
            if (slot.Item)
                ++occupied;
        return occupied;
    }

    bool Full() { return Limited && OccupiedSlots() >= LimitedSlot; }

    ItemCollector FirstHolding(ItemData item)
    {
        foreach (ItemCollector slot in Items)
            if (slot.Item && SameItem(slot.Item, item))
                return slot;
        return null;
    }

    ItemCollector FirstWithIndex(int index)
    {
        foreach (ItemCollector slot in Items)
            if (slot.Index == index)
                return slot;
        return null;
    }

    // Whether a stack can take num more without passing the largest count.
    static bool StackTakes(ItemCollector stack, int num) { return stack.Num <= int.MaxValue - num; }

    // The shared last steps of every add: onto a stack, else the limit once,
    // then one slot for a stack or one per piece. An add that would carry a
    // stack past the largest count is refused whole, like one that finds no
    // room: the units stay where they came from instead of the stack
    // wrapping round to a negative count.
    bool Append(ItemData entry, int index, ItemCollector stack, int num, int numtag, int shortcut, bool limited)
    {
        if (entry.Stack && stack != null)
        {
            if (!StackTakes(stack, num))
                return false;
            stack.Num += num;
            return true;
        }
        if (limited && Full())
            return false;
        int pieces = entry.Stack ? 1 : num;
        for (int i = 0; i < pieces; ++i)
        {
            var slot = new ItemCollector();
            slot.Item = entry;
            slot.Index = index;
            slot.Num = entry.Stack ? num : 1;
            slot.NumTag = numtag;
            slot.Shortcut = shortcut;
            Items.Add(slot);
        }
        return true;
    }

    bool AddByID(ItemData item, int num, int numtag, int shortcut, bool limited)
    {
        ++UpdateCount;
        ItemManager catalogue = Catalogue;
        if (!catalogue || !item || num < 1)
            return false;
        int index = catalogue.GetIndexByID(item.ItemID);
        ItemData entry = catalogue.GetItem(index);
        if (!entry)
            return false;
        return Append(entry, index, entry.Stack ? FirstHolding(entry) : null, num, numtag, shortcut, limited);
    }

    public bool AddItemByItemData(ItemData item, int num, int numtag, int shortcut)
    {
        return AddByID(item, num, numtag, shortcut, true);
    }

    public bool AddItemByItemDataNoLimit(ItemData item, int num, int numtag, int shortcut)
    {
        return AddByID(item, num, numtag, shortcut, false);
    }

    public bool AddItemByCollector(ItemCollector item) { return AddItemByCollector(item, item != null ? item.Num : 0); }

    public bool AddItemByCollector(ItemCollector item, int num)
    {
        return AddItemByCollector(item, num, item != null ? item.Shortcut : -1);
    }

    public bool AddItemByCollector(ItemCollector item, int num, int shortcut)
    {
        if (item == null)
        {
            ++UpdateCount;
            return false;
        }
        return AddByID(item.Item, num, item.NumTag, shortcut, true);
    }

    public bool AddItemByIndex(int index, int num, int numtag)
    {
        ++UpdateCount;
        ItemManager catalogue = Catalogue;
        if (!catalogue || num < 1)
            return false;
        ItemData entry = catalogue.GetItem(index);
        if (!entry)
            return false;
        return Append(entry, index, FirstWithIndex(index), num, numtag, -1, true);
    }

    // One stack or one free slot, not room for n non-stacking pieces.
    public bool AddItemTest(ItemCollector item, int num)
    {
        ItemManager catalogue = Catalogue;
        if (!catalogue || item == null || !item.Item || num < 1)
            return false;
        ItemData entry = catalogue.CloneItemData(item.Item);
        if (!entry)
            return false;
        ItemCollector stack = entry.Stack ? FirstHolding(entry) : null;
        if (stack != null)
            return StackTakes(stack, num);
        return !Full();
    }

    public bool AddItemTest(ItemData itemdata, int num)
    {
        if (!Catalogue || !itemdata || num < 1)
            return false;
        ItemCollector stack = itemdata.Stack ? FirstHolding(itemdata) : null;
        if (stack != null)
            return StackTakes(stack, num);
        return !Full();
    }

    public int GetItemNum(ItemData itemdata)
    {
        if (!Catalogue || !itemdata)
            return 0;
        ItemCollector slot = FirstHolding(itemdata);
        return slot != null ? slot.Num : 0;
    }

    public int GetItemNumByIndex(int index)
    {
        ItemManager catalogue = Catalogue;
        if (!catalogue || !catalogue.GetItem(index))
            return 0;
        ItemCollector slot = FirstWithIndex(index);
        return slot != null ? slot.Num : 0;
    }

    public bool CheckItem(ItemData itemdata, int num)
    {
        if (!Catalogue || !itemdata || num < 1)
            return false;
        foreach (ItemCollector slot in Items)
            if (slot.Item && SameItem(slot.Item, itemdata) && slot.Num >= num)
                return true;
        return false;
    }

    public bool CheckItemByIndex(int index, int num)
    {
        ItemManager catalogue = Catalogue;
        if (!catalogue || num < 1 || !catalogue.GetItem(index))
            return false;
        foreach (ItemCollector slot in Items)
            if (slot.Index == index && slot.Num >= num)
                return true;
        return false;
    }

    public ItemCollector GetItemByShortCutIndex(int index)
    {
        if (!Catalogue)
            return null;
        foreach (ItemCollector slot in Items)
            if (slot.Shortcut == index)
                return slot;
        return null;
    }

    public int GetCollectorFPSindex()
    {
        int position = collectorAttachedTemp != null ? Items.IndexOf(collectorAttachedTemp) : -1;
        return position < 0 ? 0 : position;
    }

    // ---- Removing ----

    // Units taken from the slot, -1 when it held none. Only this one slot is
    // touched; an emptied slot is unequipped and leaves the list.
    int Take(ItemCollector slot, int num, bool logEmpty, bool byCollector)
    {
        if (slot.Num < 1)
        {
            if (logEmpty)
                Debug.Log((slot.Item ? slot.Item.ItemName : "") + " Is no more");
            return -1;
        }
        int taken = slot.Num >= num ? num : slot.Num;
        slot.Num -= taken;
        if (slot.Num > 0)
            return taken;
        if (!byCollector)
        {
            PutAwayUsedUp(slot, FPSEquipment && slot.Item && FPSEquipment.ItemID == slot.Item.ItemID);
        }
        else if (slot == collectorAttachedTemp)
        {
            PutAwayUsedUp(slot, true);
            Debug.Log("Remove " + slot + " Num " + slot.Num + "/" + num);
        }
        Items.Remove(slot);
        return taken;
    }

    // Unequips the kind of a used-up slot. An item shown only in first person
    // (a box to place, a plank) has no attachment point whose clearing takes
    // its view away: when that view is the held one it leaves the hands too,
    // or the player would keep aiming a preview of something no longer
    // carried.
    void PutAwayUsedUp(ItemCollector slot, bool held)
    {
        bool onPoint = false;
        if (Catalogue && itemStickers != null)
            foreach (AttachPoint point in itemStickers)
                onPoint |= point && point.ItemIndex == slot.Index;
        RemoveEquipItemByIndex(slot.Index);
        if (onPoint || !held || !FPSItemView)
            return;
        DestroyAll<HeldItem>(FPSItemView);
        FPSEquipment = null;
    }

    int RemoveTaking(ItemData itemdata, int num)
    {
        ++UpdateCount;
        if (!Catalogue || num < 1 || !itemdata)
            return -1;
        ItemCollector slot = FirstHolding(itemdata);
        return slot != null ? Take(slot, num, true, false) : -1;
    }

    int RemoveCollectorTaking(ItemCollector itemcollector, int num)
    {
        ++UpdateCount;
        if (!Catalogue || num < 1 || itemcollector == null || !itemcollector.Item)
            return -1;
        if (!Items.Contains(itemcollector))
            return -1;
        return Take(itemcollector, num, true, true);
    }

    // A slot that held fewer units than asked is still emptied, but the
    // removal reports that it could not take them all.
    public bool RemoveItem(ItemData itemdata, int num) { return RemoveTaking(itemdata, num) == num; }

    public bool RemoveItemByIndex(int index, int num)
    {
        ++UpdateCount;
        ItemManager catalogue = Catalogue;
        if (!catalogue || num < 1 || !catalogue.GetItem(index))
            return false;
        ItemCollector slot = FirstWithIndex(index);
        return slot != null && Take(slot, num, false, false) == num;
    }

    public bool RemoveItemByCollectorIndex(int index, int num)
    {
        ++UpdateCount;
        if (!Catalogue || num < 1 || index < 0 || index >= Items.Count)
            return false;
        return Take(Items[index], num, true, false) == num;
    }

    public bool RemoveItemByCollector(ItemCollector itemcollector, int num)
    {
        return RemoveCollectorTaking(itemcollector, num) == num;
    }

    public void RemoveAllItem()
    {
        ++UpdateCount;
        if (Catalogue)
        {
            for (int i = 0; i < Items.Count; ++i)
            {
                Items[i].Num = 0;
                RemoveEquipItemByIndex(Items[i].Index);
            }
        }
        Items.Clear();
    }

    // ---- Dropping ----

    // The world item carries what was actually taken, which is less than
    // asked when the slot held fewer.
    public void DropItem(ItemData itemdata, int num, int numtag)
    {
        Debug.Log(itemdata);
        int taken = RemoveTaking(itemdata, num);
        if (taken < 1)
            return;
        MakeWorldItem(itemdata, taken, numtag);
    }

    public void DropItemByCollector(ItemCollector item, int num)
    {
        ItemData kind = item != null ? item.Item : null;
        int taken = RemoveCollectorTaking(item, num);
        if (taken < 1)
            return;
        MakeWorldItem(kind, taken, item.NumTag);
    }

    void MakeWorldItem(ItemData kind, int quantity, int numtag)
    {
        if (!kind)
            return;
        GameObject prefab = kind.gameObject;
        GameObject created;
        if (Network.isServer || Network.isClient)
            created = (GameObject)Network.Instantiate(prefab, transform.position, prefab.transform.rotation, 2);
        else
            created = (GameObject)Instantiate(prefab, transform.position, prefab.transform.rotation);
        ItemData copy = created ? created.GetComponent<ItemData>() : null;
        if (!copy)
            return;
        copy.Quantity = quantity;
        copy.NumTag = numtag;
    }

    // ---- Equipping ----

    public void EquipItemByCollector(ItemCollector item)
    {
        if (item == null)
            return;
        Debug.Log("Equip Item " + item.Index);
        ++UpdateCount;
        ItemManager catalogue = Catalogue;
        if (item.Index == -1 || item.Num <= 0 || !catalogue)
            return;
        ItemData entry = catalogue.GetItem(item.Index);
        if (!entry)
            return;
        EquipItem(entry.ItemEquip, item.Index);
        if (entry.ItemFPS)
            AttachFPSItemViewAndCollector(entry.ItemFPS, item);
        if (character)
            character.UpdateAnimationState();
    }

    public void EquipItemByItemIndex(int index)
    {
        ++UpdateCount;
        ItemManager catalogue = Catalogue;
        ItemData entry = catalogue ? catalogue.GetItem(index) : null;
        if (!entry)
            return;
        EquipItem(entry.ItemEquip, index);
        if (entry.ItemFPS)
            AttachFPSItemView(entry.ItemFPS);
    }

    public void EquipItem(ItemEquipment item, int index)
    {
        ++UpdateCount;
        if (!item || itemStickers == null)
            return;
        AttachPoint chosen = null;
        foreach (AttachPoint point in itemStickers)
            if (point && point.equipType == item.itemType && point.Primary)
            {
                chosen = point;
                break;
            }
        if (!chosen)
            foreach (AttachPoint point in itemStickers)
                if (point && point.equipType == item.itemType)
                {
                    chosen = point;
                    break;
                }
        if (!chosen)
            return;
        AttachItem(chosen, item);
        chosen.ItemIndex = index;
    }

    // A copy of the model at the point, turned by the point's offset, as the
    // point's child; on this peer only.
    GameObject Place(AttachPoint point, Object model)
    {
        Transform at = point.transform;
        Quaternion rotation = Quaternion.Euler(at.rotation.eulerAngles + point.RotationOffset);
        GameObject copy = (GameObject)Instantiate(model, at.position, rotation);
        if (copy)
            copy.transform.parent = at;
        return copy;
    }

    public void AttachItem(AttachPoint sticker, ItemEquipment item)
    {
        ++UpdateCount;
        if (!sticker || !item)
            return;
        RemoveEquipItem(sticker);
        GameObject copy = Place(sticker, item.gameObject);
        if (copy && sticker.equipType == EquipType.Weapon)
            TDEquipment = copy.GetComponent<ItemEquipment>();
    }

    public void AttachFPSItemView(HeldItem item)
    {
        ++UpdateCount;
        if (!item || !FPSItemView)
            return;
        RemoveEquipItem(FPSItemView);
        GameObject copy = Place(FPSItemView, item.gameObject);
        FPSEquipment = copy ? copy.GetComponent<HeldItem>() : null;
    }

    public void AttachFPSItemViewAndCollector(HeldItem item, ItemCollector itemcollector)
    {
        AttachFPSItemView(item);
        if (!item || !FPSItemView)
            return;
        collectorAttachedTemp = itemcollector;
        FPSWeaponEquipment weapon = FPSEquipment ? FPSEquipment.GetComponent<FPSWeaponEquipment>() : null;
        if (weapon)
            SaveDataToItemCollector(weapon, itemcollector);
    }

    public void SaveDataToItemCollector(FPSWeaponEquipment fpsprefab, ItemCollector item)
    {
        if (fpsprefab)
            fpsprefab.SetCollectorSlot(item);
    }

    static void DestroyAll<T>(AttachPoint point)
        where T : Component
    {
        foreach (T model in point.GetComponentsInChildren<T>())
            Destroy(model.gameObject);
    }

    // Every unequip of an attachment point also empties the first-person view.
    public void RemoveEquipItem(AttachPoint sticker)
    {
        ++UpdateCount;
        if (!sticker)
            return;
        sticker.ItemIndex = -1;
        DestroyAll<ItemEquipment>(sticker);
        if (FPSItemView)
            DestroyAll<HeldItem>(FPSItemView);
    }

    public void RemoveStickerItem(AttachPoint sticker)
    {
        ++UpdateCount;
        if (!sticker)
            return;
        sticker.ItemIndex = -1;
        DestroyAll<ItemEquipment>(sticker);
    }

    public void RemoveEquipItemByIndex(int index)
    {
        ++UpdateCount;
        if (!Catalogue || itemStickers == null)
            return;
        foreach (AttachPoint point in itemStickers)
            if (point && point.ItemIndex == index)
            {
                RemoveEquipItem(point);
                return;
            }
    }

    public void RemoveEquipItemByCollector(ItemCollector item)
    {
        if (item == null)
        {
            ++UpdateCount;
            return;
        }
        RemoveEquipItemByIndex(item.Index);
    }

    // The bare hands come back the frame after the held model was destroyed.
    public void FreeHandsChecker()
    {
        if (FPSItemView && FPSItemView.transform.childCount == 0)
            MeleeMode();
    }

    public void MeleeMode()
    {
        if (DefaultHand)
            AttachFPSItemView(DefaultHand);
    }

    public void EquipmentOnAction()
    {
        if (TDEquipment)
            TDEquipment.Action();
    }

    // ---- Shortcuts and slot contents ----

    public void SwapShortcut(ItemCollector item1, ItemCollector item2)
    {
        ++UpdateCount;
        int temporary = -1;
        if (item1 != null)
            temporary = item1.Shortcut;
        if (item1 != null && item2 != null)
            item1.Shortcut = item2.Shortcut;
        if (item2 != null)
            item2.Shortcut = temporary;
    }

    public void CopyShortcut(ItemCollector item, ItemCollector source)
    {
        if (item != null && source != null)
            item.Shortcut = source.Shortcut;
    }

    // Binds a key to one slot only.
    public void DeleteShortcut(ItemCollector itemCollector, int shortcut)
    {
        if (!Catalogue)
            return;
        foreach (ItemCollector slot in Items)
        {
            if (slot == itemCollector)
                slot.Shortcut = shortcut;
            else if (slot.Shortcut == shortcut)
                slot.Shortcut = -1;
        }
    }

    public void CopyCollector(ItemCollector item, ItemCollector source)
    {
        if (item == null || source == null)
            return;
        item.Active = source.Active;
        item.Index = source.Index;
        item.Item = source.Item;
        item.Num = source.Num;
        item.NumTag = source.NumTag;
        item.Shortcut = source.Shortcut;
    }

    public void SwapCollector(ItemCollector item1, ItemCollector item2)
    {
        ++UpdateCount;
        if (item1 == null || item2 == null)
            return;
        var temporary = new ItemCollector();
        CopyCollector(temporary, item1);
        CopyCollector(item1, item2);
        CopyCollector(item2, temporary);
    }

    // A position outside the list is refused: peers send these positions.
    bool InList(int invid, string call)
    {
        if (invid >= 0 && invid < Items.Count)
            return true;
        Debug.LogWarning("Refused " + call + ": slot " + invid + " is outside the inventory of " + Items.Count +
                         " slots");
        return false;
    }

    // A moved item loses its key.
    public void putCollector(string itemid, int invid, int num, int numtag)
    {
        ++UpdateCount;
        ItemManager catalogue = Catalogue;
        if (!catalogue || !InList(invid, "putCollector"))
            return;
        ItemCollector slot = Items[invid];
        slot.Item = catalogue.GetItemDataByID(itemid);
        slot.Index = catalogue.GetIndexByID(itemid);
        slot.Num = num;
        slot.NumTag = numtag;
        slot.Shortcut = -1;
    }

    public void PutCollector(ItemCollector item, int invindex)
    {
        ++UpdateCount;
        if (item == null || !item.Item)
            return;
        putCollector(item.Item.ItemID, invindex, item.Num, item.NumTag);
    }

    // ---- Keeping the peers' copies in step ----

    public void AddItemByCollectorSync(ItemCollector item)
    {
        if (item != null)
            AddItemByCollectorSync(item, item.Num, item.Shortcut);
    }

    public void AddItemByCollectorSync(ItemCollector item, int num, int shortcut)
    {
        if (!networkViewer || item == null || !item.Item)
            return;
        networkViewer.RPC("addItemSync", RPCMode.All, item.Item.ItemID, num, item.NumTag, shortcut);
    }

    public void RemoveItemByCollectorSync(ItemCollector itemcollector, int num)
    {
        if (!networkViewer)
            return;
        networkViewer.RPC("removeItemSync", RPCMode.All, Items.IndexOf(itemcollector), num);
    }

    public void PutCollectorSync(ItemCollector item, int invindex)
    {
        if (!networkViewer || item == null || !item.Item)
            return;
        networkViewer.RPC("putCollector", RPCMode.Server, item.Item.ItemID, invindex, item.Num, item.NumTag);
        if (Network.isServer)
            putCollector(item.Item.ItemID, invindex, item.Num, item.NumTag);
    }

    // A character's slots change only by its own player or the server; a
    // storage box's stock is every player's to take from and put into.
    bool MayChangeSlots(NetworkMessageInfo info, string call)
    {
        string sender = info.sender.ToString();
        if (sender == "0" || !character || character.ID == sender)
            return true;
        RemoteSender.Refuse(info.sender, call, "only the character's own player or the server may send it");
        return false;
    }

    [RPC]
    void addItemSync(string itemID, int num, int numtag, int shortcut, NetworkMessageInfo info)
    {
        if (!MayChangeSlots(info, "addItemSync"))
            return;
        ItemManager catalogue = Catalogue;
        ItemData entry = catalogue ? catalogue.CloneItemDataByIndex(itemID) : null;
        if (!entry)
            return;
        if (!entry.Stack && num > MaxPieces)
        {
            Debug.LogWarning("Refused addItemSync: " + num + " pieces of " + entry.ItemName + " are more than " +
                             MaxPieces);
            return;
        }
        AddItemByItemData(entry, num, numtag, shortcut);
    }

    [RPC]
    void removeItemSync(int index, int num, NetworkMessageInfo info)
    {
        if (MayChangeSlots(info, "removeItemSync") && InList(index, "removeItemSync"))
            RemoveItemByCollectorIndex(index, num);
    }

    // Only the character's own player, or the server, may move its slots.
    [RPC]
    void putCollector(string itemid, int invid, int num, int numtag, NetworkMessageInfo info)
    {
        string sender = info.sender.ToString();
        if (sender != "0" && !(character && character.ID == sender))
        {
            RemoteSender.Refuse(info.sender, "putCollector", "only the character's own player may send it");
            return;
        }
        putCollector(itemid, invid, num, numtag);
    }

    [RPC]
    void UpdateOtherInventory(string text, NetworkMessageInfo info)
    {
        if (RemoteSender.FromOwner(networkViewer, info, "UpdateOtherInventory"))
            UpdateOtherInventory(text);
    }

    // ---- Text forms ----

    // Ids, counts, tags and keys of the occupied slots, one column each.
    public string GetItemDataText()
    {
        var text = new StringBuilder(16 * Items.Count + 4);
        foreach (ItemCollector slot in Items)
            if (slot.Item)
                text.Append(slot.Item.ItemID).Append(',');
        for (int column = 1; column < 4; ++column)
        {
            text.Append('|');
            foreach (ItemCollector slot in Items)
            {
                if (!slot.Item)
                    continue;
                AppendInt(text, column == 1 ? slot.Num : column == 2 ? slot.NumTag : slot.Shortcut);
                text.Append(',');
            }
        }
        return text.ToString();
    }

    // Decimal digits without the culture's number format: the texts are
    // stored and sent, so they must not change with the machine's language.
    public static void AppendInt(StringBuilder text, int value)
    {
        if (value < 0)
        {
            text.Append('-');
            if (value == int.MinValue)
            {
                text.Append("2147483648");
                return;
            }
            value = -value;
        }
        if (value < 10)
        {
            text.Append((char)('0' + value));
            return;
        }
        int divisor = 1;
        while (value / divisor >= 10)
            divisor *= 10;
        for (; divisor > 0; divisor /= 10)
            text.Append((char)('0' + value / divisor % 10));
    }

    // Unparsable numbers read as 0.
    public static int ReadInt(string text)
    {
        int value;
        return int.TryParse(text, NumberStyles.Integer, CultureInfo.InvariantCulture, out value) ? value : 0;
    }

    // Every column is checked before anything changes: a text that does not
    // fit is refused whole and the inventory stays as it was.
    public void SetItemsFromText(string itemdatatext)
    {
        ItemManager catalogue = ItemManager.FindInScene();
        if (!catalogue || itemdatatext == null)
            return;
        string[] columns = itemdatatext.Split('|');
        if (columns.Length < 4)
            return;
        string[] ids = columns[0].Split(',');
        string[] counts = columns[1].Split(',');
        string[] tags = columns[2].Split(',');
        string[] keys = columns[3].Split(',');
        var entries = new ItemData[ids.Length];
        for (int i = 0; i < ids.Length; ++i)
        {
            if (ids[i].Length == 0)
                continue;
            entries[i] = catalogue.GetItemDataByID(ids[i]);
            if (!entries[i])
                continue;
            if (i >= counts.Length || i >= tags.Length || i >= keys.Length)
            {
                Debug.LogWarning("Refused an inventory text: a column has no value for item " + ids[i] +
                                 " at position " + i);
                return;
            }
            if (!entries[i].Stack && ReadInt(counts[i]) > MaxPieces)
            {
                Debug.LogWarning("Refused an inventory text: " + counts[i] + " pieces of " + ids[i] +
                                 " are more than " + MaxPieces);
                return;
            }
        }
        RemoveAllItem();
        for (int i = 0; i < ids.Length; ++i)
            if (entries[i])
                AddItemByItemDataNoLimit(entries[i], ReadInt(counts[i]), ReadInt(tags[i]), ReadInt(keys[i]));
    }

    // The catalogue index each attachment point shows, in the points' order;
    // a point whose model is gone is reset on the way.
    public string GenStickerTextData()
    {
        if (itemStickers == null || itemStickers.Length == 0)
            return "";
        var text = new StringBuilder(4 * itemStickers.Length);
        foreach (AttachPoint point in itemStickers)
        {
            if (!point)
            {
                text.Append("-1,");
                continue;
            }
            if (point.transform.childCount == 0)
                point.ItemIndex = -1;
            text.Append(point.ItemIndex).Append(',');
        }
        return text.ToString();
    }

    // An unchanged text costs one comparison.
    public void UpdateOtherInventory(string text)
    {
        if (text == null)
            text = "";
        if (GenStickerTextData() == text)
        {
            StickerTextData = text;
            return;
        }
        ItemManager catalogue = Catalogue;
        string[] entries = text.Split(',');
        int points = itemStickers != null ? itemStickers.Length : 0;
        for (int i = 0; i < entries.Length && i < points; ++i)
        {
            int k;
            if (entries[i].Length == 0 || !catalogue ||
                !int.TryParse(entries[i], NumberStyles.Integer, CultureInfo.InvariantCulture, out k))
                continue;
            AttachPoint point = itemStickers[i];
            ItemData entry = catalogue.GetItem(k);
            if (entry)
            {
                AttachItem(point, entry.ItemEquip);
                AttachFPSItemView(entry.ItemFPS);
                if (point)
                    point.ItemIndex = k;
            }
            else if (k == -1)
            {
                RemoveStickerItem(point);
            }
        }
        StickerTextData = text;
    }
}
