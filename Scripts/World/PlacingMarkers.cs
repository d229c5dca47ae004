using VantuEngine;

// The held gun: keeps the slot it was taken from, whose tag carries the
// loaded ammunition.
public class FPSWeaponEquipment : HeldItem
{
    public ItemCollector Collector;

    public void SetCollectorSlot(ItemCollector collector) { Collector = collector; }
}

// The held placing item: Item is the object it places.
public class FPSItemPlacing : HeldItem
{
    public GameObject Item;
}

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
